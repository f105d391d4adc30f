/*
 * Turns a time since the watermark appeared into the factor its opacity is multiplied with; a fade
 * length set through SetParam, once ParamProblem accepts its text, replaces the one the
 * constructor took from the window.
 */
#include "host/services/processing/watermark_effect.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/services/processing/processing_factory.h"

namespace HostServices
{

bool CWatermarkEffect::IsKnown(const char* name)
{
    for (const VideoEffectInfo& effect : WatermarkEffects())
        if (name && std::strcmp(name, effect.name) == 0)
            return true;
    return false;
}

CWatermarkEffect::CWatermarkEffect(const std::string& name, int32_t start, int32_t duration)
    : fade_in_(name == "fadein"), start_(start), duration_(duration),
      fade_ms_(duration > 0 ? duration : 1000)
{
}

std::string CWatermarkEffect::ParamProblem(const std::string& name, const std::string& value)
{
    if (name != "duration")
        return "a watermark effect has no parameter \"" + name + "\" (it takes duration)";
    char* end = nullptr;
    errno = 0;
    const long long ms = std::strtoll(value.c_str(), &end, 10);
    // A rest such as the "ms" of "500ms" is refused, and the INT32_MAX bound lets SetParam convert
    // with atoi.
    if (value.empty() || *end != '\0' || errno != 0 || ms <= 0 || ms > INT32_MAX)
        return "duration takes a whole number of ms above 0, not \"" + value + "\"";
    return std::string();
}

void CWatermarkEffect::SetParam(const char* name, const char* value)
{
    if (name && value && ParamProblem(name, value).empty())
        fade_ms_ = std::atoi(value);
}

double CWatermarkEffect::OpacityAt(int64_t ms) const
{
    // The sum is taken in 64 bits so that a late start cannot overflow.
    if (ms < start_ || (duration_ >= 0 && ms >= int64_t(start_) + duration_))
        return 1.0;
    // With start 1000 and a fade of 500, ms 1250 gives 0.5.
    const double progress = std::min(1.0, double(ms - start_) / double(fade_ms_));
    return fade_in_ ? progress : 1.0 - progress;
}

} // namespace HostServices
