// How crix reads the values people write: times in milliseconds, with a unit or as a clock,
// ranges with "..", frame rates as fractions, alignments by name. Each case edits a copy of a
// two-item project and looks at what was saved, or at the refusal.
#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_process.h"
#include "tests/media/test_media.h"

namespace CrixTest
{
namespace
{

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold nothing but letters, digits and underscores. The exit code also decides where the expected
// texts are looked for.
struct OptionCase
{
    const char* name;
    std::vector<std::string> edit; // after "crix edit PROJECT"
    int exit_code;
    std::vector<std::string> expected; // exit 0: in the saved project; otherwise in stderr
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// OptionCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrixOptionTest : public ::testing::TestWithParam<OptionCase>
{
};

// Runs one edit on a fresh copy of the project, so that cases cannot see each other's changes,
// then compares the file on disk with what the row promises.
TEST_P(CrixOptionTest, SavedOrRefused)
{
    const OptionCase& c = GetParam();
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    // Taken before crix runs, since the edit works on this same file and a refusal is judged
    // against its earlier text.
    const std::string before = ReadFile(project);
    std::vector<std::string> args = {"edit", project};
    args.insert(args.end(), c.edit.begin(), c.edit.end());
    CrixRun run = RunCrix(args);
    // Fatal on purpose: the checks below choose the saved project or stderr by the expected exit
    // code, and would search the wrong text after a different outcome.
    ASSERT_EQ(c.exit_code, run.exit_code) << run.err;
    const std::string saved = ReadFile(project);
    // A plain substring search, so quotes and spaces inside an expected attribute must match what
    // crix writes exactly.
    for (const std::string& text : c.expected)
        EXPECT_NE(std::string::npos, (c.exit_code == 0 ? saved : run.err).find(text))
            << text << "\n"
            << (c.exit_code == 0 ? saved : run.err);
    // Compares the whole text, so even a rewrite that merely reorders or reformats the project
    // counts as a change.
    if (c.exit_code != 0)
    {
        EXPECT_EQ(before, saved) << "a refused edit changed the project";
    }
}

// What three spellings of one range must save alike: 1500..3000, 1.5s..3000ms and 0:01.5..00:03
// each mean 1500 ms to 3000 ms.
const char kTrimmed[] = "trim_start=\"1500\" trim_start_feture=\"0\" trim_end=\"3000\"";

// The values are worked out by hand: 1:00:00 is 3600 s, hence 3600000 ms, and 1:00:01.250 adds
// 1250 ms to give 3601250. An end written as "end" is saved as -1. The fraction 30000/1001 is
// 29.97002997..., saved with six decimals as 29.970030. The two alignment options have different
// ranges: code 3 is accepted for --yalign but refused for --xalign.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrixOptionTest,
    ::testing::Values(
        OptionCase{"TrimInMs", {"change", "0", "--trim", "1500..3000"}, 0, {kTrimmed}},
        OptionCase{"TrimWithUnits", {"change", "0", "--trim", "1.5s..3000ms"}, 0, {kTrimmed}},
        OptionCase{"TrimAsClock", {"change", "0", "--trim", "0:01.5..00:03"}, 0, {kTrimmed}},
        OptionCase{"TrimWithHours",
                   {"change", "0", "--trim", "1:00:00..1:00:01.250"},
                   0,
                   {"trim_start=\"3600000\"", "trim_end=\"3601250\""}},
        OptionCase{"TrimToTheEnd",
                   {"change", "0", "--trim", "2s..end"},
                   0,
                   {"trim_start=\"2000\" trim_start_feture=\"0\" trim_end=\"-1\""}},
        OptionCase{"TrimOldForm",
                   {"change", "0", "--trim", "1:30"},
                   2,
                   {"'1:30' is the old START:END form; write 1..30", "1:30 is 90 s"}},
        OptionCase{"TrimWithoutUnit",
                   {"change", "0", "--trim", "1.5..3"},
                   2,
                   {"'1.5' is not a time; times are 1500 (ms), 1500ms, 1.5s or [HH:]MM:SS[.mmm]"}},
        OptionCase{"TrimClockSecondsPastMinute",
                   {"change", "0", "--trim", "0:75..0:80"},
                   2,
                   {"'0:75' is not a time"}},
        OptionCase{"TrimBackwards", {"change", "0", "--trim", "3s..1s"}, 2, {"before its start"}},
        OptionCase{"FadeWithUnits",
                   {"change", "1", "--fade", "0.25s..1s"},
                   0,
                   {"audio_fadein=\"250\" audio_fadeout=\"1000\""}},
        OptionCase{"FadeOldForm", {"change", "1", "--fade", "200:300"}, 2, {"write 200..300"}},
        OptionCase{"EffectTimes",
                   {"effect", "0", "grayscale", "--start", "0:01", "--duration", "0.5s"},
                   0,
                   {"name=\"grayscale\" start=\"1000\" duration=\"500\""}},
        OptionCase{"FrameRateAsFraction", {"set", "--fps", "30000/1001"}, 0, {"fps=\"29.970030\""}},
        OptionCase{"FrameRateZeroDenominator",
                   {"set", "--fps", "30/0"},
                   2,
                   {"'30/0' is not a frame rate"}},
        OptionCase{"AlignByName",
                   {"watermark", "0", "", "--text", "hi", "--xalign", "right", "--yalign", "center",
                    "--run", "1s..0:02"},
                   0,
                   {"xAlign=\"2\" yAlign=\"1\"", "run_start_time=\"1000\" run_end_time=\"2000\""}},
        OptionCase{"AlignByCode",
                   {"watermark", "0", "", "--text", "hi", "--xalign", "1", "--yalign", "3"},
                   0,
                   {"xAlign=\"1\" yAlign=\"3\""}},
        OptionCase{"AlignOutOfRange",
                   {"watermark", "0", "", "--text", "hi", "--xalign", "3"},
                   2,
                   {"--xalign: '3' is not left, center, right or a code from 0 to 2"}},
        OptionCase{"AlignUnknownName",
                   {"watermark", "0", "", "--text", "hi", "--yalign", "middle"},
                   2,
                   {"--yalign: 'middle' is not top, center, bottom or a code from 0 to 3"}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// The time forms of the edit options must also work for render's range and for the position given
// to feature, so one valid use of each and one refusal are tried.
TEST(CrixTimes, RenderAndFeatureTakeEveryForm)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    // 0.5 s of a 25 fps timeline from 0:00.4: 12.5 frames, rounded to 13.
    CrixRun run =
        RunCrix({"render", project, dir.File("part.y4m"), "--from", "0:00.400", "--to", "900ms"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    // The comma before the number belongs to the search: without it, 113 frames would match as
    // well.
    EXPECT_NE(std::string::npos, run.out.find(", 13 video frames")) << run.out;

    const std::string media = Media(TestMedia::kPcmPositionMov.file);
    CrixRun in_ms = RunCrix({"feature", media, "--at", "1480"});
    // 0:01.48 is 1 s and 480 ms, the same position as the plain 1480 above, so the two outputs
    // must be identical.
    CrixRun in_seconds = RunCrix({"feature", media, "--at", "0:01.48"});
    ASSERT_EQ(0, in_ms.exit_code) << in_ms.err;
    EXPECT_EQ(in_ms.out, in_seconds.out);

    CrixRun bad = RunCrix({"render", project, dir.File("x.y4m"), "--from", "ten"});
    EXPECT_EQ(2, bad.exit_code);
    // The message has to start from the option's name, because a command with several times would
    // otherwise leave the user guessing which one was refused.
    EXPECT_NE(std::string::npos, bad.err.find("--from: 'ten' is not a time; times are")) << bad.err;
}

} // namespace
} // namespace CrixTest
