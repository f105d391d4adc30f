// The OpenTimelineIO writer: a project as a .otio file of released schemas only (Timeline.1,
// Stack.1, Track.1, Clip.2, Gap.1, ExternalReference.1, MissingReference.1, Effect.1,
// Marker.2, TimeRange.1, RationalTime.1): one video track of the items (mode 0 and 1) and one
// audio track repeating its cut (mode 0 and 2), so that an editing program shows the clips with
// their sound. What the standard fields cannot say goes into "cliprow" metadata (otio_cliprow.h).
#pragma once

#include <string>

#include "interchange/export_plan.h"
#include "timeline/cliprow_timeline.h"

namespace Interchange
{

// The file's text.
std::string WriteOtio(const Zentro::CCliprowTimeLine& timeline, const ExportPlan& plan);

} // namespace Interchange
