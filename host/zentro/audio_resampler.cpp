/*
 * Converts audio frames of changing formats to one fixed output format, rate and layout. Each call
 * checks the input, brings its planes into native form, runs them through swresample into pending_
 * as planar doubles, and packs everything pending into one new frame. The swresample context lives
 * on between calls and is replaced only when the input format changes, after its remaining samples
 * were drained. base_ts_ and base_samples_ carry the output timeline from call to call. The
 * returned frame stays the resampler's own and is gone once a later conversion replaces it.
 */
#include "host/zentro/audio_resampler.h"

#include <cstdlib>

#include "host/zentro/host_error.h"
#include "host/zentro/sample_format_map.h"
#include "host/zentro/sample_packing.h"
#include "zentro/error_codes.h"
#include "zentro/records.h"

namespace Zentro
{
namespace
{

constexpr int64_t kTicksPerSecond = 10000000; // 100 ns units
constexpr uint32_t kMaxChannels = 64;
constexpr uint32_t kMaxRate = 768000;

// The layout for a speaker mask that names exactly `channels` speakers, else the default one.
AVChannelLayout MakeLayout(uint64_t mask, int channels)
{
    AVChannelLayout layout{};
    // A mask that disagrees with the channel count is not used: 0x3 names two speakers, so with 6
    // channels the default layout for 6 takes its place. The count is tested again below because
    // the default mask may not fit either.
    if (mask == 0 || av_popcount64(mask) != channels)
        mask = DefaultChannelLayout(uint32_t(channels));
    if (mask != 0 && av_popcount64(mask) == channels)
        FFCheck(av_channel_layout_from_mask(&layout, mask), "av_channel_layout_from_mask");
    else
        av_channel_layout_default(&layout, channels);
    return layout;
}

} // namespace

CAudioResampler::CAudioResampler(uint32_t format, uint32_t rate, uint32_t channels, uint64_t layout,
                                 bool little_endian)
    : format_(format), rate_(int(rate)), layout_{}, little_endian_(little_endian),
      base_ts_(kNoTimestamp)
{
    // Asked for with planar false, as the output is always interleaved.
    if (SampleFormatToAV(format, false) == AV_SAMPLE_FMT_NONE)
        RaiseHostError(kErrHostUnsupported, "audio resampler: sample format %u is not supported",
                       format);
    if (rate == 0 || rate > kMaxRate || channels == 0 || channels > kMaxChannels)
        RaiseHostError(kErrBadValue, "audio resampler: bad output %u Hz, %u channels", rate,
                       channels);
    layout_ = MakeLayout(layout, int(channels));
    pending_.resize(channels);
}

CAudioResampler::~CAudioResampler()
{
    av_channel_layout_uninit(&layout_);
}

IRawAudioFrame* CAudioResampler::Convert(IRawAudioFrame* frame)
{
    return HostGuarded<IRawAudioFrame*>(nullptr, [&] { return ConvertFrame(frame); });
}

void CAudioResampler::Open(const InputFormat& input)
{
    AVChannelLayout in_layout = MakeLayout(input.mask, input.channels);
    SwrContext* context = nullptr;
    // The output is always planar double, whatever the final format, so that PackSamples has a
    // single kind of input.
    const int ret = swr_alloc_set_opts2(&context, &layout_, AV_SAMPLE_FMT_DBLP, rate_, &in_layout,
                                        input.format, input.rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    // Ownership passes to swr_ before the checks, so the context is not leaked when one of them
    // throws; in_layout is released first for the same reason.
    swr_.reset(context);
    FFCheck(ret, "swr_alloc_set_opts2");
    FFCheck(swr_init(context), "swr_init");
    input_ = input;
}

void CAudioResampler::Drain(const uint8_t* const* input, int samples)
{
    // This is an upper bound, not the exact number. Null input with 0 samples makes swresample
    // give out what it still holds.
    const int capacity = FFCheck(swr_get_out_samples(swr_.get(), samples), "swr_get_out_samples");
    if (capacity == 0)
        return;
    std::vector<uint8_t*> outs(pending_.size());
    for (size_t c = 0; c < pending_.size(); ++c)
    {
        // New samples go behind those already pending. The buffers can end up longer than their
        // valid part: with 100 pending, room for 1040 and 1024 received, pending_count_ becomes
        // 1124 and the last 16 entries mean nothing.
        pending_[c].resize(pending_count_ + size_t(capacity));
        outs[c] = reinterpret_cast<uint8_t*>(pending_[c].data() + pending_count_);
    }
    // swr_convert takes non-const input pointers but only reads them.
    const int got = FFCheck(
        swr_convert(swr_.get(), outs.data(), capacity, const_cast<const uint8_t**>(input), samples),
        "swr_convert");
    pending_count_ += size_t(got);
}

int64_t CAudioResampler::OutputTimestamp(int64_t input_ts, int64_t delay)
{
    // Without an input time the timeline is forgotten, and the next frame that has one starts it
    // anew.
    if (input_ts == kNoTimestamp)
    {
        base_ts_ = kNoTimestamp;
        base_samples_ = 0;
        return kNoTimestamp;
    }
    // Samples flushed from a previous input format come before this input's first sample.
    const int64_t computed = input_ts - delay - int64_t(pending_count_) * kTicksPerSecond / rate_;
    if (base_ts_ != kNoTimestamp)
    {
        // Taken from the base and the total count, so rounding does not add up: three frames of
        // 1024 samples at 48000 Hz end at 640000 ticks, while adding 213333 three times would give
        // 639999. The tolerance below is 208 ticks at that rate.
        const int64_t expected = base_ts_ + base_samples_ * kTicksPerSecond / rate_;
        // Within one output sample the input follows on: keep the output seamless.
        if (std::llabs(computed - expected) <= kTicksPerSecond / rate_)
            return expected;
    }
    // A larger jump, such as after a seek, starts a new timeline at the input's own time.
    base_ts_ = computed;
    base_samples_ = 0;
    return computed;
}

IRawAudioFrame* CAudioResampler::ConvertFrame(IRawAudioFrame* frame)
{
    if (!frame)
        throw CHostError(kErrBadPointer, "Bad pointer");
    const uint32_t code = frame->GetSampleFormat();
    const uint32_t channels = frame->GetChannels();
    const uint32_t rate = frame->GetSampleRate();
    const bool interleaved = frame->IsInterleaved();
    const bool little = frame->IsLittleEndian();
    const uint32_t samples = frame->GetSampleCount();
    const AVSampleFormat in_format = SampleFormatToAV(code, !interleaved);
    if (in_format == AV_SAMPLE_FMT_NONE)
        RaiseHostError(kErrHostUnsupported,
                       "audio resampler: input sample format %u is not "
                       "supported",
                       code);
    if (channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxRate)
        RaiseHostError(kErrBadValue, "audio resampler: bad input %u Hz, %u channels", rate,
                       channels);

    const uint32_t planes = interleaved ? 1 : channels;
    // Computed in 64 bits, so a huge sample count can not wrap around and pass the size check
    // below.
    const uint64_t plane_bytes =
        uint64_t(samples) * BytesPerSample(code) * (interleaved ? channels : 1);
    std::vector<std::vector<uint8_t>> staging(planes);
    std::vector<const uint8_t*> inputs(planes);
    // Without samples no plane is asked for; the null inputs are harmless because Drain is then
    // skipped.
    for (uint32_t p = 0; p < planes && samples > 0; ++p)
    {
        uint32_t size = 0;
        const uint8_t* data = frame->GetPlane(p, &size);
        if (!data || size < plane_bytes)
            RaiseHostError(kErrBadValue, "audio frame plane %u holds %u bytes, %llu expected", p,
                           data ? size : 0u, static_cast<unsigned long long>(plane_bytes));
        inputs[p] = data;
        if (NeedsNativeCopy(code, little))
        {
            // inputs points into staging from here on, so staging has to live until Drain has read
            // it.
            ToNativeContainer(data, size_t(plane_bytes), code, little, &staging[p]);
            inputs[p] = staging[p].data();
        }
    }

    const InputFormat input{in_format, int(rate), frame->GetChannelLayout(), int(channels)};
    // On a change of format the old context is drained before Open replaces it, or its last
    // samples would be lost. They go out at the front of this call's frame.
    if (!swr_ || !(input == input_))
    {
        if (swr_)
            Drain(nullptr, 0);
        Open(input);
    }
    // Has to come before this input is drained: the delay and pending_count_ must cover earlier
    // samples only. With an input time of 10000000, a delay of 5000 and 480 samples pending at
    // 48000 Hz, the output starts at 9895000.
    const int64_t ts =
        OutputTimestamp(frame->GetTimestamp(), swr_get_delay(swr_.get(), kTicksPerSecond));
    if (samples > 0)
        Drain(inputs.data(), int(samples));

    AVFramePtr out = NewAVFrame();
    out->format = SampleFormatToAV(format_, false);
    out->sample_rate = rate_;
    // Can be 0 while swresample is still filling its filter; the caller then gets a valid frame
    // without samples.
    out->nb_samples = int(pending_count_);
    FFCheck(av_channel_layout_copy(&out->ch_layout, &layout_), "av_channel_layout_copy");
    if (pending_count_ > 0)
    {
        FFCheck(av_frame_get_buffer(out.get(), 0), "av_frame_get_buffer");
        PackSamples(pending_, pending_count_, double(volume_), format_, little_endian_,
                    out->data[0]);
    }
    // Added only now, since OutputTimestamp needed the count delivered before this frame. Zeroing
    // pending_count_ is enough to empty the buffers, as Drain writes from that index on.
    base_samples_ += int64_t(pending_count_);
    pending_count_ = 0;
    // Held by the resampler, so Release on this frame does nothing. A caller that needs it beyond
    // the next conversion has to Clone it.
    output_.reset(new CAVAudioFrame(std::move(out), format_, little_endian_, FrameOwner::kHolder));
    output_->SetTimestamp(ts);
    return output_.get();
}

} // namespace Zentro
