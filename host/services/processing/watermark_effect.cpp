/*
 * Turns a time into the factor a fadein or fadeout puts on its watermark's opacity, which is 1.0
 * outside the effect's window.
 */
#include "host/services/processing/watermark_effect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace HostServices
{

bool CWatermarkEffect::IsKnown(const char* name)
{
    return name && (std::strcmp(name, "fadein") == 0 || std::strcmp(name, "fadeout") == 0);
}

CWatermarkEffect::CWatermarkEffect(const std::string& name, int32_t start, int32_t duration)
    : fade_in_(name == "fadein"), start_(start), duration_(duration),
      fade_ms_(duration > 0 ? duration : 1000)
{
}

void CWatermarkEffect::SetParam(const char* name, const char* value)
{
    if (name && value && std::strcmp(name, "duration") == 0 && std::atoi(value) > 0)
        fade_ms_ = std::atoi(value);
}

double CWatermarkEffect::OpacityAt(int64_t ms) const
{
    if (ms < start_ || (duration_ >= 0 && ms >= int64_t(start_) + duration_))
        return 1.0;
    // ms is not before start_ here, so progress is never negative. With start 1000 and a 500 ms
    // fade, ms 1200 gives 0.4: fadein returns 0.4, fadeout 0.6.
    const double progress = std::min(1.0, double(ms - start_) / double(fade_ms_));
    return fade_in_ ? progress : 1.0 - progress;
}

} // namespace HostServices
