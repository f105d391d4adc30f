// Rendering on many machines: crix plan cuts the timeline into segments on frame slots, crix
// render --segment K/N renders one as a part, crix join puts the parts together. The join of
// raw and lossless parts is the whole render frame for frame and sample for sample; an H.264 +
// AAC join has the whole render's frames, times and samples, every part starts with a key
// frame; a part renders to the same bytes every time; and the join refuses what does not join.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"
#include "join_project.h"
#include "media_readback.h"
#include "zentro/error_codes.h"

namespace CrixTest
{
namespace
{

// Renders the N segments of project into dir as part-K.EXT; the extra options go to each.
std::vector<std::string> RenderParts(const TempDir& dir, const std::string& project, int count,
                                     const std::string& extension,
                                     const std::vector<std::string>& extra = {})
{
    std::vector<std::string> parts;
    for (int k = 1; k <= count; ++k)
    {
        const std::string path = dir.File("part-" + std::to_string(k) + extension);
        std::vector<std::string> args = {
            "render", project,     path,
            "-y",     "--segment", std::to_string(k) + "/" + std::to_string(count)};
        args.insert(args.end(), extra.begin(), extra.end());
        CrixRun run = RunCrix(args);
        EXPECT_EQ(0, run.exit_code) << run.err;
        parts.push_back(path);
    }
    return parts;
}

CrixRun Join(const std::vector<std::string>& parts, const std::string& output,
             const std::vector<std::string>& extra = {"-y"})
{
    std::vector<std::string> args = {"join"};
    args.insert(args.end(), parts.begin(), parts.end());
    args.insert(args.end(), {"-o", output});
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCrix(args);
}

std::string Whole(const TempDir& dir, const std::string& project, const std::string& name,
                  const std::vector<std::string>& extra = {})
{
    const std::string path = dir.File(name);
    std::vector<std::string> args = {"render", project, path, "-y"};
    args.insert(args.end(), extra.begin(), extra.end());
    CrixRun run = RunCrix(args);
    EXPECT_EQ(0, run.exit_code) << run.err;
    return path;
}

class CrixFarm : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(project_ = MakeJoinProject(dir_)); }

    TempDir dir_;
    JoinProject project_;
};

struct LosslessCase
{
    const char* extension;
    std::vector<std::string> options;
};

TEST_F(CrixFarm, LosslessJoinOfAnyCountIsTheWholeRender)
{
    const LosslessCase cases[] = {{".nut", {}}, {".mkv", {"--vcodec", "ffv1", "--acodec", "flac"}}};
    for (const LosslessCase& c : cases)
    {
        const DecodedTracks whole =
            DecodeTracks(Whole(dir_, project_.path, "whole" + std::string(c.extension), c.options));
        ASSERT_TRUE(whole.opened) << whole.error;
        ASSERT_GT(whole.pictures.size(), 200u);
        for (int count : {2, 3, 4, 7})
        {
            SCOPED_TRACE(std::string(c.extension) + ", " + std::to_string(count) + " segments");
            const std::vector<std::string> parts =
                RenderParts(dir_, project_.path, count, c.extension, c.options);
            const std::string joined = dir_.File("joined" + std::string(c.extension));
            CrixRun run = Join(parts, joined);
            ASSERT_EQ(0, run.exit_code) << run.err;
            ExpectSameTracks(whole, DecodeTracks(joined));
        }
    }
}

TEST_F(CrixFarm, H264AacJoinHasTheWholeRendersFramesTimesAndSamples)
{
    const DecodedTracks whole = DecodeTracks(Whole(dir_, project_.path, "whole.mp4"));
    ASSERT_TRUE(whole.opened) << whole.error;
    const std::vector<std::string> parts = RenderParts(dir_, project_.path, 4, ".mkv");
    for (const std::string& part : parts)
        EXPECT_TRUE(StartsWithKeyFrame(part)) << part;
    const std::string path = dir_.File("joined.mp4");
    CrixRun run = Join(parts, path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    const DecodedTracks joined = DecodeTracks(path);
    ASSERT_TRUE(joined.opened) << joined.error;

    // The pictures are encoded anew in each part, so they are compared by the frame number
    // every generated picture carries; the sound is encoded once from the same samples.
    ExpectSameFramesTimesAndSamples(whole, joined);
}

TEST_F(CrixFarm, ASegmentRendersToTheSameBytesEveryTime)
{
    const std::string first = dir_.File("first.mkv");
    const std::string second = dir_.File("second.mkv");
    for (const std::string& path : {first, second})
    {
        CrixRun run = RunCrix({"render", project_.path, path, "--segment", "2/3"});
        ASSERT_EQ(0, run.exit_code) << run.err;
    }
    const std::string bytes = ReadFile(first);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == ReadFile(second)) << "the part differs from run to run";
}

