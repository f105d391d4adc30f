// Set-up of what is drawn over a clip's video: the watermark compositor with the item's
// watermarks, and the item's video effect objects. Both composite sources use them when they
// open a clip; what they create is attached to the item (watermark_compositor, clip_effects).
#pragma once

#include <cstdint>

#include "timeline/cliprow_timeline.h"
#include "timeline/timeline_item.h"
#include "zentro/host.h"

namespace Zentro
{

// Releases an existing compositor, then (with_watermarks, and the item has watermarks) makes
// one with CreateObject("VideoComposite") and adds every watermark with its text and its
// effects. With subtitle_texts, a watermark's text is also given to its subtitle renderer together
// with the "offset" parameter of the watermark's source. A missing compositor, a compositor without
// the composite interface, or a watermark or effect that cannot be added leaves that part out.
// Watermark sources are looked up as timeline.ResolveSource does.
void AttachWatermarks(IAVHost* host, const CCliprowTimeLine& timeline, TimeLineItem& item,
                      bool with_watermarks, bool subtitle_texts);

// Releases the item's effect objects; then, when with_effects, makes one for each video effect
// whose object reports kind 2, gives it its duration and parameters and the source position
// position_ms, and appends it to clip_effects. Effects that cannot be made are left out.
void AttachVideoEffects(IAVHost* host, TimeLineItem& item, bool with_effects, int32_t position_ms,
                        bool tell_start);

} // namespace Zentro
