// Turning pictures by quarter turns, as a display matrix asks (a phone held upright writes its
// pictures lying on their side): the host presents every picture as it is displayed.
#pragma once

#include "host/zentro/av_handles.h"

namespace Zentro
{

// Quarter turns clockwise (0 to 3) that present a picture with this display matrix as it is
// displayed (FFmpeg's own choice: the matrix's angle, rounded to a quarter turn, the other way
// round). 0 without a matrix or for an angle that is not near a quarter turn; mirroring in the
// matrix is not followed.
int DisplayQuarterTurns(const int32_t* display_matrix);

// A new picture: src turned clockwise by quarter_turns (1 to 3; its size swapped for 1 and 3,
// its sample aspect ratio inverted), with src's properties. A format whose chroma is subsampled
// differently across and down (4:2:2, packed YUV) is converted first to the nearest one whose
// chroma turns with the picture. Throws CHostError when the picture cannot be turned.
AVFramePtr TurnPicture(const AVFrame* src, int quarter_turns);

} // namespace Zentro
