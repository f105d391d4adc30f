// ScaleSamples: multiplies a range of an audio frame's samples by a gain, in place, with the
// result clipped to the sample format's range.
#pragma once

#include <cstdint>

#include "zentro/interfaces.h"

namespace Zentro
{

// Scales count sample frames from sample frame first, in every channel of frame. Integer
// formats are truncated toward zero and clipped to their range (unsigned formats are scaled as
// plain magnitudes); float formats are clipped to -1.0 .. 1.0. Samples are read and written in
// the frame's byte order. Formats 0, 5, 6 and unknown codes are left untouched. A range that
// reaches past a plane's data is cut at the plane's end.
void ScaleSamples(IRawAudioFrame* frame, double gain, uint32_t first, int32_t count);

} // namespace Zentro
