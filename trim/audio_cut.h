// Copies of a sample range of an audio frame, as the trim readers cut frames at clip edges.
#pragma once

#include <cstdint>

#include "trim/raw_audio_frame.h"

namespace Zentro
{

constexpr uint64_t kToFrameEnd = UINT64_MAX;

// A new frame (delete on release, owning its buffers) with frame's format, byte order,
// interleaving, rate, channels and layout, holding samples [firstSample, endSample) of every
// plane (kToFrameEnd: to the end), clamped to the data each plane holds, and the given
// timestamp. Planes are copied up to the first one the frame does not give. Allocation
// failure raises 10021007.
CRawAudioFrame* CopyAudioRange(IRawAudioFrame* frame, uint64_t firstSample, uint64_t endSample,
                               int64_t timestamp);

} // namespace Zentro
