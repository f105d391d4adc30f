// CSilenceAudioFrame: signed 16-bit 44100 Hz silence over one preallocated second of zeros.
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
    static constexpr uint32_t kRate = 44100;

    // channels × 88200 bytes of buffer; creators pass 2 when they know no channel count.
    explicit CSilenceAudioFrame(uint32_t channels);
    ~CSilenceAudioFrame() override = default;

    // Zeroes the buffer and points plane 0 at min(ms × 44100 / 1000, 44100) samples.
    CSilenceAudioFrame* Fill(uint32_t ms);
    // The same for an exact sample count (capped at one second).
    CSilenceAudioFrame* FillSamples(uint32_t samples);

private:
    res_keeper buffer_;
    uint32_t silence_channels_;
};

} // namespace Zentro
