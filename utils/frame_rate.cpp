#include "utils/frame_rate.h"

#include <cmath>

namespace Zentro
{

CFrameRate CFrameRate::FromFps(double fps)
{
    CFrameRate rate;
    if (IsValidFps(fps) && fps > 0.0)
    {
        rate.fps_ = fps;
        // Kept as a pair in thousandths of a frame per second, the grid's own resolution.
        rate.num_ = static_cast<uint64_t>(std::llround(fps * 1000.0));
        rate.den_ = 1000;
        if (rate.num_ == 0)
            rate = CFrameRate();
    }
    return rate;
}

CFrameRate CFrameRate::FromPacked(uint64_t packed)
{
    const uint32_t den = static_cast<uint32_t>(packed);
    const uint32_t num = static_cast<uint32_t>(packed >> 32);
    CFrameRate rate;
    if (den == 0 || num == 0)
        return rate;
    const double fps = static_cast<double>(num) / den;
    if (!(fps <= 1000.0)) // a source may run faster than a timeline, not without bound
        return rate;
    rate.fps_ = fps;
    rate.num_ = num;
    rate.den_ = den;
    return rate;
}

uint32_t CFrameRate::FrameDurationMs() const
{
    if (!IsSet())
        return 0;
    return static_cast<uint32_t>((1000 * den_ + num_ / 2) / num_);
}

int64_t CFrameRate::grid_rate() const
{
    return IsSet() ? static_cast<int64_t>(std::trunc(1001.0 * fps_ + 0.5)) : 0;
}

int32_t CFrameRate::grid_frame_duration() const
{
    return IsSet() ? static_cast<int32_t>(std::trunc(1000.0 / fps_)) : 1;
}

} // namespace Zentro
