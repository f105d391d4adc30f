// CAudioFader: one running gain ramp over an item's audio, applied in blocks of 5 ms (the gain
// is constant within a block and moves by a fixed step between blocks). The gain carries over
// from frame to frame.
#pragma once

#include <cstdint>

#include "zentro/interfaces.h"

namespace Zentro
{

class CAudioFader
{
public:
    // A ramp of duration ms from start_gain to end_gain; a ramp shorter than one block keeps
    // its start gain.
    CAudioFader(uint32_t duration, double start_gain, double end_gain);

    // Scales the whole frame in place, block by block; true while the ramp has not yet run its
    // duration. A short tail (under half a block) is folded into the last full block.
    bool ApplyRamp(IRawAudioFrame* frame);

    double gain() const { return gain_; }
    uint32_t elapsed() const { return elapsed_; }

private:
    void Advance(double steps);

    double gain_;
    double step_;
    uint32_t duration_;
    uint32_t elapsed_ = 0;
};

} // namespace Zentro
