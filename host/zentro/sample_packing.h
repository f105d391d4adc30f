// Sample arithmetic around swresample: turning boundary sample data (any code, either byte
// order) into FFmpeg's containers, and writing mixed double samples out in a boundary format
// with gain and clipping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zentro
{

// Whether plane data in `code` with that byte order must be rewritten before FFmpeg reads it
// (big-endian multi-byte samples, or codes held with a flipped sign bit).
bool NeedsNativeCopy(uint32_t code, bool little_endian);

// Copies `bytes` of samples in `code` and byte order into `out` as FFmpeg's container of the
// code expects them (native byte order, sign flipped where SampleCodeFlipsSign).
void ToNativeContainer(const uint8_t* data, size_t bytes, uint32_t code, bool little_endian,
                       std::vector<uint8_t>* out);

// Writes `count` sample frames of `planes` (one vector per channel, nominal range -1..1) times
// `gain` into `out` as interleaved samples of `code` in that byte order, each clipped to the
// format's range (floats to -1..1). `out` holds count x channels x BytesPerSample(code) bytes.
void PackSamples(const std::vector<std::vector<double>>& planes, size_t count, double gain,
                 uint32_t code, bool little_endian, uint8_t* out);

} // namespace Zentro
