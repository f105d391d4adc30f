/*
 * Keeps a separate count of grid frames delivered for each stream, stamps an accepted frame with
 * the time of its stream's count, then advances that count by the repeats given.
 */
#include "composite/stream_grid.h"

#include <cmath>

namespace Zentro
{

CStreamGrid::CStreamGrid(const CFrameRate& rate)
    : fps_(rate.fps()), frame_duration_(rate.grid_frame_duration())
{
}

void CStreamGrid::AddStreams(uint32_t count)
{
    counters_.insert(counters_.end(), count, 0);
}

IRawVideoFrame* CStreamGrid::Snap(uint32_t stream, IRawVideoFrame* frame)
{
    if (!frame->GetPlaneData(0))
        return nullptr;
    if (frame_duration_ == 1)
        return frame;
    if (stream >= counters_.size())
        counters_.resize(static_cast<size_t>(stream) + 1, 0);
    int64_t& counter = counters_[stream];

    // How many grid steps the frame's end lies ahead of the frames delivered so far.
    const double end_ms =
        static_cast<double>(frame->GetTime()) + static_cast<double>(frame->GetFrameDuration());
    // Measured from the frame's end, so a punctual frame has a lag of 1, not 0. At 25 fps with the
    // counter at 10, a 40 ms frame at 560 ms ends at step 15: lag 5, so it is repeated 5 times.
    const double lag = end_ms / 1000.0 * fps_ - static_cast<double>(counter);
    if (lag < -2.1)
        return nullptr;
    int64_t count = 1;
    if (lag > 2.1)
    {
        // Rounds to the nearest step, halves upward.
        const double whole = std::trunc(lag);
        count = static_cast<int64_t>(whole) + (lag - whole >= 0.5 ? 1 : 0);
    }
    frame->SetTime(static_cast<int32_t>(std::trunc(static_cast<double>(counter) * 1000.0 / fps_)));
    frame->SetDuration(static_cast<uint32_t>(frame_duration_));
    counter += count;
    frame->SetRepeat(static_cast<uint32_t>(count), static_cast<uint32_t>(frame_duration_));
    return frame;
}

} // namespace Zentro
