// The length an item holds on the timeline (its play_duration), one rule for the plug-in and
// for crix's listing of the items.
#pragma once

#include <cstdint>

namespace Zentro
{

// trim_end's "to the source's end" (the boundary's trim end of -1).
constexpr uint32_t kTrimToEnd = 0xFFFFFFFFu;

// What lies between trim_start and the earlier of the trim end and the media's end
// (org_duration, when known: not 0); trim_end kTrimToEnd runs to the media's end. A frame-
// accurate item's trim end counts its end frame's own duration, end_frame_ms. An end before
// the start holds nothing.
uint32_t ItemShareLength(uint32_t trim_start, uint32_t trim_end, uint32_t org_duration,
                         uint32_t end_frame_ms);

} // namespace Zentro
