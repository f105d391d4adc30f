// CFrameGrid: puts the sequential composite source's video frames on a constant-rate grid at
// the timeline's frame rate. A frame ahead of the grid covers the slots up to its time (it is
// shown repeatedly); a frame a whole slot or more behind the grid is dropped.
#pragma once

#include <cstdint>

#include "zentro/interfaces.h"

namespace Zentro
{

class CFrameGrid
{
public:
    // fps 0.0: no grid; frames keep their times and frame_duration() is 1.
    explicit CFrameGrid(double fps);

    // The frame placed on the grid (time, duration and repeat count set), or null when it is
    // dropped: it has no picture, or it lies a whole grid step or more behind the grid.
    IRawVideoFrame* Snap(IRawVideoFrame* frame);

    // The next grid slot becomes the one that holds ms; returns the time that slot starts at
    // (ms itself without a frame rate).
    uint32_t SeekTo(uint32_t ms);

    int32_t frame_duration() const { return frame_duration_; }
    uint64_t frame_counter() const { return frame_counter_; }

private:
    double fps_;
    int32_t frame_duration_ = 1;
    int64_t grid_unit_ = 0; // 1001000 when there is a frame rate
    int64_t grid_rate_ = 0; // round(1001 x fps)
    uint64_t frame_counter_ = 0;
};

} // namespace Zentro
