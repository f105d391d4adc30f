// crix and the files around a project: paths in a project are taken from the project's own
// directory wherever crix runs, a render never destroys a file that is already there (an
// existing output, one of the project's inputs, the old file when the render fails), and a
// render that delivers nothing fails.
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_process.h"
#include "media_readback.h"
#include "tests/media/test_media.h"

namespace CrixTest
{
namespace
{

namespace fs = std::filesystem;

// Follows symbolic links, so a link whose target is gone counts as absent, as does a path that
// stat cannot reach for some other reason.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Names in dir that a render left behind besides the ones expected.
std::vector<std::string> LeftOvers(const std::string& dir)
{
    // Only dir itself is searched, not its subdirectories, so a test that renders into a
    // subdirectory has to pass that one. The marker may stand anywhere in the file name.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("crix-partial") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// Both strings are pasted into the XML as they are, without escaping, so callers pass well-formed
// attributes and complete item elements. An empty items string gives a timeline without items.
std::string Project(const std::string& timeline_attributes, const std::string& items,
                    const std::string& mode = "0")
{
    return "<crix>\n    <timeline mode=\"" + mode + "\" " + timeline_attributes + ">\n" + items +
           "    </timeline>\n</crix>\n";
}

// A reel as a user keeps it: reel/reel.crix names its clip, watermark (with a mask) and
// subtitles relative to reel/, and one old-style item relative to the directory above, where crix
// used to run.
class ReelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates reel/ and reel/media in one call; the links and the project file below need both
        // to exist.
        fs::create_directories(Reel() + "/media");
        fs::create_symlink(Media(TestMedia::kPcmPositionMov.file), Reel() + "/media/clip.mov");
        fs::create_symlink(Media(TestMedia::kStillPng), Reel() + "/media/logo.png");
        fs::create_symlink(Media(TestMedia::kStillBmp), Reel() + "/media/mask.bmp");
        fs::create_symlink(Media(TestMedia::kSubtitlesSrt), Reel() + "/media/cues.srt");
        // Lies beside reel/, not in it. The project's "old.mp4" would be reel/old.mp4 from the
        // project's directory, which does not exist, so it can only be found when crix runs in the
        // scratch directory.
        fs::create_symlink(Media(TestMedia::kShortGopMp4.file), dir_.File("old.mp4"));
        WriteFile(
            ReelProject(),
            Project("width=\"320\" height=\"240\" fps=\"25\"",
                    "        <item source=\"media/clip.mov\" trim_start=\"0\" "
                    "trim_end=\"1000\" extern_subtitle_path=\"media/cues.srt\">\n"
                    "            <watermarks><watermark source=\"media/logo.png\" "
                    "x=\"8\" y=\"8\" width=\"64\" height=\"48\" "
                    "any_shape_watermark_mask_path=\"media/mask.bmp\"/></watermarks>\n"
                    "        </item>\n"
                    "        <item source=\"old.mp4\" trim_start=\"0\" trim_end=\"400\"/>\n"));
    }

    std::string Reel() const { return dir_.File("reel"); }
    std::string ReelProject() const { return Reel() + "/reel.crix"; }

