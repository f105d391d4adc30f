// crix render: the files it writes read back with FFmpeg as the movie crix info describes
// (duration, frame rate, size, audio format), also when cut with --from/--to or interrupted.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"
#include "media_readback.h"
#include "tests/media/test_media.h"

namespace CrixTest
{
namespace
{

// The expected values for a render, as the info command reports them. Video or audio fields stay
// zero when the listing has no stream of that kind.
struct MovieFacts
{
    // In seconds, converted from the milliseconds of the listing.
    double duration = 0.0;
    int width = 0;
    int height = 0;
    // Frames per second, as the quotient of the listed numerator and denominator; 30000/1001 gives
    // about 29.97.
    double rate = 0.0;
    int sample_rate = 0;
    int channels = 0;
};

// Runs crix info on the project and picks the numbers out of its JSON. A failing run is recorded
// with EXPECT because gtest's ASSERT macros need a function returning void, so callers must check
// the result themselves.
MovieFacts Info(const std::string& project)
{
    CrixRun run = RunCrix({"info", project, "--json"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    MovieFacts facts;
    facts.duration = JsonNumber(run.out, "duration_ms") / 1000.0;
    // The match is on literal text, including the single space after the colon, so a change in the
    // JSON layout would leave these fields at zero.
    if (run.out.find("\"kind\": \"video\"") != std::string::npos)
    {
        facts.width = static_cast<int>(JsonNumber(run.out, "width"));
        facts.height = static_cast<int>(JsonNumber(run.out, "height"));
        facts.rate = JsonNumber(run.out, "rate_num") / JsonNumber(run.out, "rate_den");
    }
    if (run.out.find("\"kind\": \"audio\"") != std::string::npos)
    {
        facts.sample_rate = static_cast<int>(JsonNumber(run.out, "sample_rate"));
        facts.channels = static_cast<int>(JsonNumber(run.out, "channels"));
    }
    return facts;
}

// One render to check: the project, the output name and the codecs expected in the file. A null
// codec also asserts that the track is absent.
struct RenderCase
{
    const char* fixture;
    const char* output;
    const char* video_codec; // null: no video in the file
    const char* audio_codec; // null: no audio in the file
    // Passed as a single argument, so an option that takes a separate value does not fit here.
    const char* option;      // an option of render, or null
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of RenderCase.
// Without it, failures would show the raw bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.fixture << " -> " << c.output;
}

class CrixRenderTest : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P(CrixRenderTest, FileMatchesTheMovie)
{
    const RenderCase& c = GetParam();
    TempDir dir;
    const std::string project = Fixture(dir, c.fixture);
    const MovieFacts movie = Info(project);
    // With a length of zero, the frame count and audio length checks would expect an empty file,
    // so the test stops here.
    ASSERT_GT(movie.duration, 0.0);
    const std::string output = dir.File(c.output);

    std::vector<std::string> args = {"render", project, output};
    // The null check is required: building a std::string from a null pointer is undefined.
    if (c.option)
        args.push_back(c.option);
    CrixRun run = RunCrix(args);
    ASSERT_EQ(0, run.exit_code) << run.err;

    ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    // ASSERT rather than EXPECT, so the codec, size and rate checks below run only on a track that
    // is there.
    ASSERT_EQ(c.video_codec != nullptr, file.has_video);
    ASSERT_EQ(c.audio_codec != nullptr, file.has_audio);
    // The expected frame count is length times rate, rounded to the nearest whole number: 2.6 s at
    // 25 fps would be 65 frames.
    if (c.video_codec)
    {
        EXPECT_EQ(c.video_codec, file.video_codec);
        EXPECT_EQ(movie.width, file.width);
        EXPECT_EQ(movie.height, file.height);
        EXPECT_NEAR(movie.rate, file.frame_rate, 1e-6);
        // Constant rate over the timeline's whole length.
        EXPECT_EQ(std::llround(movie.duration * movie.rate), file.video_frames);
    }
    if (c.audio_codec)
    {
        EXPECT_EQ(c.audio_codec, file.audio_codec);
        EXPECT_EQ(movie.sample_rate, file.sample_rate);
        EXPECT_EQ(movie.channels, file.channels);
        // The cast keeps the division from dropping the fraction. The tolerance of 0.05 s is 2400
        // samples at 48000 Hz, which leaves room for AAC's padding to whole frames of 1024
        // samples.
        EXPECT_NEAR(movie.duration, static_cast<double>(file.audio_samples) / file.sample_rate,
                    0.05);
    }
}

// The same project goes to containers that hold both tracks and to y4m and wav, which take one
// each, so those cases expect the other track to be dropped rather than the render to fail.
INSTANTIATE_TEST_SUITE_P(
    Containers, CrixRenderTest,
    ::testing::Values(RenderCase{"mixed.crix", "out.mp4", "h264", "aac", nullptr},
                      RenderCase{"mixed.crix", "out.mkv", "h264", "aac", nullptr},
                      RenderCase{"mixed.crix", "out.mov", "h264", "aac", nullptr},
                      RenderCase{"mixed.crix", "out.y4m", "rawvideo", nullptr, nullptr},
                      RenderCase{"mixed.crix", "out.wav", nullptr, "pcm_s16le", nullptr},
                      RenderCase{"grid50.crix", "out.mp4", "h264", nullptr, nullptr},
                      RenderCase{"audio_only.crix", "out.flac", nullptr, "flac", nullptr},
                      RenderCase{"audio_only.crix", "out.m4a", nullptr, "aac", nullptr},
                      // The pass-through source (its clips name their streams).
                      RenderCase{"ext_clips.crix", "out.mkv", "h264", "aac", "--ext"}),
    [](const ::testing::TestParamInfo<RenderCase>& info)
    {
        // gtest allows only letters, digits and underscores in test names, so "mixed.crix_out.mp4"
        // becomes "mixed_crix_out_mp4". The option is not part of the name, so two cases differing
        // only in it would clash.
        std::string name = std::string(info.param.fixture) + "_" + info.param.output;
        for (char& ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });

TEST(CrixRender, FromAndToCutTheTimeline)
{
    TempDir dir;
    const std::string project = Fixture(dir, "mixed.crix");
    const std::string output = dir.File("cut.mkv");
    // Both limits are in milliseconds on the timeline. The end is exclusive: at 40 ms a frame,
    // 3600 ms is where frame 90 starts, and that frame is not written.
    CrixRun run = RunCrix({"render", project, output, "--from", "1000", "--to", "3600"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    // 2600 ms at 25 fps: grid frames 25 to 89.
    EXPECT_EQ(65, file.video_frames);
    EXPECT_NEAR(2.6, static_cast<double>(file.audio_samples) / file.sample_rate, 0.05);
}

TEST(CrixRender, InterruptLeavesAPlayableFile)
{
    TempDir dir;
    const std::string project = Fixture(dir, "long.crix");
    const std::string output = dir.File("interrupted.mkv");
    const std::string report = dir.File("progress.txt");
    // The render runs alongside the test, which follows it through the progress report and later
    // signals it.
    CrixProcess process({"render", project, output, "--progress", report}, dir.Path());
    // Wait until encoding is well under way (the file takes the output's place only at the
    // end), then press Ctrl-C.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The last position read from the report; it stays 0 until the report has its first
    // out_time_ms entry.
    long written_ms = 0;
    while (std::chrono::steady_clock::now() < deadline && written_ms < 2000)
    {
        // access returns 0 once the name exists, so each poll also checks that the unfinished file
        // is not yet visible under the output name.
        ASSERT_NE(0, access(output.c_str(), F_OK)) << "the output appeared before the end";
        const std::string text = ReadFile(report);
        // The report can hold many entries, and the last one is the current position.
        const size_t at = text.rfind("out_time_ms=");
        // 12 is the length of "out_time_ms=", and atol stops at the first character that is not a
        // digit. A number caught half written reads too small, which only means another poll.
        if (at != std::string::npos)
            written_ms = std::atol(text.c_str() + at + 12);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Tells a timeout from success, as the loop ends on either.
    ASSERT_GE(written_ms, 2000) << "the render wrote nothing";
    process.Signal(SIGINT);
    CrixRun run = process.Wait();

    // The shell convention for death by signal: SIGINT is 2, so the code is 130.
    EXPECT_EQ(128 + SIGINT, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("interrupted")) << run.err;
    ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_GT(file.video_frames, 0);
    // 40 s at 25 fps would be 1000 frames, so a render that ran to its end despite the signal
    // fails here.
    EXPECT_LT(file.video_frames, 1000); // stopped before the 40 s end
    EXPECT_GT(file.audio_samples, 0);
    // Both tracks end together (within a frame of each).
    EXPECT_NEAR(file.video_frames / file.frame_rate,
                static_cast<double>(file.audio_samples) / file.sample_rate, 0.045);
}

struct SkipCase
{
    const char* fixture;
    const char* clip;   // the item 1 that cannot play
    const char* reason; // the host's message for it
};

void PrintTo(const SkipCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class CrixSkipTest : public ::testing::TestWithParam<SkipCase>
{
};

// Renders the same project twice: by default the bad clip costs only a warning, while --strict
// turns it into a failure.
TEST_P(CrixSkipTest, SkippedClipIsNamedAndStrictFails)
{
    const SkipCase& c = GetParam();
    TempDir dir;
    const std::string project = Fixture(dir, c.fixture);
    // Items are counted from 0, so this is the second one. The text must match the message
    // exactly, with the path as Media gives it.
    const std::string item = "item 1 (" + Media(c.clip) + ")";
    const std::string output = dir.File("skipped.mkv");

    CrixRun run = RunCrix({"render", project, output});
    ASSERT_EQ(0, run.exit_code) << run.err;
    // The match ends before the error number, which may differ between the cases.
    const size_t warning = run.err.find("warning: " + item + " is skipped: error ");
    EXPECT_NE(std::string::npos, warning) << run.err;
    // Searching from the warning on ties the reason to it. If the warning was not found, this
    // search starts at npos and fails too.
    EXPECT_NE(std::string::npos, run.err.find(c.reason, warning)) << run.err;
    ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    // Two seconds at 25 fps make 50 frames.
    EXPECT_GE(file.video_frames, 50); // the two playable seconds at least

    CrixRun strict = RunCrix({"render", project, dir.File("strict.mkv"), "--strict"});
    EXPECT_EQ(1, strict.exit_code);
    // Position 0 means that the last line begins with "error ", not merely that it contains it.
    EXPECT_EQ(0u, LastLine(strict.err).find("error ")) << strict.err;
    EXPECT_NE(std::string::npos, LastLine(strict.err).find(item)) << strict.err;
}

INSTANTIATE_TEST_SUITE_P(Clips, CrixSkipTest,
                         ::testing::Values(
                             // The file does not exist: missing since the project was read.
                             SkipCase{"missing_clip.crix", "no_such_clip.mp4", "can not read"},
                             // No video on a video-only timeline: missing as well.
                             SkipCase{"unplayable_clip.crix", "audio_only.m4a",
                                      "Source file has no video stream"}),
                         [](const ::testing::TestParamInfo<SkipCase>& info)
                         {
                             // The name is cut at the first dot, so "missing_clip.crix" gives
                             // "missing_clip". Fixtures must differ before the dot to keep the
                             // test names unique.
                             std::string name = info.param.fixture;
                             return name.substr(0, name.find('.'));
                         });

TEST(CrixInfo, ReportsMissingItemWithTheHostsReason)
{
    TempDir dir;
    const std::string project = Fixture(dir, "missing_clip.crix");
    CrixRun run = RunCrix({"info", project, "--json"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_DOUBLE_EQ(2000.0, JsonNumber(run.out, "duration_ms"));
    // An offset into the JSON. Lookups starting from it pass over item 0, which has fields of the
    // same names.
    const size_t missing = JsonItem(run.out, 1);
    EXPECT_NE(std::string::npos, run.out.find("\"missing\": true", missing));
    EXPECT_EQ(0.0, JsonNumber(run.out, "play_duration_ms", missing));
    EXPECT_NE(0.0, JsonNumber(run.out, "error_code", missing));
    EXPECT_NE(std::string::npos, run.out.find("can not read", missing)) << run.out;
    EXPECT_EQ(1000.0, JsonNumber(run.out, "play_duration_ms", JsonItem(run.out, 2)));
    // Item 2 starts where item 0 ends, at 1000 ms, because the missing item between them takes no
    // time on the timeline.
    EXPECT_EQ(1000.0, JsonNumber(run.out, "timeline_start_ms", JsonItem(run.out, 2)));

    CrixRun text = RunCrix({"info", project});
    ASSERT_EQ(0, text.exit_code) << text.err;
    EXPECT_NE(std::string::npos, text.out.find("no_such_clip.mp4  [MISSING]")) << text.out;
}

// A source string naming a title its file does not have cannot play: the item is missing, with
// the host's reason, and the movie's length leaves it out as the listing does.
TEST(CrixInfo, ItemNamingATitleTheFileLacksIsMissing)
{
    TempDir dir;
    const std::string project = dir.File("title.crix");
    const std::string clip = Media(TestMedia::kShortGopMp4.file);
    const std::string ts = Media(TestMedia::kTwoProgramsTs.file);
    // The first item asks for title 99 through its source string, and the second is an ordinary
    // clip. Each is trimmed to 1000 ms, so the length shows which of them counted.
    WriteFile(project, "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\">"
                       "<item source=\"" +
                           ts + "?movieid=99\" trim_end=\"1000\"/><item source=\"" + clip +
                           "\" trim_end=\"1000\"/></timeline></crix>");
    CrixRun run = RunCrix({"info", project, "--json"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    const size_t title = JsonItem(run.out, 0);
    EXPECT_NE(std::string::npos, run.out.find("\"missing\": true", title)) << run.out;
    EXPECT_EQ(0.0, JsonNumber(run.out, "play_duration_ms", title));
    EXPECT_NE(std::string::npos, run.out.find("has no movie 99", title)) << run.out;
    // Had the missing item kept its 1000 ms, this one would start at 1000 and the movie would last
    // 2000.
    EXPECT_EQ(0.0, JsonNumber(run.out, "timeline_start_ms", JsonItem(run.out, 1)));
    EXPECT_EQ(1000.0, JsonNumber(run.out, "duration_ms"));
}

// A hand-written project may give an effect's parameters in any order, twice, or without a
// value: crix info lists those the effect is made with, by name, the first value of each.
TEST(CrixInfo, ListsEffectParametersAsTheyAreApplied)
{
    TempDir dir;
    const std::string project = dir.File("params.crix");
    // sigma comes first and again later with 9, radius stands between them, and steps has no
    // value. What should remain is radius=4 and sigma=2, in name order, without steps.
    WriteFile(project, "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\">"
                       "<item source=\"" +
                           Media(TestMedia::kShortGopMp4.file) +
                           "\" trim_end=\"1000\"><video_effects><effect name=\"blur\">"
                           "<param name=\"sigma\" value=\"2\"/><param name=\"radius\" "
                           "value=\"4\"/><param name=\"sigma\" value=\"9\"/><param "
                           "name=\"steps\"/></effect></video_effects></item></timeline></crix>");
    CrixRun text = RunCrix({"info", project});
    ASSERT_EQ(0, text.exit_code) << text.err;
    EXPECT_NE(std::string::npos,
              text.out.find("     effect blur radius=4 sigma=2 at 0 ms to the end\n"))
        << text.out;
    CrixRun json = RunCrix({"info", project, "--json"});
    ASSERT_EQ(0, json.exit_code) << json.err;
    // The literal includes line breaks and indentation. The closing brace straight after sigma
    // shows that neither steps nor a second sigma follows.
    EXPECT_NE(std::string::npos, json.out.find("\"params\": {\n            \"radius\": \"4\",\n"
                                               "            \"sigma\": \"2\"\n          }"))
        << json.out;
}

} // namespace
} // namespace CrixTest
