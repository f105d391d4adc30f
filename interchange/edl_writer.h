// The CMX 3600 EDL writer: one event per item at the timeline's rate (drop frame at 29.97 and
// 59.94), the record from 01:00:00:00, an 8-character reel with the full clip name and source
// file in "* FROM CLIP NAME:" and "* SOURCE FILE:" remarks, gaps as black (BL) events. An EDL
// holds only the cut: each item's other attributes are named in a warning; a project that does
// not fit (more than 999 events, past 24 hours of timecode, a rate of no whole frames per
// second) is refused with kErrDoesNotFit.
#pragma once

#include <string>

#include "interchange/export_plan.h"

namespace Interchange
{

std::string WriteEdl(const ExportPlan& plan, Notes& notes);

// The reel CMX 3600 holds for a name: its letters, digits and underscores, at most 8.
std::string ReelOf(const std::string& name);

} // namespace Interchange