TEST(CrixFarmFaults, AnInterruptedPartIsNotLeftForTheJoin)
{
    // A scheduler stops a task with SIGTERM (scancel, a time limit): the part it was writing
    // is not taken for a whole one, and the join names the segment as missing.
    TempDir dir;
    const std::string project = Fixture(dir, "long.crix"); // 40 s
    const std::string second = dir.File("part-2.mkv");
    CrixRun rendered = RunCrix({"render", project, second, "--segment", "2/2"});
    ASSERT_EQ(0, rendered.exit_code) << rendered.err;
    const std::string first = dir.File("part-1.mkv");
    const std::string report = dir.File("progress.txt");
    CrixProcess process({"render", project, first, "--segment", "1/2", "--progress", report},
                        dir.Path());
    // The part is written into a file without a name: its first progress block tells that it
    // has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline &&
           ReadFile(report).find("progress=") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(ReadFile(report).find("progress="), std::string::npos) << "the render did not start";
    process.Signal(SIGTERM);
    CrixRun run = process.Wait();
    EXPECT_EQ(128 + SIGTERM, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("is not written")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(std::string::npos, dir.Listing().find("crix-partial")) << dir.Listing();

    CrixRun join = Join({second}, dir.File("out.mp4"));
    EXPECT_EQ(1, join.exit_code) << join.err;
    EXPECT_NE(std::string::npos, join.err.find("segment 1 of 2 (plan ")) << join.err;
}

TEST_F(CrixFarm, JoinRefusesPartsThatDoNotMakeTheWhole)
{
    const std::vector<std::string> parts = RenderParts(dir_, project_.path, 3, ".nut");
    // Segment 1 of another plan of the same project (two segments).
    const std::string other = dir_.File("other-1.nut");
    CrixRun other_run = RunCrix({"render", project_.path, other, "--segment", "1/2"});
    ASSERT_EQ(0, other_run.exit_code) << other_run.err;
    const std::string unlike = dir_.File("unlike-2.mkv");
    CrixRun unlike_run = RunCrix({"render", project_.path, unlike, "--segment", "2/3", "--vcodec",
                                  "ffv1", "--acodec", "flac"});
    ASSERT_EQ(0, unlike_run.exit_code) << unlike_run.err;
    const std::string plain = dir_.File("plain.nut");
    CrixRun plain_run = RunCrix({"render", project_.path, plain, "--to", "1000"});
    ASSERT_EQ(0, plain_run.exit_code) << plain_run.err;

    struct Case
    {
        const char* what;
        std::vector<std::string> parts;
        const char* message; // a part of the error message
    };
    const Case cases[] = {
        {"a segment missing", {parts[0], parts[2]}, "segment 2 of 3 (plan "},
        {"two missing", {parts[1]}, "segments 1, 3 of 3 (plan "},
        {"a segment twice", {parts[0], parts[1], parts[1], parts[2]}, "is given twice"},
        {"another plan", {parts[0], other, parts[1], parts[2]}, "parts of different plans"},
        {"another encoding", {parts[0], unlike, parts[2]}, "must be encoded alike"},
        {"no part at all",
         {parts[0], plain, parts[1], parts[2]},
         "is no part of a segmented render"},
    };
    const std::string output = dir_.File("joined.nut");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CrixRun run = Join(c.parts, output);
        EXPECT_EQ(1, run.exit_code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(std::to_string(Zentro::kErrBadFile))) << run.err;
        EXPECT_EQ("", ReadFile(output)) << "a refused join left a file";
    }
    // The parts in any order join; then the output exists and is replaced only with -y.
    CrixRun joined = Join({parts[2], parts[0], parts[1]}, output, {});
    ASSERT_EQ(0, joined.exit_code) << joined.err;
    const std::string first = ReadFile(output);
    for (const char* refusal : {"", "-n"})
    {
        CrixRun again =
            Join(parts, output,
                 refusal[0] ? std::vector<std::string>{refusal} : std::vector<std::string>{});
        EXPECT_EQ(1, again.exit_code) << again.err;
        EXPECT_TRUE(first == ReadFile(output));
    }
    CrixRun onto_part = Join(parts, parts[1]);
    EXPECT_EQ(1, onto_part.exit_code) << onto_part.err;
    EXPECT_NE(std::string::npos, onto_part.err.find("one of the parts being joined"))
        << onto_part.err;
    EXPECT_EQ(std::string::npos, dir_.Listing().find("crix-partial")) << dir_.Listing();
}

} // namespace
} // namespace CrixTest

