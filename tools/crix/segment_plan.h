// Segments of a render for many machines: the timeline cut into count ranges [from, to) on frame
// slots (each segment begins with the slot that starts at its from), not where a part would
// not get the whole render's samples when the timeline leaves room, spread so that they cost about
// the same to render. The cost counts what a worker decodes, not only the length: every item a
// segment plays costs its share plus the pictures decoded before its first one (from the key frame
// at or before it; a frame-accurate item also searches the 3 s before its trim), and a fixed price
// for opening it. The plan is a function of the project and the count only, so every worker
// computes the same one; its id names the project file's bytes and the cuts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/crix/host_session.h"

namespace Crix
{

// One item as the cost model sees it.
struct PlanItem
{
    int64_t start_ms = 0;        // on the timeline
    int64_t length_ms = 0;       // its share
    int64_t source_start_ms = 0; // the source time at start_ms
    bool accurate = false;       // frame-accurate: searches before its trim start
    int64_t fade_in_ms = 0;      // its audio fades, from its start and to its end
    int64_t fade_out_ms = 0;
    bool sound_joins_inside = true; // a part starting inside it gets the whole render's samples
    // Ms of pictures decoded before the picture at a source time; null: none.
    const class KeyFrameIndex* keys = nullptr;
};

class SegmentCosts
{
public:
    // The price of opening an item, in ms of decoding.
    static constexpr int64_t kOpenCostMs = 40;
    // How far before its trim start a frame-accurate item searches for its first picture.
    static constexpr int64_t kAccurateSearchMs = 3000;
    // How far past a fade-in's window a cut keeps away from it.
    static constexpr int64_t kFadeRoomMs = 100;

    // items in timeline order, not overlapping.
    SegmentCosts(std::vector<PlanItem> items, bool video);
    // The cost of rendering [from_ms, to_ms) in ms of decoding (a lookup, not a walk over the
    // items: the plan asks for many).
    int64_t Cost(int64_t from_ms, int64_t to_ms) const;
    // Where the items begin on the timeline.
    std::vector<int64_t> Boundaries() const;
    // Whether a part starting at ms would not hold the whole render's samples: inside an item
    // whose sound does not join inside (frame times its container rounds),
    // inside an item that fades out, or inside an item's fade-in (a part would ramp a few gain
    // steps off the whole render's).
    bool SpoilsSound(int64_t ms) const;

private:
    // What item i costs from the timeline time begin (inside it) to end: its share of the
    // range, its opening and the pictures decoded before the first.
    int64_t Part(size_t i, int64_t begin, int64_t end) const;

    std::vector<PlanItem> items_;
    bool video_;
    std::vector<int64_t> ends_;  // items_[i].start_ms + length_ms
    std::vector<int64_t> whole_; // prefix sums of every item's whole cost: whole_[i] for items < i
};

struct PlanSegment
{
    int index = 0; // 1 to count
    int64_t from_ms = 0;
    int64_t to_ms = 0;
    int64_t first_slot = 0; // the slots [first_slot, end_slot); 0 and 0 without video
    int64_t end_slot = 0;
    int64_t cost_ms = 0;
};

struct SegmentPlan
{
    std::string id; // 16 hex digits
    std::string project;
    int64_t duration_ms = 0;
    uint32_t rate_num = 0; // 0: no video
    uint32_t rate_den = 0;
    int64_t cost_ms = 0; // of the whole timeline in one piece
    std::vector<PlanSegment> segments;
};

// count cut points' worth of segments of [0, duration_ms): cuts on slot starts (rounded down
// to the ms, which keeps the slot in the later segment) with video, on any ms without. Throws
// UsageError when the timeline holds fewer slots (or ms) than count.
std::vector<PlanSegment> BalanceSegments(const SegmentCosts& costs, int64_t duration_ms,
                                         uint32_t rate_num, uint32_t rate_den, size_t count);

// The plan of count segments for the project at path, read through session. Throws
// CommandError when the project does not read or nothing of it plays.
SegmentPlan PlanSegments(HostSession& session, const std::string& path, size_t count);

// How many segments of at most length_ms the timeline of path needs.
size_t SegmentsForLength(HostSession& session, const std::string& path, int64_t length_ms);

} // namespace Crix
