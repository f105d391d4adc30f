// CFrameRate: one frame rate, as the timeline's fps or a source's (numerator, denominator)
// pair, checked where it enters. An unusable rate (zero, negative, not finite, above the
// largest rate a timeline may ask for) is no rate at all: no frame grid, no frame duration.
#pragma once

#include <cstdint>

namespace Zentro
{

class CFrameRate
{
public:
    // Below the minimum a frame would last longer than any time the player counts in (and the
    // rate's numerator over 1001 would round to nothing).
    static constexpr double kMinFps = 0.001;
    static constexpr double kMaxFps = 160.0;

    CFrameRate() = default;
    // A timeline's fps may be 0 (no rate) or kMinFps to kMaxFps; anything else (negative, not
    // finite, tiny, larger) is not a frame rate a timeline can hold. Written so that a
    // not-a-number fails too: every comparison with it is false.
    static bool IsValidFps(double fps) { return fps == 0.0 || (fps >= kMinFps && fps <= kMaxFps); }
    // Frames per second as a timeline gives them; outside (0, kMaxFps] gives no rate.
    static CFrameRate FromFps(double fps);
    // A source's rate packed as the boundary records do (denominator low, numerator high).
    static CFrameRate FromPacked(uint64_t packed);

    bool IsSet() const { return fps_ > 0.0; }
    double fps() const { return fps_; }

    // The duration of one frame in whole ms, to the nearest, as a host times decoded frames
    // of a constant-rate stream (25 fps: 40, 29.97 fps: 33, 23.976 fps: 42); 0 without a rate.
    uint32_t FrameDurationMs() const;

    // The frame grid: slot n lies at n x grid_unit() / grid_rate() ms; both 0 without a rate.
    // grid_rate() over 1001 is also the rate the movie description reports.
    int64_t grid_unit() const { return IsSet() ? 1001000 : 0; }
    int64_t grid_rate() const;
    // The grid's frame duration, trunc(1000 / fps); 1 without a rate.
    int32_t grid_frame_duration() const;

private:
    double fps_ = 0.0;
    uint64_t num_ = 0;
    uint64_t den_ = 0;
};

} // namespace Zentro
