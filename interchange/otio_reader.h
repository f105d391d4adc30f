// The OpenTimelineIO reader: a .otio file (JSON; NaN and Infinity literals and integers of any
// size allowed, as OTIO itself writes them) into the edit model. It reads the released schemas
// by name, whatever their version: Timeline, SerializableCollection (its first timeline),
// Stack, Track, Clip (media_reference or media_references), Gap, Transition, Effect,
// LinearTimeWarp, FreezeFrame, Marker, ExternalReference, MissingReference,
// GeneratorReference, ImageSequenceReference, and crix's "cliprow" metadata.
#pragma once

#include <string>

#include "interchange/edit_model.h"

namespace Interchange
{

// text: the file's bytes; file_label: its name for messages. Raises kErrTimelineFile with the
// line of a syntax error, or the object and field of a wrong one.
EditTimeline ReadOtio(const std::string& text, const std::string& file_label);

} // namespace Interchange
