#include "utils/item_length.h"

namespace Zentro
{

uint32_t ItemShareLength(uint32_t trim_start, uint32_t trim_end, uint32_t org_duration,
                         uint32_t end_frame_ms)
{
    uint64_t end = org_duration;
    if (trim_end != kTrimToEnd)
    {
        end = static_cast<uint64_t>(trim_end) + end_frame_ms;
        if (org_duration != 0 && end > org_duration)
            end = org_duration;
    }
    // The unsigned difference of an end before the start would wrap to a length of weeks.
    return end > trim_start ? static_cast<uint32_t>(end - trim_start) : 0;
}

} // namespace Zentro
