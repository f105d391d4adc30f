// The geometry of each plane of a picture, for code that copies or fills pixels itself.
#pragma once

#include <cstdint>

extern "C"
{
#include <libavutil/frame.h>
}

namespace Zentro
{

struct PlaneLayout
{
    int h_shift = 0;  // columns of the plane = width >> h_shift, rounded up
    int v_shift = 0;  // rows of the plane = height >> v_shift, rounded up
    int step = 1;     // bytes of one sample position in the plane (all its components)
    int word = 1;     // bytes of one component: 1, or 2 for deeper formats
    uint8_t black[8]; // one sample position of black (alpha opaque), `step` bytes
};

// Fills one entry per plane of the frame's format and returns the plane count. Black is
// luma 16 and chroma 128 (scaled to the depth) for limited-range YUV, 0 for full-range luma and
// RGB, alpha at its maximum. Throws kErrHostUnsupported for formats whose samples are not whole
// bytes per position in every plane (bit-packed, paletted, big-endian, packed 4:2:2).
int DescribePlanes(const AVFrame* frame, PlaneLayout layouts[4]);

} // namespace Zentro
