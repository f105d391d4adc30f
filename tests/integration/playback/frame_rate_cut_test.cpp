// Cuts between clips of different frame rates on timelines of several rates: every grid slot
// of an item's share shows that item's own picture, no item gains or loses a slot, and every
// item's first picture takes the first slot of its share.
#include <algorithm>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{
namespace
{

using TestMedia::ClipInfo;

struct PlannedItem
{
    const ClipInfo* clip;
    int32_t trim_start;
    int32_t trim_end;
    int64_t start; // timeline ms
    int64_t end;
};

// A sequence of source indices in which every ordered pair of distinct sources follows each
// other once (an Euler circuit of the complete directed graph).
std::vector<size_t> EveryOrder(size_t sources)
{
    std::vector<std::vector<size_t>> next(sources);
    for (size_t a = 0; a < sources; ++a)
    {
        for (size_t b = 0; b < sources; ++b)
        {
            if (a != b)
                next[a].push_back(b);
        }
    }
    std::vector<size_t> stack{0};
    std::vector<size_t> circuit;
    while (!stack.empty())
    {
        const size_t at = stack.back();
        if (next[at].empty())
        {
            circuit.push_back(at);
            stack.pop_back();
        }
        else
        {
            stack.push_back(next[at].back());
            next[at].pop_back();
        }
    }
    std::reverse(circuit.begin(), circuit.end());
    return circuit;
}

// Time trims that start and end between two source frames.
std::vector<PlannedItem> Plan(const std::vector<const ClipInfo*>& sources)
{
    std::vector<PlannedItem> items;
    int64_t at = 0;
    const std::vector<size_t> order = EveryOrder(sources.size());
    for (size_t k = 0; k < order.size(); ++k)
    {
        const ClipInfo* clip = sources[order[k]];
        PlannedItem item;
        item.clip = clip;
        item.trim_start = TestMedia::FrameTimeMs(*clip, 3 + static_cast<uint32_t>(k % 17)) + 7;
        item.trim_end = item.trim_start + 260 + static_cast<int32_t>(k % 5) * 13;
        item.start = at;
        item.end = at + (item.trim_end - item.trim_start);
        at = item.end;
        items.push_back(item);
    }
    return items;
}

struct SourceFrame
{
    int64_t time; // timeline ms
    int32_t number;
};

// The pictures of an item as the timeline times them: source frames in [trim_start, trim_end)
// moved so that the trim start lands on the item's start.
std::vector<SourceFrame> FramesOf(const PlannedItem& item)
{
    std::vector<SourceFrame> frames;
    for (uint32_t n = 0; n < item.clip->programs[0].frames; ++n)
    {
        const int32_t t = TestMedia::FrameTimeMs(*item.clip, n);
        if (t >= item.trim_start && t < item.trim_end)
            frames.push_back({item.start + t - item.trim_start, static_cast<int32_t>(n)});
    }
    return frames;
}

struct GridCase
{
    const char* name;
    const char* fps;
    int64_t grid_rate; // slot n starts at n x 1001000 / grid_rate ms
};

// Plays the planned items on a timeline of the grid's rate and checks every slot.
void PlayAndCheckEverySlot(const std::vector<PlannedItem>& plan, const GridCase& grid)
{
    constexpr int64_t kUnit = 1001000;
    std::string items;
    for (const PlannedItem& item : plan)
    {
        items += Item(std::string("source=\"@MEDIA@/") + item.clip->file + "\" trim_start=\"" +
                      std::to_string(item.trim_start) + "\" trim_end=\"" +
                      std::to_string(item.trim_end) + "\"");
    }
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(Project(std::string("mode=\"0\" width=\"320\" height=\"240\" fps=\"") +
                                        grid.fps +
                                        "\" pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" "
                                        "sampleformat=\"3\" littlendian=\"1\"",
                                    items)))
        << IntegrationSupport::ErrorMessage();
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    const int64_t duration = plan.back().end;
    EXPECT_EQ(static_cast<int64_t>(source->GetDuration()), duration);

