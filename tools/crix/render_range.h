// The part of a timeline a render or a listing covers: [from, to) in milliseconds. It holds the
// video slots of the timeline's frame grid whose start lies in [from, to) and exactly the audio
// samples whose time does; the whole timeline is [0, duration). Ranges that meet at a cut point
// thus share no slot and no sample, and together hold every one of the whole range: parts cut
// anywhere, inside a slot too, join into the whole render frame for frame and sample for sample.
#pragma once

#include <cstdint>

namespace Crix
{

struct RenderRange
{
    int64_t from_ms = 0;
    int64_t to_ms = 0;

    // Grid slots at rate_num / rate_den frames per second: slot k starts at k × 1000 × rate_den
    // / rate_num ms. The first slot starting at or after from, and the first at or after to
    // (one past the last of the range), counted from the timeline's start.
    int64_t FirstSlot(uint32_t rate_num, uint32_t rate_den) const;
    int64_t EndSlot(uint32_t rate_num, uint32_t rate_den) const;
    int64_t SlotCount(uint32_t rate_num, uint32_t rate_den) const;

    // Samples at sample_rate: sample i plays at i / sample_rate s. The first at or after from
    // and the first at or after to.
    int64_t FirstSample(uint32_t sample_rate) const;
    int64_t EndSample(uint32_t sample_rate) const;
    int64_t SampleCount(uint32_t sample_rate) const;
};

// The first slot at or after ms.
int64_t SlotAtOrAfter(int64_t ms, uint32_t rate_num, uint32_t rate_den);
// The slot that holds ms (the last starting at or before it).
int64_t SlotHolding(int64_t ms, uint32_t rate_num, uint32_t rate_den);
// Where slot k starts, in ms, rounded down.
int64_t SlotStartMs(int64_t slot, uint32_t rate_num, uint32_t rate_den);
// The first sample at or after ms.
int64_t SampleAtOrAfter(int64_t ms, uint32_t sample_rate);

} // namespace Crix
