/*
 * Removes colour in place: RGB pixels get one weighted sum in all three channels, while other
 * formats keep component 0 and have the next two set to neutral.
 */
#include "host/services/processing/grayscale_effect.h"

namespace HostServices
{

void CGrayscaleEffect::Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame*, int64_t)
{
    if (planes.IsRgb())
    {
        for (int32_t y = 0; y < planes.Height(); ++y)
        {
            uint8_t* r = planes.At(0, 0, y);
            uint8_t* g = planes.At(1, 0, y);
            uint8_t* b = planes.At(2, 0, y);
            const int32_t step = planes.Comp(0).step;
            // The weights add up to 256, so white stays 255: (255 * 256 + 128) >> 8.
            for (int32_t x = 0; x < planes.Width(); ++x, r += step, g += step, b += step)
                *r = *g = *b = uint8_t((77 * *r + 150 * *g + 29 * *b + 128) >> 8);
        }
        return;
    }
    // A frame with one component skips this loop.
    for (int32_t c = 1; c < 3 && c < planes.ComponentCount(); ++c)
    {
        const Tevlin::CFramePlanes::Component& comp = planes.Comp(c);
        for (int32_t y = 0; y < comp.height; ++y)
        {
            uint8_t* p = planes.At(c, 0, y);
            for (int32_t x = 0; x < comp.width; ++x, p += comp.step)
                *p = 128;
        }
    }
}

} // namespace HostServices