    const std::vector<Played> frames = PlayAll(source.get());
    const std::vector<int32_t> slots = SlotNumbers(frames);
    // Every slot of an item's share shows the item's picture on screen when the slot begins
    // (the latest one whose time is at or before it); the share's first slot, and any slot
    // before the item's first picture, shows the first picture.
    std::ostringstream misplaced;
    size_t wrong = 0;
    size_t m = 0;
    for (const PlannedItem& item : plan)
    {
        const std::vector<SourceFrame> own = FramesOf(item);
        ASSERT_FALSE(own.empty()) << item.clip->file;
        size_t end_slot = m;
        while (static_cast<int64_t>(end_slot) * kUnit < item.end * grid.grid_rate)
            ++end_slot;
        std::vector<int32_t> expected;
        for (size_t n = m; n < end_slot; ++n)
        {
            int32_t on_screen = own.front().number;
            for (const SourceFrame& f : own)
                if (n > m && f.time * grid.grid_rate <= static_cast<int64_t>(n) * kUnit)
                    on_screen = f.number;
            expected.push_back(on_screen);
        }
        ASSERT_FALSE(expected.empty()) << item.clip->file;
        for (size_t i = 0; i < expected.size(); ++i, ++m)
        {
            const int32_t shown = m < slots.size() ? slots[m] : -2;
            if (shown != expected[i] && wrong++ < 8)
                misplaced << " slot " << m << " (" << item.clip->file << " from " << item.trim_start
                          << ", slot " << i << " of its share): shows " << shown << ", expected "
                          << expected[i] << ";";
        }
    }
    EXPECT_EQ(slots.size(), m) << "slots of a " << duration << " ms timeline";
    EXPECT_EQ(wrong, 0u) << misplaced.str();
    EXPECT_NEAR(AudioMs(frames), static_cast<double>(duration), 1.0);
}

class FrameRateCut : public ::testing::TestWithParam<GridCase>
{
};

// Every source follows every other one, on each timeline rate.
TEST_P(FrameRateCut, EverySlotShowsItsOwnItemsPicture)
{
    std::vector<const ClipInfo*> sources = TestMedia::RateClips();
    sources.push_back(&TestMedia::kShortGopMp4);
    sources.push_back(&TestMedia::kVfrMkv);
    PlayAndCheckEverySlot(Plan(sources), GetParam());
}

// Random time trims of clips of the timeline's own rate and of others: the first picture of
// every item lands on its own first slot, never a slot early.
TEST(FrameRateCutRandom, FirstPictureOfEveryItemTakesItsOwnSlot)
{
    std::vector<const ClipInfo*> sources = TestMedia::RateClips();
    sources.push_back(&TestMedia::kShortGopMp4);
    sources.push_back(&TestMedia::kLongGopMkv);
    sources.push_back(&TestMedia::kPcmPositionMov);
    sources.push_back(&TestMedia::kVfrMkv);
    std::mt19937 random(20261225);
    std::vector<PlannedItem> plan;
    int64_t at = 0;
    for (int k = 0; k < 80; ++k)
    {
        PlannedItem item;
        item.clip = sources[random() % sources.size()];
        const int32_t media = static_cast<int32_t>(TestMedia::VideoDurationMs(*item.clip));
        const int32_t length = 40 + static_cast<int32_t>(random() % 400);
        item.trim_start = static_cast<int32_t>(random() % static_cast<uint32_t>(media - length));
        item.trim_end = item.trim_start + length;
        item.start = at;
        item.end = at + length;
        at = item.end;
        plan.push_back(item);
    }
    PlayAndCheckEverySlot(plan, GridCase{"Grid25", "25", 25025});
}

INSTANTIATE_TEST_SUITE_P(
    Playback, FrameRateCut,
    ::testing::Values(GridCase{"Grid24", "24", 24024}, GridCase{"Grid25", "25", 25025},
                      GridCase{"Grid2997", "29.97", 30000}, GridCase{"Grid30", "30", 30030}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace PlaybackTest