namespace CrixTest
{
namespace
{

struct PlannedSegment
{
    int64_t from_ms = 0;
    int64_t to_ms = 0;
    int64_t first_slot = 0;
    int64_t end_slot = 0;
    int64_t cost_ms = 0;
};

// The segments of crix plan --json, checked against its plain lines.
std::vector<PlannedSegment> Plan(const std::string& project, const std::vector<std::string>& how)
{
    std::vector<std::string> args = {"plan", project};
    args.insert(args.end(), how.begin(), how.end());
    CrixRun lines = RunCrix(args);
    args.push_back("--json");
    CrixRun json = RunCrix(args);
    EXPECT_EQ(0, lines.exit_code) << lines.err;
    EXPECT_EQ(0, json.exit_code) << json.err;
    std::vector<PlannedSegment> segments;
    const size_t count = static_cast<size_t>(JsonNumber(json.out, "count"));
    const std::string plan_id = json.out.substr(json.out.find("\"plan\": \"") + 9, 16);
    EXPECT_NE(std::string::npos, lines.out.find("# plan " + plan_id)) << lines.out;
    size_t at = json.out.find("\"segments\"");
    for (size_t k = 1; k <= count; ++k)
    {
        at = json.out.find("\"segment\": " + std::to_string(k), at);
        if (at == std::string::npos)
        {
            ADD_FAILURE() << "no segment " << k << " in " << json.out;
            break;
        }
        PlannedSegment segment;
        segment.from_ms = static_cast<int64_t>(JsonNumber(json.out, "from_ms", at));
        segment.to_ms = static_cast<int64_t>(JsonNumber(json.out, "to_ms", at));
        segment.first_slot = static_cast<int64_t>(JsonNumber(json.out, "first_slot", at));
        segment.end_slot = static_cast<int64_t>(JsonNumber(json.out, "end_slot", at));
        segment.cost_ms = static_cast<int64_t>(JsonNumber(json.out, "cost_ms", at));
        const std::string line =
            std::to_string(k) + "/" + std::to_string(count) + " " +
            std::to_string(segment.from_ms) + ".." + std::to_string(segment.to_ms) + " slots " +
            std::to_string(segment.first_slot) + ".." + std::to_string(segment.end_slot) +
            " cost " + std::to_string(segment.cost_ms) + "\n";
        EXPECT_NE(std::string::npos, lines.out.find(line)) << line << " not in\n" << lines.out;
        segments.push_back(segment);
    }
    return segments;
}

TEST(CrixPlan, SegmentsStartOnSlotsAndCoverTheTimeline)
{
    TempDir dir;
    JoinProject project;
    ASSERT_NO_FATAL_FAILURE(project = MakeJoinProject(dir));
    for (int count : {1, 2, 4, 7, 50})
    {
        SCOPED_TRACE(std::to_string(count) + " segments");
        const std::vector<PlannedSegment> segments =
            Plan(project.path, {"--segments", std::to_string(count)});
        ASSERT_EQ(static_cast<size_t>(count), segments.size());
        int64_t from = 0;
        int64_t slot = 0;
        for (const PlannedSegment& segment : segments)
        {
            EXPECT_EQ(from, segment.from_ms);
            EXPECT_EQ(slot, segment.first_slot);
            EXPECT_LT(segment.first_slot, segment.end_slot);
            // Slot k of the 29.97 fps grid starts at k x 1001 / 30 ms: the cut lies after slot
            // k - 1's start and no later than slot k's (its start rounded down, or an item's
            // start in the slot before), so the segment begins with slot k.
            EXPECT_LE(segment.from_ms * 30, segment.first_slot * 1001);
            if (segment.first_slot > 0)
            {
                EXPECT_GT(segment.from_ms * 30, (segment.first_slot - 1) * 1001);
            }
            from = segment.to_ms;
            slot = segment.end_slot;
        }
        EXPECT_EQ(project.duration_ms, from);
        EXPECT_EQ((int64_t{project.duration_ms} * 30 + 1000) / 1001, slot);
    }
    // 6743 ms in segments of at most 2 s: four.
    EXPECT_EQ(4u, Plan(project.path, {"--segment-length", "2s"}).size());
}

TEST(CrixPlan, CostCountsTheDecodingBeforeAnItemsFirstPicture)
{
    // 3 s of a clip with a key frame every 12 pictures, then 2 s of a clip with one key frame
    // in 10 s: played from 8 s, its first picture costs 8 s of decoding. Cut by length, the
    // two halves would meet at 2.5 s; by cost, the second clip is a segment of its own.
    struct Case
    {
        int second_trim_start;
        int64_t cut_ms;    // where the first segment ends,
        int64_t within_ms; // give or take (a GOP of the first clip: 480 ms)
    };
    const Case cases[] = {{8000, 3000, 0}, {0, 2500, 480}};
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("second clip from " + std::to_string(c.second_trim_start));
        const std::string project = dir.File("p.crix");
        WriteFile(project, "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\">"
                           "<item source=\"" +
                               Media("short_gop.mp4") +
                               "\" trim_start=\"0\" trim_end=\"3000\"/><item source=\"" +
                               Media("long_gop.mp4") + "\" trim_start=\"" +
                               std::to_string(c.second_trim_start) + "\" trim_end=\"" +
                               std::to_string(c.second_trim_start + 2000) +
                               "\"/></timeline></crix>\n");
        const std::vector<PlannedSegment> segments = Plan(project, {"--segments", "2"});
        ASSERT_EQ(2u, segments.size());
        EXPECT_NEAR(c.cut_ms, segments[0].to_ms, c.within_ms);
        if (c.second_trim_start > 0)
        {
            EXPECT_GE(segments[1].cost_ms, 2000 + c.second_trim_start);
        }
    }
}

TEST(CrixPlan, CutsKeepOutOfAnItemThatFadesOutSoThePartsStillJoinExactly)
{
    // The middle item's sound is replacement audio, which a part starting inside the item gets
    // in frames cut elsewhere than the whole render's, so its fade-out would step at other
    // times. Cut by cost alone, two segments would meet inside it; the plan cuts at an item
    // start instead, and the parts join exactly.
    TempDir dir;
    const std::string project = dir.File("p.crix");
    WriteFile(project, "<crix><timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" "
                       "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">"
                       "<item source=\"" +
                           Media("pcm_position.mov") + "\" trim_end=\"1000\"/><item source=\"" +
                           Media("video_only.mp4") + "\" replace_audio_source=\"" +
                           Media("audio_only.m4a") + "\" audio_fadeout=\"300\"/><item source=\"" +
                           Media("pcm_position.mov") +
                           "\" trim_end=\"1000\"/></timeline></crix>\n");
    const std::vector<PlannedSegment> segments = Plan(project, {"--segments", "2"});
    ASSERT_EQ(2u, segments.size());
    EXPECT_TRUE(segments[1].from_ms == 1000 || segments[1].from_ms == 3000)
        << "cut at " << segments[1].from_ms;

    const DecodedTracks whole = DecodeTracks(Whole(dir, project, "whole.nut"));
    const std::vector<std::string> parts = RenderParts(dir, project, 2, ".nut");
    const std::string joined = dir.File("joined.nut");
    CrixRun run = Join(parts, joined);
    ASSERT_EQ(0, run.exit_code) << run.err;
    ExpectSameTracks(whole, DecodeTracks(joined));
}

TEST(CrixPlan, WrongCountsAreUsageErrors)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix"); // 1600 ms: 40 slots
    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"plan", project}, "give either --segments N or --segment-length TIME"},
        {{"plan", project, "--segments", "2", "--segment-length", "1s"}, "give either"},
        {{"plan", project, "--segments", "0"}, "--segments: must be between 1 and"},
        {{"plan", project, "--segments", "41"}, "holds 40 frame slots: at most that many"},
        {{"render", project, "p.nut", "--segment", "3/2"}, "is not K/N with 1 <= K <= N"},
        {{"render", project, "p.nut", "--segment", "1/2", "--from", "10"}, "the plan chooses"},
        {{"join", project}, "-o OUTPUT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0] + " " + c.message);
        CrixRun run = RunCrix(c.args);
        EXPECT_EQ(2, run.exit_code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    }
    EXPECT_EQ(40u, Plan(project, {"--segments", "40"}).size());
}

} // namespace
} // namespace CrixTest
