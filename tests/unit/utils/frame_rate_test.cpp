// The one frame-rate value of the core: which rates it takes, and the numbers the movie
// description, the frame grid and the item lengths take from it.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "utils/frame_rate.h"
#include "zentro/records.h"

namespace
{

using Zentro::CFrameRate;

struct TimelineRateCase
{
    double fps;
    bool set;
    int64_t grid_rate;           // also the movie's rate numerator over 1001
    int32_t grid_frame_duration; // trunc(1000 / fps), 1 without a rate
    uint32_t frame_duration;     // to the nearest ms
};

class TimelineRate : public ::testing::TestWithParam<TimelineRateCase>
{
};

TEST_P(TimelineRate, GivesTheGridNumbers)
{
    const TimelineRateCase& c = GetParam();
    const CFrameRate rate = CFrameRate::FromFps(c.fps);
    EXPECT_EQ(rate.IsSet(), c.set);
    EXPECT_EQ(rate.grid_rate(), c.grid_rate);
    EXPECT_EQ(rate.grid_unit(), c.set ? 1001000 : 0);
    EXPECT_EQ(rate.grid_frame_duration(), c.grid_frame_duration);
    EXPECT_EQ(rate.FrameDurationMs(), c.frame_duration);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, TimelineRate,
    ::testing::Values(
        TimelineRateCase{25.0, true, 25025, 40, 40}, TimelineRateCase{29.97, true, 30000, 33, 33},
        TimelineRateCase{23.976, true, 24000, 41, 42}, TimelineRateCase{160.0, true, 160160, 6, 6},
        // No rate: 0, out of range, not a number.
        TimelineRateCase{0.0, false, 0, 1, 0}, TimelineRateCase{-25.0, false, 0, 1, 0},
        TimelineRateCase{160.5, false, 0, 1, 0},
        TimelineRateCase{std::numeric_limits<double>::quiet_NaN(), false, 0, 1, 0},
        TimelineRateCase{std::numeric_limits<double>::infinity(), false, 0, 1, 0}));

TEST(SourceRate, FromThePackedPair)
{
    EXPECT_EQ(CFrameRate::FromPacked(Zentro::PackFrameRate(1, 25)).FrameDurationMs(), 40u);
    EXPECT_EQ(CFrameRate::FromPacked(Zentro::PackFrameRate(1001, 30000)).FrameDurationMs(), 33u);
    EXPECT_EQ(CFrameRate::FromPacked(Zentro::PackFrameRate(1001, 24000)).FrameDurationMs(), 42u);
    EXPECT_EQ(CFrameRate::FromPacked(Zentro::PackFrameRate(1001, 60000)).FrameDurationMs(), 17u);
    // Unknown: a zero on either side.
    EXPECT_FALSE(CFrameRate::FromPacked(Zentro::PackFrameRate(0, 25)).IsSet());
    EXPECT_FALSE(CFrameRate::FromPacked(Zentro::PackFrameRate(1, 0)).IsSet());
    EXPECT_EQ(CFrameRate::FromPacked(0).FrameDurationMs(), 0u);
}

} // namespace
