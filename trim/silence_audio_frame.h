// CSilenceAudioFrame: signed 16-bit silence at a given rate over one preallocated second of
// zeros.
// Handed out as an IRawAudioFrame but destroyed by its owner, never by Release.
#pragma once

#include <cstdint>

#include "base/res_keeper.h"
#include "trim/raw_audio_frame.h"

namespace Zentro
{

class CSilenceAudioFrame : public CRawAudioFrame
{
public:
    // The rate of silence whose creator knows no rate to match.
    static constexpr uint32_t kDefaultRate = 44100;

    // channels × rate × 2 bytes of buffer; creators pass 2 when they know no channel count,
    // and 0 for the rate when they know none (kDefaultRate).
    explicit CSilenceAudioFrame(uint32_t channels, uint32_t rate = kDefaultRate);
    ~CSilenceAudioFrame() override = default;

    uint32_t Rate() const { return rate_; }
    // Zeroes the buffer and points plane 0 at min(ms × rate / 1000, rate) samples.
    CSilenceAudioFrame* Fill(uint32_t ms);
    // The same for an exact sample count (capped at one second).
    CSilenceAudioFrame* FillSamples(uint32_t samples);

private:
    res_keeper buffer_;
    uint32_t silence_channels_;
    uint32_t rate_;
};

} // namespace Zentro