    // GoogleTest builds a new fixture object for each test, so a test that edits the project does
    // not change it for the others.
    TempDir dir_;
};

TEST_F(ReelFixture, ClipsAreFoundFromTheProjectsDirectoryWhereverCrixRuns)
{
    struct Case
    {
        std::string run_dir;
        std::string project;
        bool old_item_found; // found only relative to the directory crix runs in
    };
    // The first two run directories hold no media/clip.mov of the test's own, so there the clip
    // can only come from the project's directory. The third run starts beside the project, where
    // old.mp4 is out of reach because it lies one level up.
    const Case cases[] = {
        {dir_.Path(), "reel/reel.crix", true},
        {"/", ReelProject(), false},
        {Reel(), "reel.crix", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("in " + c.run_dir + ": " + c.project);
        RunOptions options;
        options.run_dir = c.run_dir;
        // A missing item does not make info fail: exit code 0 is expected in the cases where
        // old.mp4 is not found too. The flags in the JSON have to tell.
        CrixRun run = RunCrix({"info", c.project, "--json"}, options);
        ASSERT_EQ(0, run.exit_code) << run.err;
        // Splits the JSON text where the second item begins: what comes before belongs to item 0,
        // the rest to item 1. This relies on an item's index being printed ahead of its missing
        // flag.
        const size_t second = run.out.find("\"index\": 1");
        ASSERT_NE(std::string::npos, second) << run.out;
        EXPECT_EQ(std::string::npos, run.out.substr(0, second).find("\"missing\": true"))
            << "the project-relative clip is missing\n"
            << run.out;
        // The search starts at the second item, so npos means that item was found. Both sides are
        // booleans, which checks the found and the missing case with one line.
        EXPECT_EQ(c.old_item_found, run.out.find("\"missing\": true", second) == std::string::npos)
            << run.out;
    }
}

TEST_F(ReelFixture, WatermarkAndSubtitlesAreFoundFromTheProjectsDirectory)
{
    // The same frames wherever crix runs, and not those of the clip without its decorations.
    auto frames = [&](const std::string& run_dir, const std::string& project)
    {
        // The checks in this lambda are EXPECT and not ASSERT because a fatal assertion returns
        // without a value, which does not compile in a function that returns a string.
        RunOptions options;
        options.run_dir = run_dir;
        CrixRun run = RunCrix({"frames", project, "--max", "40"}, options);
        EXPECT_EQ(0, run.exit_code) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("warning")) << run.err;
        return run.out;
    };
    const std::string beside = frames(Reel(), "reel.crix");
    const std::string elsewhere = frames("/", ReelProject());
    // Two empty listings would compare equal, so the comparison below means something only once
    // there is output.
    ASSERT_FALSE(beside.empty());
    EXPECT_EQ(beside, elsewhere);

    // Lies above reel/ and is played from "/", so it names the clip by absolute path. Clip and
    // trim are those of the decorated item.
    const std::string plain = dir_.File("plain.crix");
    WriteFile(plain, Project("width=\"320\" height=\"240\" fps=\"25\"",
                             "        <item source=\"" + Reel() +
                                 "/media/clip.mov\" trim_start=\"0\" trim_end=\"1000\"/>\n"));
    EXPECT_NE(frames("/", plain), elsewhere) << "watermark and subtitles were not drawn";
}

TEST_F(ReelFixture, EditStoresPathsRelativeToTheProject)
{
    fs::create_directories(dir_.File("library"));
    fs::create_symlink(Media(TestMedia::kShortGopMp4.file), dir_.File("library/b.mp4"));
    fs::create_symlink(Media(TestMedia::kSubtitlesSrt), dir_.File("library/b.srt"));
    RunOptions in_scratch;
    in_scratch.run_dir = dir_.Path();
    // The two commands work on the same project file in turn. It starts with items 0 and 1, so the
    // added ones become items 2 and 3.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"edit", "reel/reel.crix", "add", "library/b.mp4", "--trim",
                                   "0..500", "--subtitles", "library/b.srt"},
          std::vector<std::string>{"edit", "reel/reel.crix", "add", dir_.File("library/b.mp4")}})
    {
        CrixRun run = RunCrix(args, in_scratch);
        ASSERT_EQ(0, run.exit_code) << run.err;
    }
    const std::string text = ReadFile(ReelProject());
    // The argument was relative to the run directory, the stored path is relative to the project:
    // library/b.mp4 seen from the scratch directory is ../library/b.mp4 seen from reel/.
    EXPECT_NE(std::string::npos, text.find("source=\"../library/b.mp4\"")) << text;
    EXPECT_NE(std::string::npos, text.find("\"../library/b.srt\"")) << text;
    EXPECT_NE(std::string::npos, text.find("source=\"" + dir_.File("library/b.mp4") + "\""))
        << "an absolute path is kept\n"
        << text;
    EXPECT_NE(std::string::npos, text.find("source=\"media/clip.mov\"")) << "existing paths stay";

    // From "/" neither library/b.mp4 nor ../library/b.mp4 leads to the clip by way of the run
    // directory, so the added items are found only if the stored paths are taken from the project.
    RunOptions at_root;
    at_root.run_dir = "/";
    CrixRun info = RunCrix({"info", ReelProject(), "--json"}, at_root);
    ASSERT_EQ(0, info.exit_code) << info.err;
    // Searching from index 2 to the end covers both added items and leaves out item 1, whose
    // old.mp4 is missing when crix runs in "/".
    const size_t third = info.out.find("\"index\": 2");
    ASSERT_NE(std::string::npos, third) << info.out;
    EXPECT_EQ(std::string::npos, info.out.find("\"missing\": true", third)) << info.out;
}

