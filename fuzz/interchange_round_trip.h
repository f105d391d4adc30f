// What the interchange fuzz targets share: a timeline an input imports into must export, and
// crix's own export must read back; failures of the input itself are CInterchangeError and fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "interchange/edit_model.h"

namespace CliprowFuzz
{

// Builds model (no media probed, both with and without --ignore-speed as flip says), then
// writes the timeline in each format and reads crix's text back; aborts when crix refuses what
// it wrote itself.
void BuildAndRoundTrip(const Interchange::EditTimeline& model, bool flip);

} // namespace CliprowFuzz
