// Pixel format codes of the reference host. The plug-in only passes codes through; the host maps
// them to its decoder's formats.
//
// The pass-through codes (0, 4, 5, 6, 7, 30, 35, 299) are handled by every stage of the video
// chain: crop/pad, deinterlacing, effects, the watermark compositor, the subtitle overlay and the
// encoder input. Any other code is turned into one of them by CreateImageConverter.
#pragma once

#include <cstdint>

namespace Zentro
{

enum : int32_t
{
    kPixNone = -1,      // keep each clip's own format
    kPixYUV420P = 0,    // planar 4:2:0, 8-bit, limited range            (pass-through)
    kPixYUYV422 = 1,    // packed 4:2:2 Y0 U Y1 V
    kPixRGB24 = 2,      // packed R G B
    kPixBGR24 = 3,      // packed B G R
    kPixYUV422P = 4,    // planar 4:2:2, 8-bit                           (pass-through)
    kPixYUV444P = 5,    // planar 4:4:4, 8-bit                           (pass-through)
    kPixNV12 = 6,       // Y plane + interleaved UV, 4:2:0               (pass-through)
    kPixGRAY8 = 7,      // 8-bit luma only                               (pass-through)
    kPixUYVY422 = 8,    // packed 4:2:2 U Y0 V Y1
    kPixYUV420P10 = 9,  // planar 4:2:0, 10-bit little-endian
    kPixYUV422P10 = 10, // planar 4:2:2, 10-bit little-endian
    kPixYUV444P10 = 11, // planar 4:4:4, 10-bit little-endian
    kPixNV21 = 12,      // Y plane + interleaved VU, 4:2:0
    kPixYUVA420P = 13,  // planar 4:2:0 with alpha
    kPixRGB48 = 14,     // packed RGB, 16-bit per component
    kPixARGB = 15,      // packed A R G B
    kPixABGR = 16,      // packed A B G R
    kPixBGR0 = 17,      // packed B G R x
    kPixRGB0 = 18,      // packed R G B x
    kPixYUV440P = 19,   // planar 4:4:0
    kPixYUV411P = 20,   // planar 4:1:1
    kPixBGRA = 30,      // packed B G R A                                (pass-through)
    kPixRGBA = 35,      // packed R G B A                                (pass-through)
    kPixYUVJ420P = 299, // planar 4:2:0, 8-bit, full range               (pass-through)
    kPixOther = 1000,   // a decoder format without a code of its own
};

inline bool IsPassThroughPixelFormat(int32_t code)
{
    switch (code)
    {
    case kPixYUV420P:
    case kPixYUV422P:
    case kPixYUV444P:
    case kPixNV12:
    case kPixGRAY8:
    case kPixBGRA:
    case kPixRGBA:
    case kPixYUVJ420P:
        return true;
    default:
        return false;
    }
}

} // namespace Zentro
