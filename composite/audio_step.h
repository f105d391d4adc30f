// CAudioStep: what every audio frame of the sequential composite source goes through before it
// is delivered: the item's fade-in and fade-out (in place, CAudioFader), then its volume and the
// conversion to the timeline's audio format (the host library's resampler).
#pragma once

#include <cstdint>
#include <memory>

#include "composite/audio_fader.h"
#include "composite/host_object_ptr.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{

class CAudioStep
{
public:
    // Makes the resampler to the timeline's format when its channels, sample rate and sample
    // format are all set (raising the host's error, else 10021008, when it cannot be made).
    // With channels and sample rate but no sample format, every frame is converted to them in
    // its own sample format (by a resampler made for that format). Otherwise one is made on the
    // first frame that needs a volume change.
    explicit CAudioStep(const CCliprowTimeLine& timeline);

    // The frame to deliver for an audio frame of item, whose trimmed range begins at timeline
    // time item_start. The result is frame itself or the resampler's frame (valid until the
    // resampler's next call). A resampler that gives no frame raises (the host's error, else
    // 10021008).
    IRawAudioFrame* Process(const TimeLineItem& item, IRawAudioFrame* frame, int32_t item_start);

    // Forgets the running fades (a clip is opened, or the source seeks).
    void ResetFades();
    // The source seeks: forgets the fades and whatever the resampler still holds from before
    // (it is made again with the same format), so no sound of the old position comes after it.
    void Restart();
    // Releases the resampler and the fades.
    void Reset();

    const CAudioFader* fade_in() const { return fade_in_.get(); }
    const CAudioFader* fade_out() const { return fade_out_.get(); }

private:
    void FadeIn(const TimeLineItem& item, IRawAudioFrame* frame, int64_t rel);
    void FadeOut(const TimeLineItem& item, IRawAudioFrame* frame, int64_t rel);
    IRawAudioFrame* Convert(IRawAudioFrame* frame, double volume);
    void MakeResampler();

    // What the resampler converts to: the timeline's format, or that of the frame that first
    // needed a volume change.
    struct ResamplerFormat
    {
        uint32_t sample_format;
        uint32_t sample_rate;
        uint32_t channels;
        uint64_t layout;
        uint32_t little_endian;
    };
    ResamplerFormat format_{};
    bool keep_sample_format_ = false; // the timeline sets rate and channels only
    uint32_t rate_ = 0;
    uint32_t channels_ = 0;
    AudioResamplerPtr resampler_;
    std::unique_ptr<CAudioFader> fade_in_;
    std::unique_ptr<CAudioFader> fade_out_;
};

} // namespace Zentro
