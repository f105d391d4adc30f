/*
 * Turns audio frames of varying sample format, rate and channel layout into one fixed output form
 * and queues the result, so that samples can be taken in whatever amounts the caller needs. Both
 * Push overloads describe their input, have Configure rebuild the resampler when that description
 * changes, and pass the planes to ConvertInto, which writes to the FIFO. PushSilence writes there
 * directly, and Take and Drop remove samples from its front. The resampler may hold samples back,
 * so Flush has to follow the last Push before the FIFO has everything.
 */
#include "tools/crix/audio_converter.h"

#include <algorithm>
#include <cstring>

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"
#include "zentro/records.h"

// FFmpeg's headers are plain C; without this linkage the calls would not resolve at link time.
extern "C"
{
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace Crix
{

namespace
{

// FFmpeg's format for a sample code once NormaliseSamples has run over the data; the
// unsigned 16/32-bit and signed 8-bit codes have no FFmpeg format of their own and become
// their signed (or unsigned 8-bit) neighbours.
AVSampleFormat NormalisedFormat(uint32_t code, bool planar)
{
    AVSampleFormat packed = AV_SAMPLE_FMT_NONE;
    switch (code)
    {
    // Signed bytes can share the unsigned format only because NormaliseSamples flips their sign
    // bit first; the two functions must change together.
    case Zentro::kSampleS8:
    case Zentro::kSampleU8:
        packed = AV_SAMPLE_FMT_U8;
        break;
    case Zentro::kSampleS16:
    case Zentro::kSampleU16:
        packed = AV_SAMPLE_FMT_S16;
        break;
    case Zentro::kSampleOpaque32A:
    case Zentro::kSampleS32:
    case Zentro::kSampleU32:
        packed = AV_SAMPLE_FMT_S32;
        break;
    case Zentro::kSampleF32:
        packed = AV_SAMPLE_FMT_FLT;
        break;
    case Zentro::kSampleF64:
        packed = AV_SAMPLE_FMT_DBL;
        break;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
    // An unknown code has already returned, so packed is a real format here; planar 16-bit data,
    // for example, becomes AV_SAMPLE_FMT_S16P.
    return planar ? av_get_planar_sample_fmt(packed) : packed;
}

// Rewrites samples in place into the layout NormalisedFormat names: native byte order,
// sign flipped where the code's signedness differs, 24-bit values moved to the top.
void NormaliseSamples(uint32_t code, bool little_endian, uint8_t* data, size_t bytes)
{
    // The byte swap must come before the sign and shift steps, which work on native values.
    // Big-endian bytes 12 34 56 78 become 78 56 34 12, and an incomplete sample at the end is left
    // alone.
    const uint32_t width = Zentro::BytesPerSample(code);
    if (!little_endian && width > 1)
        for (size_t i = 0; i + width <= bytes; i += width)
            for (uint32_t a = 0, b = width - 1; a < b; ++a, --b)
                std::swap(data[i + a], data[i + b]);
    switch (code)
    {
    // Flipping the top bit moves the zero point: -128 becomes 0, 0 becomes 128 and 127 becomes
    // 255.
    case Zentro::kSampleS8:
        for (size_t i = 0; i < bytes; ++i)
            data[i] ^= 0x80;
        break;
    case Zentro::kSampleU16:
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t v;
            // Copied through a local because a byte buffer promises no alignment for wider reads.
            std::memcpy(&v, data + i, 2);
            v ^= 0x8000;
            std::memcpy(data + i, &v, 2);
        }
        break;
    case Zentro::kSampleU32:
    case Zentro::kSampleOpaque32A:
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            // Unsigned, so the shift may push out the top byte: 0x00123456 becomes 0x12345600, and
            // 0x00FFFFFF, which is -1 in 24 bits, becomes 0xFFFFFF00 with its sign in place.
            uint32_t v;
            std::memcpy(&v, data + i, 4);
            // 24-bit samples sit in the low bits of their word; shift them to full scale.
            v = code == Zentro::kSampleU32 ? v ^ 0x80000000u : v << 8;
            std::memcpy(data + i, &v, 4);
        }
        break;
    default:
        break;
    }
}

} // namespace

bool AudioConverter::InputFormat::operator!=(const InputFormat& other) const
{
    return format != other.format || rate != other.rate || channels != other.channels ||
           layout != other.layout;
}

AudioConverter::AudioConverter(AVSampleFormat format, int sample_rate, int channels)
    : format_(format), rate_(sample_rate)
{
    av_channel_layout_default(&layout_, channels);
    // 4096 is only the starting size; av_audio_fifo_write enlarges the FIFO when more is written.
    fifo_.reset(av_audio_fifo_alloc(format_, channels, 4096));
    if (!fifo_)
        throw CommandError(Zentro::kErrHostFFmpeg, "av_audio_fifo_alloc: out of memory");
}

AudioConverter::~AudioConverter()
{
    av_channel_layout_uninit(&layout_);
}

void AudioConverter::Configure(const InputFormat& input)
{
    // The old resampler may still hold samples. They have to reach the FIFO before it is replaced,
    // or they would be lost.
    if (swr_)
        Flush();
    AVChannelLayout in_layout{};
    // A mask counts only if it names as many speakers as there are channels: 0x3 fits 2 channels,
    // but with 6 the default layout is used.
    if (input.layout && av_popcount64(input.layout) == input.channels)
        av_channel_layout_from_mask(&in_layout, input.layout);
    else
        av_channel_layout_default(&in_layout, input.channels);
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, &layout_, format_, rate_, &in_layout, input.format,
                                     input.rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    // Ownership is taken before the result is checked, so a throw below cannot leak the context.
    swr_.reset(raw);
    FFCheck(result, "swr_alloc_set_opts2");
    FFCheck(swr_init(swr_.get()), "swr_init");
    input_ = input;
}

void AudioConverter::Push(Zentro::IRawAudioFrame* frame, uint32_t skip_samples)
{
    const uint32_t code = frame->GetSampleFormat();
    const bool planar = !frame->IsInterleaved();
    InputFormat input;
    input.format = NormalisedFormat(code, planar);
    input.rate = static_cast<int>(frame->GetSampleRate());
    input.channels = static_cast<int>(frame->GetChannels());
    input.layout = frame->GetChannelLayout();
    if (input.format == AV_SAMPLE_FMT_NONE || input.rate <= 0 || input.channels <= 0)
        throw CommandError(Zentro::kErrHostUnsupported,
                           "audio frame with sample format " + std::to_string(code) + ", " +
                               std::to_string(input.rate) + " Hz, " +
                               std::to_string(input.channels) + " channels cannot be encoded");
    if (!swr_ || input != input_)
        Configure(input);

    const uint32_t count = frame->GetSampleCount();
    // Every sample of this frame is to be skipped. Past this point count - skip_samples is at
    // least 1.
    if (skip_samples >= count)
        return;
    const size_t sample_bytes = Zentro::BytesPerSample(code);
    const size_t plane_count = planar ? static_cast<size_t>(input.channels) : 1;
    // Bytes from one sample to the next within a plane. Interleaved 16-bit stereo has 4, planar
    // has 2; skipping 100 of 480 interleaved samples starts at byte 400 and uses 1520.
    const size_t stride = sample_bytes * (planar ? 1 : static_cast<size_t>(input.channels));
    const size_t used = stride * (count - skip_samples);
    // Sized before the loop because planes keeps pointers into these buffers. As a member,
    // scratch_ reuses its memory from frame to frame.
    scratch_.resize(plane_count);
    std::vector<const uint8_t*> planes(plane_count);
    for (size_t p = 0; p < plane_count; ++p)
    {
        uint32_t size = 0;
        const uint8_t* data = frame->GetPlane(static_cast<uint32_t>(p), &size);
        // The plane must hold the full count, skipped samples included, since the copy starts
        // behind them.
        if (!data || size < stride * count)
            throw CommandError(Zentro::kErrHostUnsupported,
                               "audio frame plane " + std::to_string(p) + " is too short");
        // The frame is the source's; normalise a copy.
        scratch_[p].assign(data + stride * skip_samples, data + stride * skip_samples + used);
        NormaliseSamples(code, frame->IsLittleEndian(), scratch_[p].data(), used);
        planes[p] = scratch_[p].data();
    }
    ConvertInto(planes.data(), static_cast<int>(count - skip_samples));
}

void AudioConverter::Push(const AVFrame& frame)
{
    InputFormat input;
    input.format = static_cast<AVSampleFormat>(frame.format);
    input.rate = frame.sample_rate;
    input.channels = frame.ch_layout.nb_channels;
    // The mask is meaningful only in native order; 0 makes Configure choose the default layout for
    // the channel count.
    input.layout = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
    if (input.format == AV_SAMPLE_FMT_NONE || input.rate <= 0 || input.channels <= 0)
        throw CommandError(Zentro::kErrHostUnsupported, "a decoded audio frame has no format");
    if (!swr_ || input != input_)
        Configure(input);
    // Decoded frames are already in FFmpeg's own formats and need no normalising. Planar audio
    // with more than 8 channels is reachable in full only through extended_data.
    ConvertInto(frame.extended_data, frame.nb_samples);
}

AvFramePtr AudioConverter::NewOutputFrame(int samples) const
{
    AvFramePtr frame = NewAVFrame();
    frame->format = format_;
    frame->sample_rate = rate_;
    frame->nb_samples = samples;
    FFCheck(av_channel_layout_copy(&frame->ch_layout, &layout_), "av_channel_layout_copy");
    // av_frame_get_buffer refuses a frame of 0 samples, so an empty one goes out without buffers.
    if (samples > 0)
        FFCheck(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
    return frame;
}

void AudioConverter::ConvertInto(const uint8_t* const* planes, int samples)
{
    // An upper bound that includes samples held from earlier calls: 1024 at 44100 Hz are about
    // 1115 at 48000 Hz. Only the count swr_convert returns is queued.
    int capacity = swr_get_out_samples(swr_.get(), samples);
    if (capacity <= 0)
        return;
    AvFramePtr out = NewOutputFrame(capacity);
    int produced = FFCheck(swr_convert(swr_.get(), out->extended_data, capacity,
                                       const_cast<const uint8_t**>(planes), samples),
                           "swr_convert");
    if (produced > 0)
        FFCheck(av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out->extended_data),
                                    produced),
                "av_audio_fifo_write");
}

