// CStreamGrid: the extended composite source's frame grids, one counter of delivered grid
// frames per stream index. A frame more than 2.1 grid steps early is dropped; one more than
// 2.1 steps late covers the slots it skipped (it is shown repeatedly).
#pragma once

#include <cstdint>
#include <vector>

#include "utils/frame_rate.h"
#include "zentro/interfaces.h"

namespace Zentro
{

class CStreamGrid
{
public:
    // No rate: no grid; frames pass unchanged and frame_duration() is 1.
    explicit CStreamGrid(const CFrameRate& rate);

    // Appends count counters of 0 (one per stream of a newly opened clip).
    void AddStreams(uint32_t count);

    // The frame placed on stream's grid, or null when it is dropped (no picture, or too
    // early). A stream index beyond the counters gets a counter of its own, starting at 0.
    IRawVideoFrame* Snap(uint32_t stream, IRawVideoFrame* frame);

    int32_t frame_duration() const { return frame_duration_; }
    size_t stream_count() const { return counters_.size(); }
    int64_t counter(size_t stream) const
    {
        return stream < counters_.size() ? counters_[stream] : 0;
    }

private:
    double fps_;
    int32_t frame_duration_ = 1;
    std::vector<int64_t> counters_;
};

} // namespace Zentro
