/*
 * Presents an AVFrame of samples through the audio frame interface. Both constructors end in Check
 * and throw on a bad frame, so the getters can rely on a matching format code, a positive rate and
 * at least one channel. GetPlane and Clone can fail later, when memory is needed; they run under
 * HostGuarded and answer null. Samples stay in the AVFrame, while the timestamp, format code and
 * byte order are held beside it.
 */
#include "host/zentro/audio_frame.h"

#include "host/zentro/host_error.h"
#include "host/zentro/sample_format_map.h"
#include "zentro/error_codes.h"
#include "zentro/records.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace Zentro
{

CAVAudioFrame::CAVAudioFrame(AVFramePtr frame, FrameOwner owner)
    : frame_(std::move(frame)), format_code_(kSampleNone), little_endian_(true), owner_(owner),
      timestamp_(kNoTimestamp)
{
    // Has to come before the format is read from the frame; the test in Check serves the other
    // constructor.
    if (!frame_)
        throw CHostError(kErrBadPointer, "Bad pointer");
    format_code_ = SampleFormatFromAV(AVSampleFormat(frame_->format));
    Check();
}

CAVAudioFrame::CAVAudioFrame(AVFramePtr frame, uint32_t format_code, bool little_endian,
                             FrameOwner owner)
    : frame_(std::move(frame)), format_code_(format_code), little_endian_(little_endian),
      owner_(owner), timestamp_(kNoTimestamp)
{
    Check();
}

void CAVAudioFrame::Check() const
{
    if (!frame_)
        throw CHostError(kErrBadPointer, "Bad pointer");
    const AVSampleFormat format = AVSampleFormat(frame_->format);
    // The code is mapped back with the frame's own planarity and must give exactly the frame's
    // format. GetPlane depends on this, as it computes sizes from the code and not from the
    // AVFrame.
    if (format_code_ == kSampleNone ||
        SampleFormatToAV(format_code_, av_sample_fmt_is_planar(format) != 0) != format)
        RaiseHostError(kErrHostUnsupported, "audio sample format %s has no code %u",
                       av_get_sample_fmt_name(format) ? av_get_sample_fmt_name(format) : "none",
                       format_code_);
    // Zero samples are allowed: such a frame is valid but has no planes to hand out.
    if (frame_->ch_layout.nb_channels <= 0 || frame_->sample_rate <= 0 || frame_->nb_samples < 0)
        RaiseHostError(kErrBadValue, "audio frame with %d channels at %d Hz",
                       frame_->ch_layout.nb_channels, frame_->sample_rate);
}

uint32_t CAVAudioFrame::GetSampleRate()
{
    return uint32_t(frame_->sample_rate);
}

uint32_t CAVAudioFrame::GetChannels()
{
    return uint32_t(frame_->ch_layout.nb_channels);
}

uint64_t CAVAudioFrame::GetChannelLayout()
{
    // FFmpeg's native channel bits are the speaker-mask bits of the boundary.
    if (frame_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        return frame_->ch_layout.u.mask;
    // Other channel orders carry no plain mask, so the layout is chosen by channel count.
    return DefaultChannelLayout(GetChannels());
}

bool CAVAudioFrame::IsInterleaved()
{
    // One planar channel lies in memory just as an interleaved one does, so mono always counts as
    // interleaved.
    return !av_sample_fmt_is_planar(AVSampleFormat(frame_->format)) || GetChannels() == 1;
}

uint32_t CAVAudioFrame::GetSampleCount()
{
    return uint32_t(frame_->nb_samples);
}

uint8_t* CAVAudioFrame::GetPlane(uint32_t index, uint32_t* size)
{
    // 1024 stereo samples of 16 bits are one plane of 4096 bytes when interleaved, or two planes
    // of 2048 when planar. On a null result *size is left untouched.
    const bool interleaved = IsInterleaved();
    const uint32_t planes = interleaved ? 1 : GetChannels();
    if (!size || index >= planes || frame_->nb_samples == 0)
        return nullptr;
    // This may move the samples to new buffers, so the plane pointer is read only afterwards.
    if (!HostGuarded(false, [&] { return MakeExclusive(); }))
        return nullptr;
    *size = uint32_t(frame_->nb_samples) * BytesPerSample(format_code_) *
            (interleaved ? GetChannels() : 1u);
    // extended_data also reaches planes beyond the eight that fit in data.
    return frame_->extended_data[index];
}

bool CAVAudioFrame::MakeExclusive()
{
    FFCheck(av_frame_make_writable(frame_.get()), "av_frame_make_writable");
    return true;
}

void CAVAudioFrame::Release()
{
    if (owner_ == FrameOwner::kCaller)
        delete this;
}

IRawAudioFrame* CAVAudioFrame::Clone()
{
    return HostGuarded<IRawAudioFrame*>(nullptr, [&] { return MakeClone(); });
}

CAVAudioFrame* CAVAudioFrame::MakeClone() const
{
    AVFramePtr copy = NewAVFrame();
    copy->format = frame_->format;
    copy->sample_rate = frame_->sample_rate;
    copy->nb_samples = frame_->nb_samples;
    FFCheck(av_channel_layout_copy(&copy->ch_layout, &frame_->ch_layout), "av_channel_layout_copy");
    // av_frame_get_buffer needs the format, count and layout set above, and refuses a count of
    // zero, so an empty frame is cloned without buffers.
    if (frame_->nb_samples > 0)
    {
        FFCheck(av_frame_get_buffer(copy.get(), 0), "av_frame_get_buffer");
        FFCheck(av_frame_copy(copy.get(), frame_.get()), "av_frame_copy");
    }
    FFCheck(av_frame_copy_props(copy.get(), frame_.get()), "av_frame_copy_props");
    auto clone =
        new CAVAudioFrame(std::move(copy), format_code_, little_endian_, FrameOwner::kCaller);
    // The timestamp is a member and not part of the AVFrame, so av_frame_copy_props does not bring
    // it along.
    clone->timestamp_ = timestamp_;
    return clone;
}

} // namespace Zentro
