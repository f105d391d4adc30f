// The constant frame grid of the sequential source and the per-stream grids of the extended one.
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "composite/frame_grid.h"
#include "composite/stream_grid.h"
#include "unit/support/scripted_host.h"

namespace cliprow_test
{
namespace
{

struct Placed
{
    bool delivered;
    int32_t time;
    uint32_t repeat;

    bool operator==(const Placed& other) const
    {
        return delivered == other.delivered &&
               (!delivered || (time == other.time && repeat == other.repeat));
    }
};

std::ostream& operator<<(std::ostream& out, const Placed& p)
{
    return p.delivered ? out << "{" << p.time << " x" << p.repeat << "}" : out << "{dropped}";
}

ScriptedVideoFrame MakeFrame(int32_t time, uint32_t duration = 40, bool picture = true)
{
    VideoFrameSpec frame_spec;
    frame_spec.time = time;
    frame_spec.duration = duration;
    frame_spec.has_picture = picture;
    return ScriptedVideoFrame(frame_spec, ScriptedVideoFrame::Owner::Source);
}

struct GridCase
{
    const char* name;
    double fps;
    std::vector<int32_t> times;
    std::vector<Placed> expected;
    uint64_t counter_after;
    int64_t share_end = -1; // ms; -1: no end
};

class FrameGridCases : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(FrameGridCases, PlacesRepeatsAndDrops)
{
    const GridCase& c = GetParam();
    Zentro::CFrameGrid grid(Zentro::CFrameRate::FromFps(c.fps));
    grid.SetShareEnd(c.share_end);
    std::vector<Placed> placed;
    for (int32_t time : c.times)
    {
        ScriptedVideoFrame frame = MakeFrame(time);
        Zentro::IRawVideoFrame* out = grid.Snap(&frame);
        placed.push_back(out ? Placed{true, out->GetTime(), out->GetRepeatCount()}
                             : Placed{false, 0, 0});
        if (out && c.fps != 0.0)
        {
            EXPECT_EQ(out->GetFrameDuration(), static_cast<uint32_t>(grid.frame_duration()));
            EXPECT_EQ(out->GetRepeatDuration(), static_cast<uint32_t>(grid.frame_duration()));
        }
    }
    EXPECT_EQ(placed, c.expected);
    EXPECT_EQ(grid.frame_counter(), c.counter_after);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, FrameGridCases,
    ::testing::Values(
        GridCase{"on_the_grid", 25.0, {0, 40, 80}, {{true, 0, 1}, {true, 40, 1}, {true, 80, 1}}, 3},
        // 140 lies 2.5 steps ahead of slot 1 (40): it covers slots 1..3.
        GridCase{
            "ahead_repeats", 25.0, {0, 140, 160}, {{true, 0, 1}, {true, 40, 3}, {true, 160, 1}}, 5},
        // After three frames slot 3 (120) is next: 60 is 1.5 steps behind and dropped, 100 is
        // 0.5 behind and takes slot 3.
        GridCase{"behind_dropped_or_placed",
                 25.0,
                 {0, 40, 80, 60, 100},
                 {{true, 0, 1}, {true, 40, 1}, {true, 80, 1}, {false, 0, 0}, {true, 120, 1}},
                 4},
        // 29.97: frame n is placed at trunc(n x 1000 / 29.97).
        GridCase{"ntsc_rate",
                 29.97,
                 {0, 33, 66, 100, 133},
                 {{true, 0, 1}, {true, 33, 1}, {true, 66, 1}, {true, 100, 1}, {true, 133, 1}},
                 5},
        GridCase{
            "no_frame_rate", 0.0, {7, 3, 1000}, {{true, 7, 1}, {true, 3, 1}, {true, 1000, 1}}, 0},
        // A share ending at 120 ms owns slots 0..2: the 29.97 fps picture at 100 would take
        // slot 3, the next share's first, and is dropped.
        GridCase{"straddling_the_share_end",
                 25.0,
                 {0, 33, 66, 100},
                 {{true, 0, 1}, {true, 40, 1}, {true, 80, 1}, {false, 0, 0}},
                 3,
                 120},
        // A picture ahead of the grid repeats only up to the share's end.
        GridCase{
            "repeat_ends_with_the_share", 25.0, {0, 140}, {{true, 0, 1}, {true, 40, 2}}, 3, 100}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// PlaceUntil: a picture on screen until the next one's time takes the slots that begin before
// that time, from the next free slot on.
struct UntilCase
{
    const char* name;
    double fps;
    uint64_t first_slot;
    std::vector<std::pair<int32_t, bool>> until; // the next picture's time, at least one slot
    std::vector<Placed> expected;
    uint64_t counter_after;
    int64_t share_end = -1;
};

class PlaceUntilCases : public ::testing::TestWithParam<UntilCase>
{
};

TEST_P(PlaceUntilCases, TakesTheSlotsItIsOnScreenFor)
{
    const UntilCase& c = GetParam();
    Zentro::CFrameGrid grid(Zentro::CFrameRate::FromFps(c.fps));
    grid.SetShareEnd(c.share_end);
    grid.SeekTo(grid.SlotTime(c.first_slot));
    std::vector<Placed> placed;
    for (const auto& [next, at_least_one] : c.until)
    {
        ScriptedVideoFrame frame = MakeFrame(0);
        Zentro::IRawVideoFrame* out = grid.PlaceUntil(&frame, next, at_least_one);
        placed.push_back(out ? Placed{true, out->GetTime(), out->GetRepeatCount()}
                             : Placed{false, 0, 0});
    }
    EXPECT_EQ(placed, c.expected);
    EXPECT_EQ(grid.frame_counter(), c.counter_after);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, PlaceUntilCases,
    ::testing::Values(
        // A slot that begins exactly at the next picture's time is the next picture's.
        UntilCase{
            "on_the_grid", 25.0, 0, {{40, false}, {80, false}}, {{true, 0, 1}, {true, 40, 1}}, 2},
        // Pictures of an item that starts inside a source frame (at 20, 60, 100): the first is
        // still on screen at slot 40.
        UntilCase{"inside_a_frame",
                  25.0,
                  0,
                  {{60, true}, {100, false}, {140, false}},
                  {{true, 0, 2}, {true, 80, 1}, {true, 120, 1}},
                  4},
        // The next picture is on screen before slot 40 begins: this one takes no slot, unless it
        // is the first of its share.
        UntilCase{
            "superseded", 25.0, 1, {{39, false}, {39, true}}, {{false, 0, 0}, {true, 40, 1}}, 2},
        // A 25 fps picture on a 50 fps grid covers two slots; 29.97 slots begin at n x 33.37 ms.
        UntilCase{
            "slower_source", 50.0, 0, {{40, false}, {80, false}}, {{true, 0, 2}, {true, 40, 2}}, 4},
        UntilCase{
            "ntsc_grid", 29.97, 0, {{34, false}, {67, false}}, {{true, 0, 2}, {true, 66, 1}}, 3},
        // The share ends at 100 ms (slots 0..2): a picture on screen past it stops there.
        UntilCase{"share_end",
                  25.0,
                  0,
                  {{500, false}, {600, true}},
                  {{true, 0, 3}, {false, 0, 0}},
                  3,
                  100},
        UntilCase{"no_frame_rate", 0.0, 0, {{40, true}}, {{false, 0, 0}}, 0}),
    [](const ::testing::TestParamInfo<UntilCase>& info) { return std::string(info.param.name); });

TEST(FrameGrid, LastPictureHoldsToTheShareEnd)
{
    Zentro::CFrameGrid grid(Zentro::CFrameRate::FromFps(25.0));
    grid.SetShareEnd(200);
    ScriptedVideoFrame first = MakeFrame(0);
    ASSERT_NE(grid.Snap(&first), nullptr);
    EXPECT_EQ(grid.SlotsLeftInShare(), 4);
    ScriptedVideoFrame last = MakeFrame(0);
    Zentro::IRawVideoFrame* held = grid.Hold(&last);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetTime(), 40);
    EXPECT_EQ(held->GetRepeatCount(), 4u);
    EXPECT_EQ(grid.frame_counter(), 5u);
    EXPECT_EQ(grid.SlotsLeftInShare(), 0);
    EXPECT_EQ(grid.Hold(&last), nullptr) << "nothing left to hold";

    Zentro::CFrameGrid none(Zentro::CFrameRate::FromFps(0.0));
    none.SetShareEnd(200);
    EXPECT_EQ(none.SlotsLeftInShare(), 0) << "no grid, nothing to hold";
}

TEST(FrameGrid, NtscFrameDurationAndSeek)
{
    Zentro::CFrameGrid ntsc(Zentro::CFrameRate::FromFps(29.97));
    EXPECT_EQ(ntsc.frame_duration(), 33);
    ntsc.SeekTo(1000);
    EXPECT_EQ(ntsc.frame_counter(), 29u);
    ScriptedVideoFrame frame = MakeFrame(970);
    Zentro::IRawVideoFrame* out = ntsc.Snap(&frame);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), static_cast<int32_t>(std::trunc(29 * 1000 / 29.97)));

