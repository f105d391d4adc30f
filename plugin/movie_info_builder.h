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

// The frame rate numerator the movie and the sequential source use for fps: fps x 1001,
// rounded to the nearest integer, halves upward (denominator 1001); 0 for a rate that is not
// positive, saturated at the largest 32-bit number.
uint32_t FrameRateNumerator1001(double fps);

} // namespace Zentro
