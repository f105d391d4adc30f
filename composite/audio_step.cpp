#include "composite/audio_step.h"

#include "base/base_exception.h"
#include "zentro/error_codes.h"
#include "zentro/zentro.h"

namespace Zentro
{

namespace
{

double ClampUnit(double value)
{
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

} // namespace

CAudioStep::CAudioStep(const CCliprowTimeLine& timeline)
{
    if (timeline.channels == 0 || timeline.samplerate == 0)
        return;
    rate_ = timeline.samplerate;
    channels_ = timeline.channels;
    if (timeline.sampleformat == 0)
    {
        // No sample format conversion, but the rate and channels the movie announces.
        keep_sample_format_ = true;
        return;
    }
    // Without it the source would deliver audio in another format than the movie announces.
    format_ = {static_cast<uint32_t>(timeline.sampleformat), timeline.samplerate, timeline.channels,
               0, timeline.littlendian ? 1u : 0u};
    MakeResampler();
}

void CAudioStep::MakeResampler()
{
    const CHostErrorMark mark;
    resampler_.reset(CreateAudioResampler(format_.sample_format, format_.sample_rate,
                                          format_.channels, format_.layout, 1,
                                          format_.little_endian, 3));
    if (!resampler_)
        RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                         "cannot create the audio resampler");
}

void CAudioStep::Restart()
{
    ResetFades();
    if (resampler_)
        MakeResampler();
}

void CAudioStep::ResetFades()
{
    fade_in_.reset();
    fade_out_.reset();
}

void CAudioStep::Reset()
{
    resampler_.reset();
    ResetFades();
}

IRawAudioFrame* CAudioStep::Process(const TimeLineItem& item, IRawAudioFrame* frame,
                                    int32_t item_start)
{
    // Fades measure from the start of the item's trimmed range on the timeline.
    const int64_t ts = frame->GetTimestamp() / 10000;
    const int64_t rel = ts - item_start;
    if (item.audio_fadein != 0)
        FadeIn(item, frame, rel);
    if (item.audio_fadeout != 0)
        FadeOut(item, frame, rel);

    if (keep_sample_format_)
    {
        const uint32_t little = frame->IsLittleEndian() ? 1u : 0u;
        if (!resampler_ || format_.sample_format != frame->GetSampleFormat() ||
            format_.little_endian != little)
        {
            format_ = {frame->GetSampleFormat(), rate_, channels_, 0, little};
            MakeResampler();
        }
    }
    if (resampler_)
        return Convert(frame, item.sound_scale);
    if (item.sound_scale != 1.0)
    {
        // This resampler stays: every later frame, of every later item, is converted to the
        // format of the frame that made it and gets its own item's volume.
        const uint64_t layout = static_cast<uint64_t>(
            static_cast<int64_t>(static_cast<int32_t>(frame->GetChannelLayout() & 0xFFFFFFFFu)));
        format_ = {frame->GetSampleFormat(), frame->GetSampleRate(), frame->GetChannels(), layout,
                   1};
        MakeResampler();
        return Convert(frame, item.sound_scale);
    }
    return frame;
}

void CAudioStep::FadeIn(const TimeLineItem& item, IRawAudioFrame* frame, int64_t rel)
{
    if (rel < item.audio_fadein)
    {
        if (!fade_in_)
        {
            const double start =
                rel < 0
                    ? 0.0
                    : ClampUnit(static_cast<double>(rel) / static_cast<double>(item.audio_fadein));
            fade_in_ =
                std::make_unique<CAudioFader>(static_cast<uint32_t>(item.audio_fadein), start, 1.0);
        }
        fade_in_->ApplyRamp(frame);
    }
    else if (fade_in_)
    {
        // A ramp that started late in the window still runs its full length.
        if (!fade_in_->ApplyRamp(frame))
            fade_in_.reset();
    }
}

void CAudioStep::FadeOut(const TimeLineItem& item, IRawAudioFrame* frame, int64_t rel)
{
    const int64_t play_duration = item.play_duration;
    if (rel < play_duration - item.audio_fadeout)
        return;
    if (!fade_out_)
    {
        int64_t remaining = play_duration - rel;
        if (remaining < 0)
            remaining = 0;
        const double start =
            ClampUnit(static_cast<double>(remaining) / static_cast<double>(item.audio_fadeout));
        // The ramp reaches silence exactly at the item's end.
        fade_out_ = std::make_unique<CAudioFader>(static_cast<uint32_t>(remaining), start, 0.0);
    }
    fade_out_->ApplyRamp(frame);
}

IRawAudioFrame* CAudioStep::Convert(IRawAudioFrame* frame, double volume)
{
    resampler_->SetVolume(static_cast<float>(volume));
    const CHostErrorMark mark;
    IRawAudioFrame* converted = resampler_->Convert(frame);
    if (!converted)
        RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral, "audio conversion failed");
    return converted;
}

} // namespace Zentro