// The count is in output samples: half a second at 48000 Hz is 24000. Silence bypasses the
// resampler, so samples still held there come after it.
void AudioConverter::PushSilence(int samples)
{
    if (samples <= 0)
        return;
    AvFramePtr silence = NewOutputFrame(samples);
    // Zero bytes would not do for every format: silence in unsigned 8-bit is 128.
    FFCheck(
        av_samples_set_silence(silence->extended_data, 0, samples, layout_.nb_channels, format_),
        "av_samples_set_silence");
    FFCheck(
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->extended_data), samples),
        "av_audio_fifo_write");
}

void AudioConverter::Flush()
{
    // Null input with 0 samples makes swr_convert give out what it still holds.
    if (swr_)
        ConvertInto(nullptr, 0);
}

int AudioConverter::Available() const
{
    return av_audio_fifo_size(fifo_.get());
}

AvFramePtr AudioConverter::Take(int samples)
{
    // Returns fewer when fewer are queued: asking for 1024 with 300 waiting gives a frame of 300,
    // and an empty FIFO gives one of 0, so callers must read nb_samples.
    samples = std::min(samples, Available());
    AvFramePtr out = NewOutputFrame(samples);
    if (samples > 0)
        FFCheck(
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(out->extended_data), samples),
            "av_audio_fifo_read");
    return out;
}

int AudioConverter::Drop(int samples)
{
    samples = std::min(samples, Available());
    if (samples > 0)
        FFCheck(av_audio_fifo_drain(fifo_.get(), samples), "av_audio_fifo_drain");
    // Reports what was really dropped, so a caller can carry over the rest: 500 asked with 200
    // queued returns 200, and a negative request returns 0.
    return std::max(samples, 0);
}

} // namespace Crix
