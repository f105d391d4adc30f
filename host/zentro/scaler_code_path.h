// The code path of swscale's horizontal filter.
//
// FFmpeg 5.1 filters 8-bit rows with AVX2 gathers on every AVX2 processor unless it marks the
// processor as having slow gathers (AV_CPU_FLAG_SLOW_GATHER), when it takes the SSSE3 filter.
// On AMD processors gathers are slow: FFmpeg's later releases mark families up to 19h (Zen 1 to
// 4), and on this project's family 1Ah build machines a resizing render spent about a quarter of
// its CPU in the gathers and takes a fifth less CPU in all with the SSSE3 filter. Both filters
// compute the same integers (the tests compare their pictures), so the choice changes speed, never
// a picture.
#pragma once

namespace Zentro
{

// On an AMD processor with AVX2, adds AV_CPU_FLAG_SLOW_GATHER to the flags FFmpeg detected
// (av_force_cpu_flags; nothing else of the detection changes), once per process. Thread-safe;
// the frame scaler calls it before it makes a context, the filter library before the first graph.
void PreferGatherFreeScaling();

} // namespace Zentro
