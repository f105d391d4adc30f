/*
 * Scales each colour sample's distance from black by a weight that depends on the elapsed time
 * alone, so frames may come in any order. IsIdentityAt and Process share this weight.
 */
#include "host/services/processing/fade_effect.h"

#include <algorithm>
#include <cmath>

namespace HostServices
{

int32_t CFadeEffect::PictureWeight(int64_t elapsed_ms) const
{
    const int64_t length = DurationMs() > 0 ? DurationMs() : 1000;
    const double progress = std::min(1.0, std::max(0.0, double(elapsed_ms) / double(length)));
    const double weight = from_black_ ? progress : 1.0 - progress;
    // A 1000 ms fade from black has weight 64 at 250 ms.
    return int32_t(std::lround(weight * 256.0));
}

bool CFadeEffect::IsIdentityAt(int64_t elapsed_ms) const
{
    return PictureWeight(elapsed_ms) >= 256;
}

void CFadeEffect::Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame*,
                          int64_t elapsed_ms)
{
    const int32_t weight = PictureWeight(elapsed_ms);
    const int32_t colours = planes.IsRgb() ? 3 : planes.ComponentCount();
    for (int32_t c = 0; c < colours; ++c)
    {
        int32_t black = 0;
        if (!planes.IsRgb())
            black = c == 0 ? (planes.FullRange() ? 0 : 16) : 128;
        const Tevlin::CFramePlanes::Component& comp = planes.Comp(c);
        for (int32_t y = 0; y < comp.height; ++y)
        {
            // Limited-range luma 200 at weight 64 becomes 16 + ((184 * 64 + 128) >> 8) = 62.
            // Weight 0 gives exactly black.
            uint8_t* p = planes.At(c, 0, y);
            for (int32_t x = 0; x < comp.width; ++x, p += comp.step)
                *p = uint8_t(black + (((int32_t(*p) - black) * weight + 128) >> 8));
        }
    }
}

} // namespace HostServices
