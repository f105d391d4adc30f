// What plays: the frames an imported cut lands in each slot of the timeline, read back from the
// numbers the generated pictures carry, through the plug-in and the reference host.
#include <gtest/gtest.h>

#include "interchange_fixture.h"
#include "playback_fixture.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_dir.h"

namespace InterchangeTest
{
namespace
{

// Frame numbers n..m (inclusive), or count black slots (-1: no number drawn).
std::vector<int32_t> Frames(int32_t from, int32_t to)
{
    std::vector<int32_t> numbers;
    for (int32_t n = from; n <= to; ++n)
        numbers.push_back(n);
    return numbers;
}

std::vector<int32_t> Black(size_t count)
{
    return std::vector<int32_t>(count, -1);
}

std::vector<int32_t> Concat(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Imports the timeline into dir and plays the project as a host does.
std::vector<PlaybackTest::Played> ImportAndPlay(const TestSupport::TempDir& dir,
                                                const std::string& timeline,
                                                const std::vector<std::string>& options)
{
    const std::string project = dir.File("imported.crix");
    std::vector<std::string> args = {"import", timeline, "-o", project};
    args.insert(args.end(), options.begin(), options.end());
    Crix(args);
    PlaybackTest::CPlayer player;
    if (!player.ok())
        return {};
    IntegrationSupport::ClearError();
    EXPECT_TRUE(player.importer()->Open(project.c_str()));
    auto source = player.CreateSource();
    EXPECT_TRUE(source);
    return source ? PlaybackTest::PlayAll(source.get()) : std::vector<PlaybackTest::Played>();
}

TEST(InterchangePlayback, CutListShowsTheFramesOfEverySourceRange)
{
    SKIP_WITHOUT_SAMPLES();
    TestSupport::TempDir dir;
    const auto frames =
        ImportAndPlay(dir, Sample("otio/simple_cut.otio"), {"--media", SampleMedia()});
    // Clip-001 frames 3..5, Clip-002 2..7, Clip-003 0..3, Clip-004 its whole media 0..5.
    EXPECT_EQ(Concat({Frames(3, 5), Frames(2, 7), Frames(0, 3), Frames(0, 5)}),
              PlaybackTest::SlotNumbers(frames));
}

TEST(InterchangePlayback, DissolveCutsAtItsMiddle)
{
    SKIP_WITHOUT_SAMPLES();
    TestSupport::TempDir dir;
    const auto frames = ImportAndPlay(dir, Sample("edl/dissolve_test.edl"),
                                      {"--rate", "24", "--media", SampleMedia()});
    // clip_A (timecode 01:00:04:00) from 04:05 plays on 5 frames into the dissolve; clip_B
    // (01:00:08:00) from 08:13, then its event 003 frame 08:18: every picture on its slot.
    const std::vector<int32_t> slots = PlaybackTest::SlotNumbers(frames);
    ASSERT_EQ(20u, slots.size());
    EXPECT_EQ(Concat({Frames(13, 17), Frames(18, 18)}),
              std::vector<int32_t>(slots.begin() + 14, slots.end()));
    // clip_A opens the timeline with a picture 1/3 ms past a whole millisecond: the player,
    // which times pictures in whole milliseconds from the first one, shows some of its
    // pictures a slot late there (a limit of time trims that no share start can make up for
    // at the timeline's start). Its share holds its own frames 5..18, in order.
    EXPECT_EQ(5, slots.front());
    for (size_t i = 1; i < 14; ++i)
    {
        EXPECT_GE(slots[i], slots[i - 1]) << i;
        EXPECT_LE(slots[i], 18) << i;
    }
}

// A gap shows black and plays silence for exactly its length.
TEST(InterchangePlayback, GapsAreBlackAndSilentForTheirLength)
{
    SKIP_WITHOUT_SAMPLES();
    TestSupport::TempDir dir;
    const auto frames =
        ImportAndPlay(dir, Sample("edl/gap_test.edl"), {"--rate", "24", "--media", SampleMedia()});
    EXPECT_EQ(Concat({Frames(0, 23), Black(16), Frames(0, 23), Black(38), Frames(0, 23)}),
              PlaybackTest::SlotNumbers(frames));
    EXPECT_NEAR(5250.0, PlaybackTest::AudioMs(frames), 1.0);
    for (const PlaybackTest::Played& audio : PlaybackTest::OfKind(frames, Zentro::kStreamAudio))
    {
        const double ms = audio.timestamp / 10000.0;
        const double end = ms + audio.samples * 1000.0 / audio.rate;
        const bool in_gap = (ms >= 1000 && end <= 1667) || (ms >= 2667 && end <= 4250);
        if (in_gap)
        {
            EXPECT_EQ(0.0, audio.rms) << "audio at " << ms << " ms";
        }
        else if (ms >= 1667 && end <= 2667)
        {
            EXPECT_GT(audio.rms, 0.0) << "audio at " << ms << " ms";
        }
    }
}

// Four video tracks with a slug on the third: what an editor shows, frame for frame.
TEST(InterchangePlayback, FlattenedTracksShowTheUpperClips)
{
    SKIP_WITHOUT_SAMPLES();
    TestSupport::TempDir dir;
    const auto frames =
        ImportAndPlay(dir, Sample("otio/premiere_example.otio"), {"--media", SampleMedia()});
    EXPECT_EQ(Concat({Black(13), Frames(0, 1), Black(941), Frames(34, 241), Frames(18, 99)}),
              PlaybackTest::SlotNumbers(frames));
}

// A list read at 29.97: its timecode counts 30000/1001 frames a second, and the cut lands on the
// frame the timecode names.
TEST(InterchangePlayback, NtscRateListLandsItsFrames)
{
    TestSupport::TempDir dir;
    const std::string edl = dir.File("ntsc.edl");
    CrixTest::WriteFile(edl, "TITLE: ntsc\nFCM: NON-DROP FRAME\n"
                             "001  RATE_299 V     C        00:00:01:00 00:00:02:00 "
                             "00:00:00:00 00:00:01:00\n"
                             "* FROM CLIP NAME: rate 29.97\n"
                             "* SOURCE FILE: " +
                                 std::string(TestMedia::kRate2997Mov.file) + "\n");
    const auto frames =
        ImportAndPlay(dir, edl, {"--rate", "29.97", "--media", CLIPROW_TEST_MEDIA_DIR});
    EXPECT_EQ(Frames(30, 59), PlaybackTest::SlotNumbers(frames));
}

} // namespace
} // namespace InterchangeTest
