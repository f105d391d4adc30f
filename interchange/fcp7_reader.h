// The Final Cut Pro 7 XML reader (xmeml, as Premiere, Resolve and FCP 7 write it): the first
// sequence's video tracks of clip items (record start/end, source in/out, the file's pathurl,
// files named once and referred to by id), generator items, transition items (-1 ends of the
// clips beside them), nested sequences, markers, time remapping and the sequence's frame size.
#pragma once

#include <string>

#include "interchange/edit_model.h"

namespace Interchange
{

// Raises kErrTimelineFile with the line of an XML error, or when the file holds no xmeml
// sequence.
EditTimeline ReadFcp7(const std::string& text, const std::string& file_label);

} // namespace Interchange
