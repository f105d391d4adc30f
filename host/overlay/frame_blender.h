// Blends straight-alpha RGBA pictures onto frames of any format CFramePlanes maps.
//
// Contract: result = (src * a + dst * (255 - a) + 127) / 255 per component, where a is the
// picture's alpha scaled by `opacity`; on YUV frames the picture is first converted with the
// BT.601 matrix of the frame's range, and a subsampled chroma sample takes the alpha-weighted
// mean colour and the mean alpha of the pixels it covers. Pixels under alpha 0 (and everything
// outside the picture) are left bit-exact. An alpha component of the frame is composited "over".
#pragma once

#include <cstdint>

#include "host/overlay/frame_planes.h"
#include "host/overlay/rgba_picture.h"

namespace Tevlin
{

class CFrameBlender
{
public:
    // Draws picture with its top-left corner at (x, y) of the frame; parts outside are clipped.
    // opacity 0..255 scales the picture's alpha (255: as it is).
    static void Blend(const CFramePlanes& frame, const RgbaPicture& picture, int32_t x, int32_t y,
                      uint32_t opacity);

    // BT.601 conversion of one colour for a YUV frame of the given range.
    static void RgbToYuv(uint32_t r, uint32_t g, uint32_t b, bool full_range, uint8_t* y,
                         uint8_t* u, uint8_t* v);

private:
    static void BlendRgb(const CFramePlanes& frame, const RgbaPicture& picture, int32_t x,
                         int32_t y, uint32_t opacity);
    static void BlendYuv(const CFramePlanes& frame, const RgbaPicture& picture, int32_t x,
                         int32_t y, uint32_t opacity);
};

} // namespace Tevlin
