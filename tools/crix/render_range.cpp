/*
 * Converts milliseconds to slot and sample numbers in integer arithmetic. Both ends of a range go
 * through the same rounding up, so the end of one range equals the start of the next at a shared
 * cut point.
 */
#include "tools/crix/render_range.h"

namespace Crix
{

namespace
{

// Rounds up; numerator and denominator are not negative.
int64_t CeilDiv(int64_t numerator, int64_t denominator)
{
    return (numerator + denominator - 1) / denominator;
}

} // namespace

// At 30000/1001 fps, 1000 ms is 29.97 slots and gives 30, where SlotHolding gives 29. A zero rate
// gives slot 0, so a range then counts no slots.
int64_t SlotAtOrAfter(int64_t ms, uint32_t rate_num, uint32_t rate_den)
{
    if (rate_num == 0 || rate_den == 0)
        return 0;
    return CeilDiv(ms * rate_num, int64_t{1000} * rate_den);
}

int64_t SlotHolding(int64_t ms, uint32_t rate_num, uint32_t rate_den)
{
    if (rate_num == 0 || rate_den == 0)
        return 0;
    return ms * rate_num / (int64_t{1000} * rate_den);
}

// At 30000/1001 fps slot 29 starts at 967.63 ms and gives 967, which SlotHolding places in slot 28
// but SlotAtOrAfter in 29.
int64_t SlotStartMs(int64_t slot, uint32_t rate_num, uint32_t rate_den)
{
    if (rate_num == 0)
        return 0;
    return slot * 1000 * rate_den / rate_num;
}

// At 44100 Hz, 1 ms is 44.1 samples and gives 45.
int64_t SampleAtOrAfter(int64_t ms, uint32_t sample_rate)
{
    return CeilDiv(ms * sample_rate, 1000);
}

int64_t RenderRange::FirstSlot(uint32_t rate_num, uint32_t rate_den) const
{
    return SlotAtOrAfter(from_ms, rate_num, rate_den);
}

int64_t RenderRange::EndSlot(uint32_t rate_num, uint32_t rate_den) const
{
    return SlotAtOrAfter(to_ms, rate_num, rate_den);
}

int64_t RenderRange::SlotCount(uint32_t rate_num, uint32_t rate_den) const
{
    return EndSlot(rate_num, rate_den) - FirstSlot(rate_num, rate_den);
}

int64_t RenderRange::FirstSample(uint32_t sample_rate) const
{
    return SampleAtOrAfter(from_ms, sample_rate);
}

int64_t RenderRange::EndSample(uint32_t sample_rate) const
{
    return SampleAtOrAfter(to_ms, sample_rate);
}

int64_t RenderRange::SampleCount(uint32_t sample_rate) const
{
    return EndSample(sample_rate) - FirstSample(sample_rate);
}

} // namespace Crix
