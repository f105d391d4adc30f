// Sample format codes (zentro/records.h) and FFmpeg's sample formats.
//
// FFmpeg has no signed 8-bit, unsigned 16/32-bit or 24-in-32 formats: those codes are held in
// the container of the same size (U8, S16, S32, S32) with the sign bit flipped for the first
// three and the low byte of each word unused for 24-in-32 (kSampleOpaque32A).
#pragma once

#include <cstdint>

extern "C"
{
#include <libavutil/samplefmt.h>
}

namespace Zentro
{

// The FFmpeg container format of a code; AV_SAMPLE_FMT_NONE for 0, kSampleOpaque32B and
// unknown codes.
AVSampleFormat SampleFormatToAV(uint32_t code, bool planar);

// The code of an FFmpeg format (packed or planar); kSampleNone when it has none (S64).
uint32_t SampleFormatFromAV(AVSampleFormat format);

// Whether a code is stored in its container with the sign bit flipped (S8, U16, U32).
bool SampleCodeFlipsSign(uint32_t code);

} // namespace Zentro
