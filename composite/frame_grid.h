// CFrameGrid: puts the sequential composite source's video frames on a constant-rate grid at
// the timeline's frame rate. A frame ahead of the grid covers the slots up to its time (it is
// shown repeatedly); a frame a whole slot or more behind the grid is dropped.
#pragma once

#include <cstdint>

#include "utils/frame_rate.h"
#include "zentro/interfaces.h"

namespace Zentro
{

class CFrameGrid
{
public:
    // No rate: no grid; frames keep their times and frame_duration() is 1.
    explicit CFrameGrid(const CFrameRate& rate);

    // The frame placed on the grid (time, duration and repeat count set), or null when it is
    // dropped: it has no picture, or it lies a whole grid step or more behind the grid.
    IRawVideoFrame* Snap(IRawVideoFrame* frame);

    // The next grid slot becomes the one at ms.
    void SeekTo(uint32_t ms);

    // The current item's share of the timeline ends at ms (exclusive): its frames take no
    // grid slot that starts at or after it, so a picture whose time straddles the end of the
    // share leaves the next share's first slot to the next item. -1: no end.
    void SetShareEnd(int64_t ms);
    // Grid slots of the current share that no frame has taken yet (0 without a grid or a
    // share end).
    int64_t SlotsLeftInShare() const;
    // Places frame on every slot left in the share: the share's last picture held to its end.
    IRawVideoFrame* Hold(IRawVideoFrame* frame);
    // Places frame, the picture on screen until the next one's time ms, on the slots of the
    // share from the next one that begin before ms, at least one when at_least_one is set;
    // null when there is none (the next picture is already on screen at the next slot).
    IRawVideoFrame* PlaceUntil(IRawVideoFrame* frame, int32_t ms, bool at_least_one);
    // The first slot that begins at or after ms (exact: n x unit >= ms x rate).
    int64_t FirstSlotAtOrAfter(int64_t ms) const;
    bool active() const { return grid_rate_ > 0 && grid_unit_ > 0; }
    // The time given to slot n: trunc(n x 1000 / fps) ms (n without a grid).
    uint32_t SlotTime(uint64_t n) const;

    int32_t frame_duration() const { return frame_duration_; }
    uint64_t frame_counter() const { return frame_counter_; }

private:
    // Puts frame on count slots from the next one.
    IRawVideoFrame* Place(IRawVideoFrame* frame, int64_t count);

    CFrameRate rate_;
    int32_t frame_duration_ = 1;
    int64_t grid_unit_ = 0; // 1001000 when there is a frame rate
    int64_t grid_rate_ = 0; // round(1001 x fps)
    uint64_t frame_counter_ = 0;
    int64_t share_end_ = -1;
};

} // namespace Zentro
