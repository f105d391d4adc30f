// The FCP7 XML writer (xmeml version 4): one sequence at the timeline's rate with a video track
// of clip items (record start/end, source in/out from the media's first frame, each file named
// once with its absolute file URL and referred to by id after) and, with sound, an audio track
// repeating the cut; gaps are empty stretches of the tracks. Like an EDL it holds the cut only:
// each item's other attributes are named in a warning.
#pragma once

#include <string>

#include "interchange/export_plan.h"
#include "timeline/cliprow_timeline.h"

namespace Interchange
{

std::string WriteFcp7(const Zentro::CCliprowTimeLine& timeline, const ExportPlan& plan,
                      Notes& notes);

} // namespace Interchange
