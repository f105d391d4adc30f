// The frame fingerprint that frame-accurate trims name their first and last picture by: the
// 32-bit sum of the bytes on the diagonal of a picture's first plane. The plug-in's reader and
// crix's `feature` command both use this one function, so what crix measures is what the
// reader finds.
#pragma once

#include <cstdint>

namespace Zentro
{

// A frame-accurate trim searches for its start picture from this long before the trim time
// up to this long after it.
constexpr int32_t kFingerprintSearchBeforeMs = 3000;
constexpr int32_t kFingerprintSearchAfterMs = 1000;

// The sum of data[i * pitch + i] for i < min(300, rows), stopping where the diagonal leaves
// the plane's rows x pitch bytes (a plane whose pitch is smaller than its row count); 0 for a
// null plane.
uint32_t PlaneFingerprint(const uint8_t* data, uint32_t pitch, uint32_t rows);

} // namespace Zentro
