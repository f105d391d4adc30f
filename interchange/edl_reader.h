// The CMX 3600 EDL reader: events of source and record timecode at one rate (the file does not
// say which: --rate, 29.97 drop frame when the file says DROP FRAME, else 24), drop frame per
// FCM line, dissolves, wipes and keys, M2 speed lines, locators (* LOC:), clip names and
// source files in remarks, record gaps and black events, audio-only events.
#pragma once

#include <string>

#include "interchange/edit_model.h"

namespace Interchange
{

// rate: the EDL's frame rate, or 0 when not given. Raises kErrTimelineFile naming the line of
// an event that does not read, or when the text holds no event at all.
EditTimeline ReadEdl(const std::string& text, const std::string& file_label, const Rational& rate);

} // namespace Interchange
