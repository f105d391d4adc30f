/*
 * Brightness and contrast share one 256-entry lookup table. The constructor fills it with the
 * neutral setting, an accepted "value" refills it, and drawing replaces each sample by its table
 * entry, so both kinds run the same pixel loop. Refused values never reach the table.
 */
#include "host/services/processing/tone_effect.h"

#include <algorithm>
#include <cmath>

namespace HostServices
{

CToneEffect::CToneEffect(Kind kind)
    : CVideoEffect(kind == Kind::Brightness ? "brightness" : "contrast"), kind_(kind)
{
    BuildTable(kind == Kind::Brightness ? 0.0 : 1.0);
}

std::vector<CVideoEffect::ParamRule> CToneEffect::Rules() const
{
    if (kind_ == Kind::Brightness)
        return {{"value", "a number from -1.0 to 1.0"}};
    return {{"value", "a number of 0 or more"}};
}

bool CToneEffect::TakeParam(const std::string& name, const std::string& value)
{
    double v = 0;
    if (name != "value" || !ParseDouble(value, &v))
        return false;
    if (kind_ == Kind::Brightness && (v < -1.0 || v > 1.0))
        return false;
    if (kind_ == Kind::Contrast && v < 0.0)
        return false;
    BuildTable(v);
    return true;
}

void CToneEffect::BuildTable(double value)
{
    identity_ = true;
    for (int i = 0; i < 256; ++i)
    {
        // Brightness 0.5 moves 100 to 227.5, stored as 228; contrast 2 maps 100 to 72 and 200 to
        // 272, clamped to 255.
        const double out = kind_ == Kind::Brightness ? i + value * 255.0 : (i - 128) * value + 128;
        table_[size_t(i)] = uint8_t(std::lround(std::min(255.0, std::max(0.0, out))));
        // Compared after rounding, so brightness 0.001, a shift of 0.255, still counts as
        // identity.
        identity_ = identity_ && table_[size_t(i)] == i;
    }
}

void CToneEffect::Process(const Tevlin::CFramePlanes& planes, Zentro::IRawVideoFrame*, int64_t)
{
    const int32_t count = planes.IsRgb() ? 3 : 1;
    for (int32_t c = 0; c < count; ++c)
    {
        const Tevlin::CFramePlanes::Component& comp = planes.Comp(c);
        for (int32_t y = 0; y < comp.height; ++y)
        {
            uint8_t* p = planes.At(c, 0, y);
            for (int32_t x = 0; x < comp.width; ++x, p += comp.step)
                *p = table_[*p];
        }
    }
}

} // namespace HostServices
