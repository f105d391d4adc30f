/*
 * Serves silence from one reusable frame whose only plane points into its own buffer, so each fill
 * overwrites the last.
 */
#include "trim/silence_audio_frame.h"

#include <algorithm>
#include <cstring>

namespace Zentro
{

CSilenceAudioFrame::CSilenceAudioFrame(uint32_t channels, uint32_t rate)
    : CRawAudioFrame(kSampleS16, true, true, rate ? rate : kDefaultRate, channels, 0, false),
      silence_channels_(channels), rate_(rate ? rate : kDefaultRate)
{
    buffer_.Allocate(channels * rate_ * 2);
}

CSilenceAudioFrame* CSilenceAudioFrame::Fill(uint32_t ms)
{
    // Multiplies in 64 bits and drops the fraction: 66 ms at 44100 Hz gives 2910 samples.
    return FillSamples(static_cast<uint32_t>(static_cast<uint64_t>(ms) * rate_ / 1000));
}

CSilenceAudioFrame* CSilenceAudioFrame::FillSamples(uint32_t samples)
{
    // Zeroed on each call because GetPlane hands out a writable pointer.
    std::memset(buffer_.ptr(), 0, buffer_.size());
    Plane& plane = PlaneAt(0);
    plane.data = buffer_.bytes();
    const uint64_t bytes = static_cast<uint64_t>(samples) * 2 * silence_channels_;
    plane.size = static_cast<uint32_t>(std::min<uint64_t>(bytes, buffer_.size()));
    return this;
}

} // namespace Zentro
