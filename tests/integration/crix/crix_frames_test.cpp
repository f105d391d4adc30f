// crix frames on lossless fixture projects: the listing matches the reviewed reference, is the
// same on every run, and its frames add up to the timeline.
#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"

namespace CrixTest
{
namespace
{

struct ListingCase
{
    const char* fixture;
    const char* golden;
    uint32_t grid_slots;    // video slots covered (sum of repeat counts); 0: no video
    uint32_t audio_samples; // 0: no audio
    uint32_t first_repeat;  // repeat count of the first, of every later and of the last frame
    uint32_t later_repeat;
    uint32_t last_repeat;
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class CrixFramesTest : public ::testing::TestWithParam<ListingCase>
{
};

TEST_P(CrixFramesTest, ListingMatchesReferenceAndAddsUpToTheTimeline)
{
    const ListingCase& c = GetParam();
    TempDir dir;
    const std::string project = Fixture(dir, c.fixture);
    CrixRun run = RunCrix({"frames", project});
    ASSERT_EQ(0, run.exit_code) << run.err;

    std::vector<ListedFrame> frames = ParseListing(run.out);
    size_t video_frames = 0;
    for (const ListedFrame& frame : frames)
        video_frames += frame.video ? 1 : 0;
    uint32_t slots = 0;
    uint32_t samples = 0;
    double last_video_time = -1.0;
    size_t video_index = 0;
    for (const ListedFrame& frame : frames)
    {
        if (!frame.video)
        {
            samples += frame.samples;
            continue;
        }
        EXPECT_GT(frame.time, last_video_time) << "video times must increase";
        last_video_time = frame.time;
        const uint32_t expected = video_index == 0                  ? c.first_repeat
                                  : video_index + 1 == video_frames ? c.last_repeat
                                                                    : c.later_repeat;
        EXPECT_EQ(expected, frame.repeat) << "frame at " << frame.time;
        ++video_index;
        slots += frame.repeat;
    }
    EXPECT_EQ(c.grid_slots, slots);
    EXPECT_EQ(c.audio_samples, samples);

    ExpectGolden(run.out, c.golden);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CrixFramesTest,
    ::testing::Values(
        // 1000 + 600 ms at 25 fps; 48 kHz PCM passes unchanged.
        // The first item starts inside a frame: its first picture is still on screen at the
        // second slot, and its last one begins after the share's last slot and is not shown.
        ListingCase{"two_clips.crix", "two_clips.txt", 40, 76800, 2, 1, 1},
        // 25 fps frames on a 50 fps grid: every picture is on screen for two slots.
        ListingCase{"grid50.crix", "grid50.txt", 50, 0, 2, 2, 2},
        ListingCase{"audio_only.crix", "audio_only.txt", 0, 24000, 1, 1, 1}),
    [](const ::testing::TestParamInfo<ListingCase>& info)
    {
        std::string name = info.param.golden;
        return name.substr(0, name.find('.'));
    });

TEST(CrixFrames, TwoRunsGiveTheSameListing)
{
    TempDir dir;
    const std::string project = Fixture(dir, "mixed.crix");
    CrixRun first = RunCrix({"frames", project});
    CrixRun second = RunCrix({"frames", project});
    ASSERT_EQ(0, first.exit_code) << first.err;
    ASSERT_EQ(0, second.exit_code) << second.err;
    EXPECT_FALSE(ParseListing(first.out).empty());
    EXPECT_EQ(first.out, second.out);
}

TEST(CrixFrames, FromSkipsTheStartOfTheTimeline)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    CrixRun run = RunCrix({"frames", project, "--from", "1000"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    std::vector<ListedFrame> frames = ParseListing(run.out);
    uint32_t slots = 0;
    for (const ListedFrame& frame : frames)
    {
        if (frame.video)
        {
            EXPECT_GE(frame.time, 1000.0);
            slots += frame.repeat;
        }
    }
    // 600 ms of the 1600 ms timeline remain: 15 frames at 25 fps.
    EXPECT_EQ(15u, slots);
}

} // namespace
} // namespace CrixTest