TEST(CrixRenderNothing, FailsNamingTheItems)
{
    struct Case
    {
        const char* name;
        std::string items;
        // All of these must appear in standard error, in no particular order.
        std::vector<std::string> messages;
        const char* mode;
    };
    const Case cases[] = {
        {"every item missing",
         "        <item source=\"nosuch_a.mp4\"/>\n        <item source=\"nosuch_b.mp4\"/>\n",
         {"nothing to render: no item could be played", "item 0 (nosuch_a.mp4)",
          "item 1 (nosuch_b.mp4)"},
         "0"},
        // It opens when the project is read, but has no video for a video-only timeline.
        {"every item skipped while playing",
         "        <item source=\"" + Media("audio_only.m4a") +
             "\" trim_start=\"0\" trim_end=\"1000\"/>\n",
         {"nothing to render: no item could be played", "item 0 (", "audio_only.m4a)"},
         "1"},
        {"no items", "", {"nothing to render", "is empty"}, "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that an output or partial file from one case cannot
        // show up in the next.
        TempDir dir;
        const std::string project = dir.File("p.crix");
        WriteFile(project, Project("width=\"320\" height=\"240\" fps=\"25\"", c.items, c.mode));
        CrixRun run = RunCrix({"render", project, dir.File("out.mkv")});
        EXPECT_EQ(1, run.exit_code) << run.err;
        for (const std::string& message : c.messages)
            EXPECT_NE(std::string::npos, run.err.find(message)) << run.err;
        // find gives 0 only when the last line begins with "error "; the same text further along,
        // or absent, fails the check.
        EXPECT_EQ(0u, LastLine(run.err).find("error ")) << run.err;
        // No output under its final name and, with the next check, no partial file either: a
        // render that fails this way leaves the directory as it was.
        EXPECT_FALSE(Exists(dir.File("out.mkv")));
        EXPECT_TRUE(LeftOvers(dir.Path()).empty());
    }
}

TEST(CrixOverwrite, ExistingFilesAreReplacedOnlyWhenAllowed)
{
    struct Case
    {
        const char* name;
        // "@P@" is replaced only as a whole argument, while "@O@" is a prefix whose extension is
        // kept. Each case needs one "@O@" argument, since that is where the file to protect gets
        // its name.
        std::vector<std::string> args; // "@P@" the project, "@O@" the existing file
        int exit_code;
        const char* message; // in standard error; empty: none expected
        bool replaced;
    };
    // Exit code 1 stands for a refusal because of the file, 2 for options that contradict each
    // other. In both the old file has to survive.
    const Case cases[] = {
        {"render refuses", {"render", "@P@", "@O@.mkv"}, 1, "already exists", false},
        {"render -y replaces", {"render", "@P@", "@O@.mkv", "-y"}, 0, "", true},
        {"render --overwrite", {"render", "@P@", "@O@.mkv", "--overwrite"}, 0, "", true},
        {"render -n refuses", {"render", "@P@", "@O@.mkv", "-n"}, 1, "already exists", false},
        {"render -y -n", {"render", "@P@", "@O@.mkv", "-y", "-n"}, 2, "exclude each other", false},
        {"edit new refuses", {"edit", "@O@.crix", "new"}, 1, "already exists", false},
        {"edit new -y", {"edit", "@O@.crix", "new", "-y"}, 0, "", true},
        {"edit --output refuses",
         {"edit", "@P@", "set", "--fps", "30", "--output", "@O@.crix"},
         1,
         "already exists",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string project = Fixture(dir, "two_clips.crix");
        const std::string existing = dir.File("existing");
        const std::string old_text = "<crix><timeline/></crix> the old contents\n";
        std::vector<std::string> args;
        std::string target;
        // Builds the command line and picks up the target on the way: "@O@.mkv" becomes
        // <dir>/existing.mkv in both args and target. An argument shorter than three characters,
        // such as "-y", simply compares unequal.
        for (const std::string& arg : c.args)
        {
            if (arg == "@P@")
                args.push_back(project);
            else if (arg.compare(0, 3, "@O@") == 0)
                args.push_back(target = existing + arg.substr(3));
            else
                args.push_back(arg);
        }
        // Has to come after the loop, which sets target, and before the run, which must find the
        // file in place.
        WriteFile(target, old_text);
        CrixRun run = RunCrix(args);
        EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
        // An empty message is skipped because searching for an empty string succeeds in any text,
        // so the check would say nothing.
        if (*c.message)
        {
            EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        }
        // Replaced is judged by content alone: the file counts as replaced as soon as its text
        // differs from the old one.
        EXPECT_EQ(c.replaced, ReadFile(target) != old_text);
        EXPECT_TRUE(LeftOvers(dir.Path()).empty());
    }

    // Editing a project in place is what edit is for.
    TempDir dir;
    // No -y is given here, yet the existing project may be changed. The closing quote is left out
    // of the text searched for, so "30" followed by decimals is accepted as well.
    const std::string project = Fixture(dir, "two_clips.crix");
    CrixRun run = RunCrix({"edit", project, "set", "--fps", "30"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, ReadFile(project).find("fps=\"30")) << ReadFile(project);
}

TEST(CrixOverwrite, AnInputOfTheProjectIsNeverTheOutput)
{
    TempDir dir;
    // Copies, so that a refusal that does not hold cannot damage the generated media.
    fs::copy_file(Media(TestMedia::kPcmPositionMov.file), dir.File("clip.mov"));
    fs::copy_file(Media(TestMedia::kShortGopMp4.file), dir.File("voice.mp4"));
    // A second name for the same file. Its path has nothing in common with the project's source
    // name, so comparing path strings would not find the match; the identity of the file has to be
    // compared.
    fs::create_hard_link(dir.File("clip.mov"), dir.File("same_clip.mov"));
    // Both files are read before the first run and compared once after the last, so damage done by
    // any run in between shows. The hard link shares the clip's data and needs no check of its
    // own.
    const std::string clip_before = ReadFile(dir.File("clip.mov"));
    const std::string voice_before = ReadFile(dir.File("voice.mp4"));
    const std::string project = dir.File("p.crix");
    WriteFile(project,
              Project("width=\"320\" height=\"240\" fps=\"25\"",
                      "        <item source=\"clip.mov\" trim_start=\"0\" trim_end=\"800\" "
                      "replace_audio_source=\"voice.mp4\"/>\n"));
    struct Case
    {
        std::string output;
        const char* names;
    };
    // The second path goes through sub/ and back and ends at the same clip.mov. The last one is
    // not the source of an item but its replacement audio, which the message has to say.
    const Case cases[] = {
        {dir.File("clip.mov"), "item 0 (clip.mov)"},
        {dir.Path() + "/./sub/../clip.mov", "item 0 (clip.mov)"},
        {dir.File("same_clip.mov"), "item 0 (clip.mov)"},
        {dir.File("voice.mp4"), "replacement audio"},
    };
    // The system looks up sub before it steps back over "..", so without this directory the second
    // path would lead nowhere instead of to the clip.
    fs::create_directories(dir.File("sub"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        // With -y an existing file is no reason to refuse, so the refusal can only come from the
        // output being an input.
        CrixRun run = RunCrix({"render", project, c.output, "-y"});
        EXPECT_EQ(1, run.exit_code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("is an input of the project")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.names)) << run.err;
    }
    // Nor is it where edit saves the project.
    CrixRun edit =
        RunCrix({"edit", project, "set", "--fps", "30", "--output", dir.File("clip.mov"), "-y"});
    EXPECT_EQ(1, edit.exit_code) << edit.err;
    EXPECT_NE(std::string::npos, edit.err.find("is an input of the project (item 0 (clip.mov))"))
        << edit.err;
    EXPECT_EQ(clip_before, ReadFile(dir.File("clip.mov")));
    EXPECT_EQ(voice_before, ReadFile(dir.File("voice.mp4")));
    EXPECT_TRUE(LeftOvers(dir.Path()).empty());
}

// Every file the project reads is an input, however deep: the clip, watermark picture, mask
// and subtitles of a project nested two levels down, and the nested projects themselves.
TEST(CrixOverwrite, AnInputAtAnyDepthIsNeverTheOutput)
{
    TempDir dir;
    fs::copy_file(Media(TestMedia::kPcmPositionMov.file), dir.File("clip.mov"));
    fs::copy_file(Media(TestMedia::kStillPng), dir.File("logo.png"));
    // The same picture as the logo, but copied to a file of its own, so that the message can tell
    // the mask from the watermark picture.
    fs::copy_file(Media(TestMedia::kStillPng), dir.File("mask.png"));
    fs::copy_file(Media(TestMedia::kSubtitlesSrt), dir.File("cues.srt"));
    fs::create_directories(dir.File("deep"));
    // Its paths start with ../ because they are taken from deep/, where this project lies, and not
    // from the outer project or the run directory.
    WriteFile(dir.File("deep/inner.crix"),
              Project("width=\"320\" height=\"240\" fps=\"25\"",
                      "        <item source=\"../clip.mov\" trim_start=\"0\" trim_end=\"800\" "
                      "extern_subtitle_path=\"../cues.srt\"><watermarks><watermark "
                      "source=\"../logo.png\" any_shape_watermark_mask_path=\"../mask.png\"/>"
                      "</watermarks></item>\n"));
    WriteFile(dir.File("middle.crix"), Project("width=\"320\" height=\"240\" fps=\"25\"",
                                               "        <item source=\"deep/inner.crix\"/>\n"));
    // An ordinary clip comes first, so the nested project is item 1 while the items inside it are
    // item 0. A message that mixed up the levels would show the wrong numbers.
    const std::string project = dir.File("outer.crix");
    WriteFile(project, Project("width=\"320\" height=\"240\" fps=\"25\"",
                               "        <item source=\"" + Media(TestMedia::kShortGopMp4.file) +
                                   "\" trim_start=\"0\" trim_end=\"400\"/>\n"
                                   "        <item source=\"middle.crix\"/>\n"));
    const struct
    {
        const char* output;
        // The chain names each level by its file name, so deep/inner.crix appears as inner.crix.
        // The closing bracket in "watermark 0)" matters: it keeps the picture's message apart from
        // the mask's, which goes on with "mask".
        const char* names; // part of the message
    } cases[] = {
        {"clip.mov", "item 1 (middle.crix) > item 0 (inner.crix) > item 0 (clip.mov)"},
        {"logo.png", "item 0 (clip.mov) watermark 0)"},
        {"mask.png", "item 0 (clip.mov) watermark 0 mask"},
        {"cues.srt", "item 0 (clip.mov) subtitles"},
        {"deep/inner.crix", "item 1 (middle.crix) > item 0 (inner.crix)"},
        {"middle.crix", "item 1 (middle.crix)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output);
        const std::string output = dir.File(c.output);
        // Read anew for each case, as each case has another output; the comparison after the run
        // shows that the refusal came before anything was written to it.
        const std::string before = ReadFile(output);
        // The outputs end in .png, .srt or .crix, so the container is named with -f and does not
        // depend on the extension. With -y as well, what is left to refuse is the input itself.
        const CrixRun run = RunCrix({"render", project, output, "-y", "-f", "matroska"});
        EXPECT_EQ(1, run.exit_code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("is an input of the project")) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.names)) << run.err;
        EXPECT_EQ(before, ReadFile(output));
    }
    EXPECT_TRUE(LeftOvers(dir.Path()).empty());
}

TEST(CrixOverwrite, ALinkedOutputReplacesTheFileItLeadsTo)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    fs::create_directories(dir.File("renders"));
    WriteFile(dir.File("renders/take.mkv"), "an older take\n");
    // The link's target is relative and so is resolved from the directory that holds the link, not
    // from where crix runs.
    fs::create_symlink("renders/take.mkv", dir.File("latest.mkv"));
    CrixRun run = RunCrix({"render", project, dir.File("latest.mkv"), "-y"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    // Had the render been moved over the link's own name, latest.mkv would now be a regular file
    // and renders/take.mkv would still hold the old text.
    EXPECT_TRUE(fs::is_symlink(dir.File("latest.mkv")));
    // The old contents were plain text, which does not open as media, so a file that opens is the
    // new render.
    EXPECT_TRUE(ReadMedia(dir.File("renders/take.mkv")).opened);
    // Looks beside the real file, in renders/, and not beside the link.
    EXPECT_TRUE(LeftOvers(dir.File("renders")).empty());
}

TEST(CrixOverwrite, AFailedRenderLeavesTheOldFile)
{
    TempDir dir;
    const std::string project = Fixture(dir, "long.crix");
    const std::string output = dir.File("out.mkv");
    const std::string old_text = "an older render\n";
    WriteFile(output, old_text);
    RunOptions full_disk;
    // 200 KiB, or 204800 bytes. The test depends on the render of long.crix growing beyond this; a
    // fixture that fitted would be written in full and the run would succeed.
    full_disk.file_size_limit = 200 * 1024;
    CrixRun run = RunCrix({"render", project, output, "-y"}, full_disk);
    EXPECT_EQ(1, run.exit_code) << run.err;
    EXPECT_EQ(0u, LastLine(run.err).find("error ")) << run.err;
    // The run had -y and so was allowed to replace the file. The old text must still be there
    // because only a finished render may take its place.
    EXPECT_EQ(old_text, ReadFile(output));
    EXPECT_TRUE(LeftOvers(dir.Path()).empty());
}

TEST(CrixRenderRange, WritesExactlyTheRangesLength)
{
    struct Case
    {
        const char* fps;
        int from;
        int to;
        int64_t frames;
    };
    // A slot counts when from <= start < to. At 30 fps slot 3 starts at exactly 100 ms and is in,
    // slot 87 starts at exactly 2900 ms and is out, which leaves 3 to 86, or 84 frames.
    const Case cases[] = {
        // The slots that start in the range: 30 to 74 (29.97 starts before 1000 ms).
        {"29.97", 1000, 2500, 45},
        {"25", 0, 1000, 25},
        {"25", 1020, 2000, 24}, // 26 to 49: slot 25 starts at 1000 ms, before the range
        {"30", 100, 2900, 84},
    };
    // Shared by all cases, which write the same two names again; from the second case on the
    // render needs its -y to replace range.mkv.
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fps) + " fps, " + std::to_string(c.from) + ".." +
                     std::to_string(c.to));
        const std::string project = dir.File("p.crix");
        WriteFile(
            project,
            Project("width=\"320\" height=\"240\" fps=\"" + std::string(c.fps) + "\"",
                    "        <item source=\"" + Media(TestMedia::kShortGopMp4.file) + "\"/>\n"));
        const std::string output = dir.File("range.mkv");
        // PCM audio decodes to exactly the samples written (AAC adds its priming and padding).
        CrixRun run = RunCrix({"render", project, output, "-y", "--acodec", "pcm_s16le", "--from",
                               std::to_string(c.from), "--to", std::to_string(c.to)});
        ASSERT_EQ(0, run.exit_code) << run.err;
        ReadBack file = ReadMedia(output);
        ASSERT_TRUE(file.opened) << file.error;
        EXPECT_EQ(c.frames, file.video_frames);
        // Audio is held to the requested length and not to the length of the frames: 1020..2000
        // asks for 0.98 s of sound, while its 24 frames at 25 fps cover 0.96 s.
        const double length = (c.to - c.from) / 1000.0;
        // The cast keeps the fraction of a second, which an integer division would drop. The
        // tolerance is one millisecond.
        EXPECT_NEAR(length, static_cast<double>(file.audio_samples) / file.sample_rate, 0.001);
    }
}

} // namespace
} // namespace CrixTest
