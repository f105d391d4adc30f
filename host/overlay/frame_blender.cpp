/*
 * Mixes an RGBA picture into a mapped frame, component by component. Blend rejects pictures that
 * miss the frame, then picks the RGB or YUV path. Both clip with Cover and walk the visible pixels
 * with ForEachVisiblePixel; the YUV path follows with a second pass over the chroma samples, which
 * may each cover several pixels.
 */
#include "host/overlay/frame_blender.h"

#include <algorithm>

namespace Tevlin
{
namespace
{

// Adding 127 rounds to nearest: src 200 over dst 100 at a 128 gives (25600 + 12700 + 127) / 255 =
// 150. At a 255 the result is exactly src, at 0 exactly dst.
inline uint8_t Mix(uint32_t src, uint32_t dst, uint32_t a)
{
    return uint8_t((src * a + dst * (255 - a) + 127) / 255);
}

// Needed because rounding can leave the byte range: full-range pure blue gives U = ((128 * 255 +
// 128) >> 8) + 128 = 256, which would wrap to 0 without the clamp.
inline uint8_t Clamp8(int32_t v)
{
    return uint8_t(std::min(255, std::max(0, v)));
}

// Faint pixels can round away entirely: alpha 1 at opacity 127 gives 254 / 255 = 0, at opacity 128
// it stays 1.
inline uint32_t ScaledAlpha(uint32_t a, uint32_t opacity)
{
    return opacity >= 255 ? a : (a * opacity + 127) / 255;
}

// The frame pixels [x0, x1) x [y0, y1) a picture with its top-left corner at (x, y) covers.
struct CoveredArea
{
    int32_t x0, y0, x1, y1;
};

// The end bounds are exclusive. A picture 20 wide at x = -5 on a frame 100 wide covers columns 0
// to 14, so x1 is 15.
CoveredArea Cover(const CFramePlanes& frame, const RgbaPicture& picture, int32_t x, int32_t y)
{
    return {std::max(0, x), std::max(0, y), std::min(frame.Width(), x + picture.width),
            std::min(frame.Height(), y + picture.height)};
}

// Calls draw(fx, fy, rgba, alpha) for each pixel of the area whose alpha, scaled by opacity, is
// not zero.
template <typename Draw>
void ForEachVisiblePixel(const RgbaPicture& picture, const CoveredArea& area, int32_t x, int32_t y,
                         uint32_t opacity, Draw&& draw)
{
    for (int32_t fy = area.y0; fy < area.y1; ++fy)
    {
        // Skips the columns clipped on the left: with x = -5 the area starts at 0, so reading
        // begins 5 pixels, or 20 bytes, into the row.
        const uint8_t* src = picture.Row(fy - y) + size_t(area.x0 - x) * 4;
        for (int32_t fx = area.x0; fx < area.x1; ++fx, src += 4)
        {
            const uint32_t a = ScaledAlpha(src[3], opacity);
            if (a != 0)
                draw(fx, fy, src, a);
        }
    }
}

} // namespace

// Fixed-point weights scaled by 256, with 128 added for rounding. Each chroma row sums to zero, so
// grays land on 128. The limited-range luma weights sum to 220, taking white to 219 + 16 = 235;
// the full-range ones sum to 256 and keep it at 255.
void CFrameBlender::RgbToYuv(uint32_t r, uint32_t g, uint32_t b, bool full_range, uint8_t* y,
                             uint8_t* u, uint8_t* v)
{
    const int32_t R = int32_t(r), G = int32_t(g), B = int32_t(b);
    if (full_range)
    {
        *y = Clamp8((77 * R + 150 * G + 29 * B + 128) >> 8);
        *u = Clamp8(((-43 * R - 85 * G + 128 * B + 128) >> 8) + 128);
        *v = Clamp8(((128 * R - 107 * G - 21 * B + 128) >> 8) + 128);
    }
    else
    {
        *y = Clamp8(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
        *u = Clamp8(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
        *v = Clamp8(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
    }
}

void CFrameBlender::Blend(const CFramePlanes& frame, const RgbaPicture& picture, int32_t x,
                          int32_t y, uint32_t opacity)
{
    // Past this test the clipped area holds at least one pixel, so the paths below need no check
    // for an empty one.
    if (picture.Empty() || opacity == 0 || x >= frame.Width() || y >= frame.Height() ||
        x + picture.width <= 0 || y + picture.height <= 0)
        return;
    if (frame.IsRgb())
        BlendRgb(frame, picture, x, y, opacity);
    else
        BlendYuv(frame, picture, x, y, opacity);
}

void CFrameBlender::BlendRgb(const CFramePlanes& frame, const RgbaPicture& picture, int32_t x,
                             int32_t y, uint32_t opacity)
{
    ForEachVisiblePixel(picture, Cover(frame, picture, x, y), x, y, opacity,
                        [&](int32_t fx, int32_t fy, const uint8_t* src, uint32_t a)
                        {
                            for (int32_t c = 0; c < 3; ++c)
                            {
                                uint8_t* d = frame.At(c, fx, fy);
                                *d = Mix(src[c], *d, a);
                            }
                            if (frame.HasAlpha())
                            {
                                // Coverage only grows: frame alpha 128 under a = 128 becomes 128 +
                                // (128 * 127 + 127) / 255 = 192, and an opaque frame stays at 255.
                                uint8_t* d = frame.At(3, fx, fy);
                                *d = uint8_t(a + (*d * (255 - a) + 127) / 255);
                            }
                        });
}

void CFrameBlender::BlendYuv(const CFramePlanes& frame, const RgbaPicture& picture, int32_t x,
                             int32_t y, uint32_t opacity)
{
    const bool full = frame.FullRange();
    const CoveredArea area = Cover(frame, picture, x, y);
    const int32_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
    ForEachVisiblePixel(picture, area, x, y, opacity,
                        [&](int32_t fx, int32_t fy, const uint8_t* src, uint32_t a)
                        {
                            uint8_t yy, uu, vv;
                            RgbToYuv(src[0], src[1], src[2], full, &yy, &uu, &vv);
                            uint8_t* d = frame.At(0, fx, fy);
                            *d = Mix(yy, *d, a);
                        });
    // Gray frames have no chroma components to address, so luma is all there is to draw.
    if (frame.ComponentCount() < 3)
        return;

    // Each chroma sample covers a block of luma pixels; pixels of the block outside the picture
    // count as fully transparent, so a picture edge inside a block blends proportionally.
    const int32_t sx = frame.ChromaShiftX(), sy = frame.ChromaShiftY();
    const int32_t bw = 1 << sx, bh = 1 << sy;
    // Start rounds down and end rounds up, so partly covered blocks are included: with sx = 1,
    // columns 5 to 14 (x1 = 15) touch chroma samples 2 to 7. The component size caps the end.
    const int32_t cx0 = x0 >> sx, cy0 = y0 >> sy;
    const int32_t cx1 = std::min(frame.Comp(1).width, (x1 + bw - 1) >> sx);
    const int32_t cy1 = std::min(frame.Comp(1).height, (y1 + bh - 1) >> sy);
    const uint32_t block = uint32_t(bw * bh);
    for (int32_t cy = cy0; cy < cy1; ++cy)
    {
        for (int32_t cx = cx0; cx < cx1; ++cx)
        {
            uint32_t sum_a = 0, sum_u = 0, sum_v = 0;
            for (int32_t py = cy << sy; py < (cy + 1) << sy; ++py)
            {
                if (py < y0 || py >= y1)
                    continue;
                for (int32_t px = cx << sx; px < (cx + 1) << sx; ++px)
                {
                    if (px < x0 || px >= x1)
                        continue;
                    const uint8_t* s = picture.Row(py - y) + size_t(px - x) * 4;
                    const uint32_t a = ScaledAlpha(s[3], opacity);
                    if (a == 0)
                        continue;
                    uint8_t yy, uu, vv;
                    RgbToYuv(s[0], s[1], s[2], full, &yy, &uu, &vv);
                    // Weighting the colour by alpha keeps the hidden colour of transparent pixels
                    // from tinting the sample.
                    sum_a += a;
                    sum_u += a * uu;
                    sum_v += a * vv;
                }
            }
            if (sum_a == 0)
                continue;
            // Divided by the whole block, not by the pixels found: one opaque pixel in a 2 x 2
            // block gives (255 + 2) / 4 = 64. A single pixel of alpha 1 rounds to 0 and leaves the
            // sample untouched.
            const uint32_t mean_a = (sum_a + block / 2) / block;
            if (mean_a == 0)
                continue;
            // Divided by the alpha sum instead, so partial coverage weakens the blend but not the
            // colour. The zero check above guards this division.
            const uint32_t u = (sum_u + sum_a / 2) / sum_a;
            const uint32_t v = (sum_v + sum_a / 2) / sum_a;
            uint8_t* du = frame.At(1, cx, cy);
            uint8_t* dv = frame.At(2, cx, cy);
            *du = Mix(u, *du, mean_a);
            *dv = Mix(v, *dv, mean_a);
        }
    }
}

} // namespace Tevlin
