// The timeline settings of "crix edit ... new" and "crix edit ... set".
#pragma once

#include "zentro/interfaces.h"

namespace Crix
{

class OptionParser;

void AddTimelineOptions(OptionParser& parser);

// Applies every option given, through the editing interface; settings not named stay as they
// are. Throws UsageError for unparsable values and CommandError when the timeline refuses
// one ("Bad timeline mode", "Bad frame rate").
void ApplyTimelineOptions(const OptionParser& parser, Zentro::ICliprowTimeLine* timeline);

} // namespace Crix
