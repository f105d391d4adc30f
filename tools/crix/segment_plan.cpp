#include "tools/crix/segment_plan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <map>
#include <queue>
#include <sstream>

#include "host/services/source_description.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/item_examiner.h"
#include "tools/crix/keyframe_index.h"
#include "tools/crix/project.h"
#include "tools/crix/render_range.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace Crix
{

namespace
{

// Where candidate cut k lies: with video, where slot k's segment begins: at the start of an
// item that begins inside the slot before (so that the part plays the item from its first
// sample), else at slot k's start rounded down to the ms (which keeps slot k in the later
// segment); without video, at ms k.
struct CutGrid
{
    uint32_t rate_num = 0;
    uint32_t rate_den = 0;
    int64_t count = 0;                      // candidates 0 .. count (count is the end)
    std::map<int64_t, int64_t> item_starts; // slot -> the item start whose segment it begins

    int64_t Ms(int64_t k, int64_t duration_ms) const
    {
        if (k >= count)
            return duration_ms;
        if (!rate_num)
            return k;
        const auto found = item_starts.find(k);
        return found != item_starts.end() ? found->second : SlotStartMs(k, rate_num, rate_den);
    }
};

bool IsProjectSource(const std::string& path)
{
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".crix") == 0;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The first 16 hex digits of the SHA-256 of text.
std::string ShortSha256(const std::string& text)
{
    struct AVSHA* sha = av_sha_alloc();
    if (!sha)
        throw CommandError(Zentro::kErrNoMemory, "av_sha_alloc: out of memory");
    av_sha_init(sha, 256);
    av_sha_update(sha, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint8_t digest[32];
    av_sha_final(sha, digest);
    av_free(sha);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 8; ++i)
    {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

struct PlanInput
{
    MovieFormat movie;
    std::vector<PlanItem> items;
};

// The project's items and format; the key frame indexes live in indexes.
PlanInput ReadPlanInput(HostSession& session, const std::string& path, KeyFrameIndexes& indexes)
{
    QuietHost quiet;
    Project project(session, path);
    PlanInput input;
    input.movie = project.Format();
    ItemExaminer examiner(session, project);
    for (const ItemReport& item : examiner.Inspect())
    {
        if (item.missing || item.play_duration == 0)
            continue;
        PlanItem plan;
        plan.start_ms = item.timeline_start;
        plan.length_ms = item.play_duration;
        plan.source_start_ms = item.trim_start;
        plan.accurate = item.trim_start_feture != 0 || item.trim_end_feture != 0;
        const std::string file = HostServices::CSourceDescription(item.opened_source).Path();
        // A nested project is taken as it plays: its own items are not looked into.
        if (input.movie.has_audio)
        {
            plan.fade_in_ms = std::max(0, item.fade_in);
            plan.fade_out_ms = std::max(0, item.fade_out);
            // The sound comes from the item's replacement audio, or the timeline's, or its own.
            std::string sound = item.replace_audio_source;
            if (sound.empty())
                sound = examiner.TimelineReplaceAudio();
            const std::string sound_file =
                sound.empty() ? file
                              : HostServices::CSourceDescription(examiner.Opened(sound)).Path();
            if (!IsProjectSource(sound_file))
                plan.sound_joins_inside = indexes.For(sound_file).SoundJoinsInside();
        }
        if (input.movie.has_video && !IsProjectSource(file))
            plan.keys = &indexes.For(file);
        input.items.push_back(plan);
    }
    if (input.movie.DurationMs() == 0)
        throw CommandError(Zentro::kErrEndOfTimeline,
                           "nothing to plan: the timeline of " + path + " is empty (0 ms)");
    return input;
}

} // namespace

SegmentCosts::SegmentCosts(std::vector<PlanItem> items, bool video)
    : items_(std::move(items)), video_(video)
{
    whole_.push_back(0);
    for (size_t i = 0; i < items_.size(); ++i)
    {
        ends_.push_back(items_[i].start_ms + items_[i].length_ms);
        whole_.push_back(whole_.back() + Part(i, items_[i].start_ms, ends_[i]));
    }
}

int64_t SegmentCosts::Part(size_t i, int64_t begin, int64_t end) const
{
    const PlanItem& item = items_[i];
    int64_t cost = end - begin + kOpenCostMs;
    if (!video_ || !item.keys)
        return cost;
    const int64_t source = item.source_start_ms + (begin - item.start_ms);
    if (item.accurate && begin == item.start_ms)
    {
        const int64_t search = std::min(source, kAccurateSearchMs);
        return cost + search + item.keys->PrerollMs(source - search);
    }
    return cost + item.keys->PrerollMs(source);
}

int64_t SegmentCosts::Cost(int64_t from_ms, int64_t to_ms) const
{
    // The first item ending after from and the last starting before to.
    const size_t first =
        static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), from_ms) - ends_.begin());
    auto starts_before = [](const PlanItem& item, int64_t at) { return item.start_ms < at; };
    size_t last =
        static_cast<size_t>(std::lower_bound(items_.begin() + static_cast<std::ptrdiff_t>(first),
                                             items_.end(), to_ms, starts_before) -
                            items_.begin());
    if (last == first)
        return 0;
    --last;
    const int64_t begin = std::max(from_ms, items_[first].start_ms);
    if (first == last)
        return begin < std::min(to_ms, ends_[first])
                   ? Part(first, begin, std::min(to_ms, ends_[first]))
                   : 0;
    return Part(first, begin, ends_[first]) + (whole_[last] - whole_[first + 1]) +
           Part(last, items_[last].start_ms, std::min(to_ms, ends_[last]));
}

