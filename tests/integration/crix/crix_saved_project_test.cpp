// Projects built with crix edit, which saves the source properties it learnt with the items,
// then played: crix info (text and JSON), crix frames and crix render agree on what plays, also
// for an audio-only clip in a timeline with pictures and for a clip removed from disk after the
// project was saved.
#include <filesystem>

#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"
#include "media_readback.h"
#include "tests/media/test_media.h"

namespace CrixTest
{
namespace
{

// Builds a project with crix edit: new, then one add per item (source, trim).
void Build(const std::string& project,
           const std::vector<std::pair<std::string, std::string>>& items)
{
    CrixRun made = RunCrix({"edit", project, "new", "--mode", "0", "--size", "320x240", "--fps",
                            "25", "--samplerate", "48000", "--channels", "2"});
    ASSERT_EQ(0, made.exit_code) << made.err;
    for (const auto& [source, trim] : items)
    {
        CrixRun added = RunCrix({"edit", project, "add", source, "--trim", trim});
        ASSERT_EQ(0, added.exit_code) << added.err;
    }
}

// What each command says the project plays: every one of them must agree.
void ExpectPlays(const std::string& project, const std::string& dir, int missing_item,
                 double duration_ms, int first_item_after, const std::string& gone_name)
{
    CrixRun json = RunCrix({"info", project, "--json"});
    ASSERT_EQ(0, json.exit_code) << json.err;
    EXPECT_EQ(duration_ms, JsonNumber(json.out, "duration_ms")) << json.out;
    const size_t missing = JsonItem(json.out, missing_item);
    const size_t next = JsonItem(json.out, missing_item + 1);
    EXPECT_NE(std::string::npos, json.out.substr(missing, next - missing).find("\"missing\": true"))
        << json.out;
    EXPECT_EQ(0.0, JsonNumber(json.out, "play_duration_ms", missing));
    EXPECT_EQ(first_item_after, JsonNumber(json.out, "timeline_start_ms", next)) << json.out;

    CrixRun text = RunCrix({"info", project});
    ASSERT_EQ(0, text.exit_code) << text.err;
    EXPECT_NE(std::string::npos, text.out.find(gone_name + "  [MISSING]")) << text.out;
    EXPECT_NE(std::string::npos,
              text.out.find("duration " + std::to_string(int(duration_ms) / 1000)))
        << text.out;

    const int slots = static_cast<int>(duration_ms) / 40;
    CrixRun frames = RunCrix({"frames", project});
    ASSERT_EQ(0, frames.exit_code) << frames.err;
    const std::string summary = LastLine(frames.out);
    EXPECT_NE(std::string::npos, summary.find("shown=" + std::to_string(slots) + " ")) << summary;
    EXPECT_NE(std::string::npos,
              summary.find("samples=" + std::to_string(static_cast<int>(duration_ms) * 48)))
        << summary;

    const std::string output = dir + "/out.mkv";
    CrixRun render = RunCrix({"render", project, output, "-y"});
    ASSERT_EQ(0, render.exit_code) << render.err;
    EXPECT_NE(std::string::npos, render.err.find("item " + std::to_string(missing_item) + " ("))
        << "the render names the missing item:\n"
        << render.err;
    const ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(slots, file.video_frames);
    EXPECT_NEAR(duration_ms / 1000.0, file.duration, 0.05);
}

// The first item is an audio-only clip: the next edit stores its sound's properties, and from
// then on it is missing as it was before, in every command.
TEST(CrixSavedProject, AudioOnlyClipInATimelineWithPicturesIsMissingInEveryCommand)
{
    TempDir dir;
    const std::string project = dir.File("p.crix");
    Build(project, {{Media(TestMedia::kAudioOnlyM4a.file), "1000..3000"},
                    {Media(TestMedia::kPcmPositionMov.file), "0..2000"}});
    ASSERT_NE(std::string::npos, ReadFile(project).find("org_samplerate")) << ReadFile(project);
    ExpectPlays(project, dir.Path(), 0, 2000, 0, TestMedia::kAudioOnlyM4a.file);
}

// A clip removed from disk after the project was saved with its properties is missing, in
// every command, as a project copied without its media is.
TEST(CrixSavedProject, ClipRemovedAfterSavingIsMissingInEveryCommand)
{
    TempDir dir;
    const std::string copy = dir.File("copy.mov");
    std::filesystem::copy_file(Media(TestMedia::kPcmPositionMov.file), copy);
    const std::string project = dir.File("p.crix");
    Build(project, {{Media(TestMedia::kPcmPositionMov.file), "0..1000"},
                    {copy, "2000..3000"},
                    {Media(TestMedia::kPcmPositionMov.file), "1000..2000"}});
    ASSERT_NE(std::string::npos, ReadFile(project).find("org_width")) << ReadFile(project);
    std::filesystem::remove(copy);
    ExpectPlays(project, dir.Path(), 1, 2000, 1000, "copy.mov");
}

} // namespace
} // namespace CrixTest