    Zentro::CFrameGrid none(Zentro::CFrameRate::FromFps(0.0));
    EXPECT_EQ(none.frame_duration(), 1);
}

TEST(FrameGrid, FramesWithoutPictureAreDroppedWithOrWithoutRate)
{
    for (double fps : {0.0, 25.0})
    {
        Zentro::CFrameGrid grid(Zentro::CFrameRate::FromFps(fps));
        ScriptedVideoFrame empty = MakeFrame(0, 40, false);
        EXPECT_EQ(grid.Snap(&empty), nullptr) << fps;
        EXPECT_EQ(grid.frame_counter(), 0u);
    }
}

struct LagCase
{
    double lag; // grid steps the frame's end lies ahead of the stream's counter
    bool delivered;
    uint32_t repeat;
};

class StreamGridLag : public ::testing::TestWithParam<LagCase>
{
};

TEST_P(StreamGridLag, EarlyFramesDropAndLateOnesRepeat)
{
    const LagCase& c = GetParam();
    Zentro::CStreamGrid grid(Zentro::CFrameRate::FromFps(25.0));
    grid.AddStreams(2);
    // (time + 40) / 40 - 0 = lag.
    const int32_t time = static_cast<int32_t>(std::lround(c.lag * 40.0)) - 40;
    ScriptedVideoFrame frame = MakeFrame(time);
    Zentro::IRawVideoFrame* out = grid.Snap(1, &frame);
    ASSERT_EQ(out != nullptr, c.delivered) << c.lag;
    if (!out)
    {
        EXPECT_EQ(grid.counter(1), 0);
        return;
    }
    EXPECT_EQ(out->GetTime(), 0);
    EXPECT_EQ(out->GetFrameDuration(), 40u);
    EXPECT_EQ(out->GetRepeatCount(), c.repeat);
    EXPECT_EQ(grid.counter(1), static_cast<int64_t>(c.repeat));
    EXPECT_EQ(grid.counter(0), 0); // streams keep their own counters
}

INSTANTIATE_TEST_SUITE_P(Lags, StreamGridLag,
                         ::testing::Values(LagCase{1.0, true, 1}, LagCase{2.0, true, 1},
                                           LagCase{2.4, true, 2}, LagCase{2.6, true, 3},
                                           LagCase{3.6, true, 4}, LagCase{-2.0, true, 1},
                                           LagCase{-2.2, false, 0}, LagCase{-5.0, false, 0}));

TEST(StreamGrid, ConsecutiveFramesAdvanceTheirStreamAndUnknownStreamsGetACounter)
{
    Zentro::CStreamGrid grid(Zentro::CFrameRate::FromFps(25.0));
    grid.AddStreams(1);
    std::vector<int32_t> times;
    for (int32_t t : {0, 40, 80})
    {
        ScriptedVideoFrame frame = MakeFrame(t + 3);
        times.push_back(grid.Snap(0, &frame)->GetTime());
    }
    EXPECT_EQ(times, std::vector<int32_t>({0, 40, 80}));
    ScriptedVideoFrame other = MakeFrame(0);
    ASSERT_NE(grid.Snap(7, &other), nullptr);
    EXPECT_EQ(grid.stream_count(), 8u);
    EXPECT_EQ(grid.counter(7), 1);
}

TEST(StreamGrid, WithoutFrameRateFramesPassUnchanged)
{
    Zentro::CStreamGrid grid(Zentro::CFrameRate::FromFps(0.0));
    ScriptedVideoFrame frame = MakeFrame(1234);
    Zentro::IRawVideoFrame* out = grid.Snap(0, &frame);
    ASSERT_EQ(out, &frame);
    EXPECT_EQ(out->GetTime(), 1234);
    ScriptedVideoFrame empty = MakeFrame(0, 40, false);
    EXPECT_EQ(grid.Snap(0, &empty), nullptr);
}

} // namespace
} // namespace cliprow_test