bool SegmentCosts::SpoilsSound(int64_t ms) const
{
    const size_t i =
        static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), ms) - ends_.begin());
    if (i >= items_.size() || ms <= items_[i].start_ms)
        return false;
    // A ramp runs in 5 ms blocks from the start of the first frame in its window, and a part
    // that starts inside an item may get the item's sound in frames cut elsewhere than the
    // whole render's: its fade-out would step at other times. A fade-in is over once its
    // window (and a frame or two) has passed.
    const PlanItem& item = items_[i];
    return !item.sound_joins_inside || item.fade_out_ms > 0 ||
           (item.fade_in_ms > 0 && ms < item.start_ms + item.fade_in_ms + kFadeRoomMs);
}

std::vector<int64_t> SegmentCosts::Boundaries() const
{
    std::vector<int64_t> starts;
    for (const PlanItem& item : items_)
        starts.push_back(item.start_ms);
    return starts;
}

namespace
{

// Cut candidates [start, end] of a grid as segments: start and end are candidate indices.
struct Piece
{
    int64_t start = 0;
    int64_t end = 0;
};

class Balancer
{
public:
    // How many cuts next to item starts a piece may end at instead of its furthest end.
    static constexpr int kCutsTried = 4;

    // boundaries: the timeline times where items begin.
    Balancer(const SegmentCosts& costs, const CutGrid& grid, int64_t duration_ms,
             const std::vector<int64_t>& boundaries)
        : costs_(costs), grid_(grid), duration_ms_(duration_ms)
    {
        // A cut at an item's start pays no pre-roll but the item's own.
        for (int64_t ms : boundaries)
        {
            const int64_t cut =
                grid.rate_num ? SlotAtOrAfter(ms, grid.rate_num, grid.rate_den) : ms;
            if (cut > 0 && cut < grid.count)
                cuts_.push_back(cut);
        }
        std::sort(cuts_.begin(), cuts_.end());
        cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    }

    int64_t Cost(int64_t start, int64_t end) const
    {
        return costs_.Cost(grid_.Ms(start, duration_ms_), grid_.Ms(end, duration_ms_));
    }

    // The last cut at or before cut and after start outside the audio fades; cut itself when
    // there is none.
    int64_t OutsideFades(int64_t start, int64_t cut) const
    {
        for (int64_t earlier = cut; earlier > start; --earlier)
            if (earlier >= grid_.count || !costs_.SpoilsSound(grid_.Ms(earlier, duration_ms_)))
                return earlier;
        return cut;
    }

