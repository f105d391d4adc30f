// Helpers of the project file reader that are worth using and testing on their own.
#pragma once

#include "timeline/timeline_item.h"

namespace Zentro
{

// Resets all four crop margins of item when the horizontal or the vertical crops do not fit
// the source's known frame size: a crop larger than the size, or fewer than 33 pixels left
// (remainder size - left - right taken as signed 32-bit). The horizontal check runs first and
// a reset there ends the check; a size of 0 is unknown and skips its check. Pads stay.
void ValidateCrop(TimeLineItem* item);

} // namespace Zentro
