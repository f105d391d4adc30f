// The movie the importer shows the host: the timeline seen as one movie of raw streams.
#pragma once

#include "timeline/cliprow_timeline.h"
#include "zentro/records.h"

namespace Zentro
{

// Fills a zeroed (reset) description from the timeline's current state: one or two streams by
// mode, the playable length, the output size and rate (from the settings, or else from the
// first item that knows its frame size; 640 x 480 at (1, 30) when none does or its margins
// leave no picture), the audio format (from the settings, the first item that knows its own,
// or 44100 Hz stereo). Texts and the stream array are malloc'ed and belong to info; on a
// failed allocation 10021007 is raised and what was filled stays in info for its reset.
void BuildMovieInfo(const CCliprowTimeLine& timeline, AVMovieInfo* info);

} // namespace Zentro