    // The furthest end of a piece from start that costs at most limit; start when none does.
    // With a fixed start (a fixed pre-roll) the cost grows with the end: found by bisection.
    int64_t Furthest(int64_t start, int64_t limit) const
    {
        if (Cost(start, grid_.count) <= limit)
            return grid_.count;
        if (Cost(start, start + 1) > limit)
            return start;
        int64_t low = start + 1;
        int64_t high = grid_.count - 1;
        while (low < high)
        {
            const int64_t middle = low + (high - low + 1) / 2;
            if (Cost(start, middle) <= limit)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }

    // count pieces or fewer of at most limit each that cover the timeline, each as long as it
    // can be, or ending at the last item start before that when the next piece, starting
    // there, gets as far; empty when count pieces do not cover it.
    std::vector<Piece> Greedy(int64_t limit, size_t count) const
    {
        std::vector<Piece> pieces;
        int64_t start = 0;
        while (pieces.size() < count)
        {
            int64_t end = Furthest(start, limit);
            if (end == start)
                return {};
            end = OutsideFades(start, end);
            if (end < grid_.count)
            {
                // The last few cuts next to item starts: the one from which the next piece
                // gets furthest, when that is as far as from the end itself.
                int64_t reach = Furthest(end, limit);
                const int64_t furthest = end;
                auto boundary = std::upper_bound(cuts_.begin(), cuts_.end(), furthest);
                for (int tried = 0; tried < kCutsTried && boundary != cuts_.begin(); ++tried)
                {
                    --boundary;
                    if (*boundary <= start)
                        break;
                    if (*boundary == furthest ||
                        costs_.SpoilsSound(grid_.Ms(*boundary, duration_ms_)))
                        continue;
                    const int64_t from_boundary = Furthest(*boundary, limit);
                    if (from_boundary > reach || (from_boundary == reach && end == furthest))
                    {
                        reach = from_boundary;
                        end = *boundary;
                    }
                }
            }
            pieces.push_back({start, end});
            if (end == grid_.count)
                return pieces;
            start = end;
        }
        return {};
    }

    // Splits piece in two where the costlier half costs least.
    std::pair<Piece, Piece> Split(const Piece& piece) const
    {
        int64_t low = piece.start + 1;
        int64_t high = piece.end - 1;
        // The first cut whose front costs at least its back; it or the one before is best.
        while (low < high)
        {
            const int64_t middle = low + (high - low) / 2;
            if (Cost(piece.start, middle) >= Cost(middle, piece.end))
                high = middle;
            else
                low = middle + 1;
        }
        auto worst = [&](int64_t cut)
        { return std::max(Cost(piece.start, cut), Cost(cut, piece.end)); };
        int64_t cut = low;
        if (cut - 1 > piece.start && worst(cut - 1) < worst(cut))
            cut = cut - 1;
        cut = OutsideFades(piece.start, cut);
        return {{piece.start, cut}, {cut, piece.end}};
    }

private:
    const SegmentCosts& costs_;
    const CutGrid& grid_;
    int64_t duration_ms_;
    std::vector<int64_t> cuts_; // the candidates at item starts, ascending
};

} // namespace

std::vector<PlanSegment> BalanceSegments(const SegmentCosts& costs, int64_t duration_ms,
                                         uint32_t rate_num, uint32_t rate_den, size_t count)
{
    CutGrid grid;
    grid.rate_num = rate_num;
    grid.rate_den = rate_den;
    grid.count = rate_num ? SlotAtOrAfter(duration_ms, rate_num, rate_den) : duration_ms;
    if (rate_num)
        for (int64_t start : costs.Boundaries())
            if (start > 0)
                grid.item_starts[SlotAtOrAfter(start, rate_num, rate_den)] = start;
    if (count == 0 || static_cast<int64_t>(count) > grid.count)
        throw UsageError("the timeline holds " + std::to_string(grid.count) +
                         (rate_num ? " frame slots" : " ms") + ": at most that many segments");

    // The least cost limit under which count pieces cover the timeline (the farm's wall time
    // is its costliest segment's), then pieces split where fewer than count did.
    const Balancer balancer(costs, grid, duration_ms, costs.Boundaries());
    int64_t low = 0;
    int64_t high = balancer.Cost(0, grid.count) * 2 + 1;
    while (low < high)
    {
        const int64_t middle = low + (high - low) / 2;
        if (balancer.Greedy(middle, count).empty())
            low = middle + 1;
        else
            high = middle;
    }
    std::vector<Piece> pieces = balancer.Greedy(low, count);
    // Fewer pieces than count: split the piece whose split lowers its cost the most, again and
    // again (the gains of the pieces not split stay as they were).
    struct Candidate
    {
        bool clean = false; // its split leaves the fades as they are
        int64_t gain = 0;
        Piece piece;
        bool operator<(const Candidate& other) const
        {
            if (clean != other.clean)
                return !clean;
            return gain != other.gain ? gain < other.gain : piece.start > other.piece.start;
        }
    };
    auto candidate = [&](const Piece& piece)
    {
        Candidate c;
        c.piece = piece;
        c.gain = std::numeric_limits<int64_t>::min(); // a piece of one slot cannot be split
        if (piece.end - piece.start >= 2)
        {
            const std::pair<Piece, Piece> halves = balancer.Split(piece);
            c.clean = !costs.SpoilsSound(grid.Ms(halves.first.end, duration_ms));
            c.gain = balancer.Cost(piece.start, piece.end) -
                     std::max(balancer.Cost(halves.first.start, halves.first.end),
                              balancer.Cost(halves.second.start, halves.second.end));
        }
        return c;
    };
    std::priority_queue<Candidate> queue;
    for (const Piece& piece : pieces)
        queue.push(candidate(piece));
    while (queue.size() < count)
    {
        const Candidate best = queue.top();
        queue.pop();
        const std::pair<Piece, Piece> halves = balancer.Split(best.piece);
        queue.push(candidate(halves.first));
        queue.push(candidate(halves.second));
    }
    pieces.clear();
    for (; !queue.empty(); queue.pop())
        pieces.push_back(queue.top().piece);
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });

    std::vector<PlanSegment> segments;
    for (const Piece& piece : pieces)
    {
        PlanSegment segment;
        segment.index = static_cast<int>(segments.size() + 1);
        segment.from_ms = grid.Ms(piece.start, duration_ms);
        segment.to_ms = grid.Ms(piece.end, duration_ms);
        if (rate_num)
        {
            segment.first_slot = piece.start;
            segment.end_slot = piece.end;
        }
        segment.cost_ms = costs.Cost(segment.from_ms, segment.to_ms);
        segments.push_back(segment);
    }
    return segments;
}

