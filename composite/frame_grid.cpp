/*
 * Gives each video frame a run of consecutive slots on a constant-rate grid by writing time,
 * duration and repeat count into the frame and advancing one counter of slots taken. Snap, Hold
 * and PlaceUntil each work out a slot count, bounded by the share's end when one is set, and Place
 * does the stamping. Only Place and SeekTo move the counter, so frames must arrive in the order
 * they are shown.
 */
#include "composite/frame_grid.h"

#include <algorithm>
#include <cmath>

namespace Zentro
{

CFrameGrid::CFrameGrid(const CFrameRate& rate)
    : rate_(rate), frame_duration_(rate.grid_frame_duration()), grid_unit_(rate.grid_unit()),
      grid_rate_(rate.grid_rate())
{
}

void CFrameGrid::SeekTo(uint32_t ms)
{
    frame_counter_ =
        static_cast<uint64_t>(std::trunc(static_cast<double>(ms) * rate_.fps() / 1000.0));
}

void CFrameGrid::SetShareEnd(int64_t ms)
{
    share_end_ = ms;
}

IRawVideoFrame* CFrameGrid::Snap(IRawVideoFrame* frame)
{
    if (!frame->GetPlaneData(0))
        return nullptr;
    if (grid_rate_ <= 0 || grid_unit_ <= 0)
        return frame;

    // Slot n lies at n x 1001000 / gridRate ms; comparing t x gridRate with n x gridUnit keeps
    // the arithmetic exact.
    const int64_t a = static_cast<int64_t>(frame->GetTime()) * grid_rate_;
    // At 25 fps gridRate is 25025, so slots are 40 ms apart. With the counter at 3 (120 ms), a
    // frame at 200 ms gives a - b = 2002000, hence 1 + 2 = 3 slots: 3, 4 and 5.
    const int64_t b = static_cast<int64_t>(frame_counter_) * grid_unit_;
    int64_t count;
    if (a > b)
        count = 1 + (a - b) / grid_unit_;
    else if (a == b)
        count = 1;
    else
        count = b - a < grid_unit_ ? 1 : 0;
    if (share_end_ >= 0)
        count = std::min(count, SlotsLeftInShare());
    if (count < 1)
        return nullptr;
    return Place(frame, count);
}

uint32_t CFrameGrid::SlotTime(uint64_t n) const
{
    if (!active())
        return static_cast<uint32_t>(n);
    return static_cast<uint32_t>(std::trunc(static_cast<double>(n) * 1000.0 / rate_.fps()));
}

int64_t CFrameGrid::FirstSlotAtOrAfter(int64_t ms) const
{
    if (!active())
        return ms;
    // Rounds up: at 25 fps, 130 ms is slot 3.25 and gives 4.
    return ms <= 0 ? 0 : (ms * grid_rate_ + grid_unit_ - 1) / grid_unit_;
}

int64_t CFrameGrid::SlotsLeftInShare() const
{
    if (!active() || share_end_ < 0)
        return 0;
    // Slots of the share: those that start before its end (n x unit < end x rate).
    return std::max<int64_t>(0,
                             FirstSlotAtOrAfter(share_end_) - static_cast<int64_t>(frame_counter_));
}

IRawVideoFrame* CFrameGrid::Hold(IRawVideoFrame* frame)
{
    const int64_t left = SlotsLeftInShare();
    return left > 0 ? Place(frame, left) : nullptr;
}

IRawVideoFrame* CFrameGrid::PlaceUntil(IRawVideoFrame* frame, int32_t ms, bool at_least_one)
{
    if (!active())
        return nullptr;
    int64_t count = FirstSlotAtOrAfter(ms) - static_cast<int64_t>(frame_counter_);
    if (at_least_one)
        count = std::max<int64_t>(count, 1);
    // The cap comes after the minimum of one, so a used-up share still yields null.
    if (share_end_ >= 0)
        count = std::min(count, SlotsLeftInShare());
    return count > 0 ? Place(frame, count) : nullptr;
}

IRawVideoFrame* CFrameGrid::Place(IRawVideoFrame* frame, int64_t count)
{
    // The time must be taken before the counter moves past these slots.
    frame->SetTime(static_cast<int32_t>(SlotTime(frame_counter_)));
    frame->SetDuration(static_cast<uint32_t>(frame_duration_));
    frame->SetRepeat(static_cast<uint32_t>(count), static_cast<uint32_t>(frame_duration_));
    frame_counter_ += static_cast<uint64_t>(count);
    return frame;
}

} // namespace Zentro
