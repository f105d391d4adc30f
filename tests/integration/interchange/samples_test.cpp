// The public sample timelines of OpenTimelineIO and its EDL and FCP7 adapters (read where they
// lie, never copied here): each imports with the items, trims and record length an editing
// program shows for it, or with the refusal it deserves, on media the generator makes with the
// names, lengths and start timecodes the samples expect.
#include <gtest/gtest.h>

#include "interchange_fixture.h"
#include "tests/support/temp_dir.h"

namespace InterchangeTest
{
namespace
{

struct SampleCase
{
    const char* sample;
    std::vector<std::string> options;
    // The import's outcome: 0, or the exit status 1 with this code.
    uint32_t refused_code;
    size_t items;
    size_t gaps;
    size_t missing;
    int64_t record_ms;              // the editor's length of the cut, from the trims
    std::vector<std::string> trims; // empty: not compared
    std::vector<std::string> says;  // in the import's output
};

class InterchangeSample : public ::testing::TestWithParam<SampleCase>
{
};

TEST_P(InterchangeSample, ImportsAsAnEditorShowsIt)
{
    SKIP_WITHOUT_SAMPLES();
    const SampleCase& c = GetParam();
    TestSupport::TempDir dir;
    const std::string project = dir.File("sample.crix");
    std::vector<std::string> args = {"import", Sample(c.sample), "-o", project};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CrixTest::CrixRun run = CrixTest::RunCrix(args);
    const std::string said = run.out + run.err;
    for (const std::string& text : c.says)
        EXPECT_NE(std::string::npos, said.find(text)) << text << "\n" << said;
    if (c.refused_code)
    {
        EXPECT_EQ(1, run.exit_code) << said;
        EXPECT_NE(std::string::npos, said.find("error " + std::to_string(c.refused_code) + ":"))
            << said;
        return;
    }
    ASSERT_EQ(0, run.exit_code) << said;
    const Info info = InfoOf(project);
    EXPECT_EQ(c.items, info.items.size());
    EXPECT_EQ(c.gaps, info.Count("cliprow-gap.bmp"));
    EXPECT_EQ(c.missing, info.Missing());
    EXPECT_EQ(c.record_ms, info.RecordMs());
    if (!c.trims.empty())
    {
        EXPECT_EQ(c.trims, info.Trims());
    }
    // With every clip's media there, the movie lasts as long as the cut.
    if (c.missing == 0)
    {
        EXPECT_EQ(c.record_ms, info.duration_ms);
    }
}

const std::string kMedia = "--media";

// Expected values: frames of each sample at its rate, as milliseconds (frame n of a clip at
// 24 fps starts at floor(n x 1000 / 24) ms); lengths follow the record times, every share
// beginning within a millisecond before its exact record time (see the unit tests).
INSTANTIATE_TEST_SUITE_P(
    Samples, InterchangeSample,
    ::testing::Values(
        SampleCase{"otio/simple_cut.otio",
                   {kMedia, SampleMedia()},
                   0,
                   4,
                   0,
                   0,
                   791,
                   {"125..249", "83..334", "0..166", "0..250"},
                   {"saved"}},
        // Clip-003's media starts at frame 1; the 2+3 frame dissolve's middle is its edit point.
        SampleCase{"otio/transition.otio",
                   {kMedia, SampleMedia()},
                   0,
                   4,
                   0,
                   0,
                   791,
                   {"125..249", "83..333", "83..250", "0..250"},
                   {"SMPTE_Dissolve) of 5 frames: a cut at its middle, at the edit point"}},
        SampleCase{"otio/nested_example.otio",
                   {},
                   10041002,
                   0,
                   0,
                   0,
                   0,
                   {},
                   {"stack 3 'Nested Stack 2 (with effects)': speed change x0.854545",
                    "track 4 'Nested Track': freeze frame (FreezeFrame.1)", "--ignore-speed"}},
        // At normal speed the record keeps its 636 frames: what the slowed stack and the frozen
        // track lack plays black.
        SampleCase{"otio/nested_example.otio",
                   {"--ignore-speed"},
                   0,
                   9,
                   2,
                   7,
                   26500,
                   {"5625..15541", "15541..16833", "4208..5583", "17875..18875", "0..208",
                    "7458..10083", "19625..19667", "0..125", "5625..15542"},
                   {"stack 2 'Nested Stack 1': nested stack flattened", "MissingReference",
                    "ignored: plays at normal speed"}},
        SampleCase{
            "otio/multitrack.otio",
            {},
            0,
            7,
            2,
            5,
            136750,
            {"0..20083", "0..20000", "6625..16458", "0..26667", "0..4958", "0..30000", "0..25209"},
            {"3 video tracks flattened top-down"}},
        // The sample OpenTimelineIO flattens multitrack.otio into: the same cut.
        SampleCase{
            "otio/preflattened.otio",
            {},
            0,
            7,
            2,
            5,
            136750,
            {"0..20083", "0..20000", "6625..16458", "0..26667", "0..4958", "0..30000", "0..25209"},
            {}},
        // Four video tracks: a slug on the third hides what lies below it from frame 15 on.
        SampleCase{"otio/premiere_example.otio",
                   {kMedia, SampleMedia()},
                   0,
                   5,
                   2,
                   0,
                   41533,
                   {"0..433", "0..67", "0..31366", "1133..8067", "600..3333"},
                   {"4 video tracks flattened", "a generator (Slug)", "(audio) not played",
                    "'Cross Dissolve' (SMPTE_Dissolve) of 25 frames: a cut at its middle",
                    "marker 'My MArker 1' (RED)"}},
        SampleCase{"otio/screening_example.otio",
                   {},
                   0,
                   9,
                   0,
                   9,
                   43708,
                   {},
                   {"starts 86243 frames before its content",
                    "marker 'ANIM FIX NEEDED' (RED) of clip 4 'ZZ100_504C (LAY1)': lies 203 "
                    "frames before its owner"}},
        SampleCase{"otio/big_int.otio", {}, 0, 1, 0, 1, 1000, {"0..1000"}, {}},
        // Letter_A.png lies beside the timeline; Letter_None.png is missing on purpose.
        SampleCase{"otio/MissingMedia2.otio",
                   {},
                   0,
                   2,
                   0,
                   1,
                   250,
                   {"0..125", "0..125"},
                   {"a still picture", "media not found: Letter_None.png"}},
        SampleCase{"otio/LinearTimeWarp.otio",
                   {},
                   10041002,
                   0,
                   0,
                   0,
                   0,
                   {},
                   {"speed change x2", "speed change x0.5"}},
        SampleCase{"otio/LinearTimeWarp.otio",
                   {"--ignore-speed"},
                   0,
                   2,
                   0,
                   2,
                   458,
                   {"0..125", "0..333"},
                   {"an image sequence"}},
        SampleCase{"edl/screening_example.edl",
                   {"--rate", "24", kMedia, SampleMedia()},
                   0,
                   9,
                   0,
                   0,
                   43708,
                   {"208..1499", "2541..4625", "4375..5541", "6041..10833", "10708..14916",
                    "208..6917", "5500..12582", "9416..15083", "208..10917"},
                   {"the record starts at 00:59:53:11", "starts at timecode 01:00:04:00",
                    "marker 'ANIM FIX NEEDED' (PINK)", "remark 'AVX2 EFFECT, RESIZE' not played"}},
        SampleCase{"edl/dissolve_test.edl",
                   {"--rate", "24", kMedia, SampleMedia()},
                   0,
                   3,
                   0,
                   0,
                   833,
                   {"208..790", "541..750", "750..792"},
                   {"dissolve) of 10 frames: a cut at its middle, 5 frames after"}},
        SampleCase{"edl/gap_test.edl",
                   {"--rate", "24", kMedia, SampleMedia()},
                   0,
                   5,
                   2,
                   0,
                   5250,
                   {"0..1000", "0..666", "0..1000", "0..1584", "0..1000"},
                   {"the record gap before event 002: black and silence for 666 ms"}},
        SampleCase{"edl/speed_effects_small.edl",
                   {"--rate", "24"},
                   10041002,
                   0,
                   0,
                   0,
                   0,
                   {},
                   {"event 002 'Z682_156 (LAY3) FF': freeze frame (M2)",
                    "event 005 'Z686_5A (LAY2) (47.56 FPS)': speed change x1.98333 (M2)"}},
        SampleCase{"edl/speed_effects_small.edl",
                   {"--rate", "24", "--ignore-speed"},
                   0,
                   7,
                   2,
                   5,
                   693166,
                   {},
                   {"record gap before event 002"}},
        SampleCase{"edl/multi_audio.edl",
                   {"--rate", "24", kMedia, SampleMedia()},
                   0,
                   1,
                   0,
                   0,
                   3415916,
                   {"0..3415916"},
                   {"an audio-only timeline", "audio channels AA 3"}},
        // Generators only: black for each, 856 frames at 23.976 in a 1920x1080 sequence.
        SampleCase{"fcp7/premiere_generators.xml",
                   {},
                   0,
                   6,
                   6,
                   0,
                   35702,
                   {},
                   {"clip 1 'Universal Counting Leader' (clipitem-1): a generator (Slug)",
                    "a generator (GraphicAndType)",
                    "1920x1080 (the timeline's size), 23.976 fps"}}));

} // namespace
} // namespace InterchangeTest