SegmentPlan PlanSegments(HostSession& session, const std::string& path, size_t count)
{
    KeyFrameIndexes indexes;
    const PlanInput input = ReadPlanInput(session, path, indexes);
    SegmentPlan plan;
    plan.project = path;
    plan.duration_ms = input.movie.DurationMs();
    if (input.movie.has_video)
    {
        plan.rate_num = input.movie.rate_num;
        plan.rate_den = input.movie.rate_den;
    }
    const SegmentCosts costs(input.items, input.movie.has_video);
    plan.cost_ms = costs.Cost(0, plan.duration_ms);
    plan.segments = BalanceSegments(costs, plan.duration_ms, plan.rate_num, plan.rate_den, count);

    std::string identity = "crix segment plan 1\n" + FileBytes(path) + "\n";
    for (const PlanSegment& segment : plan.segments)
        identity += std::to_string(segment.from_ms) + ".." + std::to_string(segment.to_ms) + "\n";
    plan.id = ShortSha256(identity);
    return plan;
}

size_t SegmentsForLength(HostSession& session, const std::string& path, int64_t length_ms)
{
    if (length_ms <= 0)
        throw UsageError("--segment-length: must be longer than 0 ms");
    QuietHost quiet;
    Project project(session, path);
    const int64_t duration = project.Format().DurationMs();
    const int64_t count = std::max<int64_t>(1, (duration + length_ms - 1) / length_ms);
    if (count > 10000)
        throw UsageError("--segment-length: " + std::to_string(count) + " segments; at most 10000");
    return static_cast<size_t>(count);
}

} // namespace Crix
