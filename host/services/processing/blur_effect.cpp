/*
 * Blurs a picture in place with a box average, run along the rows and then along the columns of
 * each colour component. The row pass steps by comp.step and the column pass by comp.pitch, so one
 * routine serves both. Both share the scratch buffer line_, so one effect object cannot process
 * two frames at once.
 */
#include "host/services/processing/blur_effect.h"

#include <algorithm>

namespace HostServices
{
namespace
{

// One pass of a box filter along n samples spaced `step` apart, through the scratch line.
void BoxPass(uint8_t* data, int32_t n, int32_t step, int32_t radius, std::vector<uint8_t>& line)
{
    line.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        line[size_t(i)] = data[i * step];
    // The window sum slides instead of being added up anew. With radius 1, samples 0 0 90 0 0
    // become 0 30 30 30 0.
    const int32_t taps = 2 * radius + 1;
    auto at = [&](int32_t i) { return int32_t(line[size_t(std::min(n - 1, std::max(0, i)))]); };
    int32_t sum = 0;
    for (int32_t i = -radius; i <= radius; ++i)
        sum += at(i);
    for (int32_t i = 0; i < n; ++i)
    {
        data[i * step] = uint8_t((sum + taps / 2) / taps);
        sum += at(i + radius + 1) - at(i - radius);
    }
}

} // namespace

bool CBlurEffect::TakeParam(const std::string& name, const std::string& value)
{
    double v = 0;
    // The range test precedes the cast; the last comparison refuses fractions such as 2.5.
    if (name != "radius" || !ParseDouble(value, &v) || v < 0 || v > 100 || v != int32_t(v))
        return false;
    radius_ = int32_t(v);
    return true;
}

void CBlurEffect::BlurComponent(const Tevlin::CFramePlanes::Component& comp, int32_t radius)
{
    for (int32_t y = 0; y < comp.height; ++y)
        BoxPass(comp.data + y * comp.pitch, comp.width, comp.step, radius, line_);
    for (int32_t x = 0; x < comp.width; ++x)
        BoxPass(comp.data + x * comp.step, comp.height, comp.pitch, radius, line_);
}

void CBlurEffect::Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame*, int64_t)
{
    const int32_t colours = planes.IsRgb() ? 3 : planes.ComponentCount();
    for (int32_t c = 0; c < colours; ++c)
    {
        int32_t radius = radius_;
        // With a chroma shift of 1, radius 5 becomes 2, and radius 1 stays 1 instead of dropping
        // to 0.
        if (!planes.IsRgb() && c > 0)
            radius = std::max(1, radius_ >> std::max(planes.ChromaShiftX(), planes.ChromaShiftY()));
        BlurComponent(planes.Comp(c), radius);
    }
}

} // namespace HostServices
