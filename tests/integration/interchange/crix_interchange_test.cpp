// crix import and export as a user runs them: a project using every attribute comes back from
// an .otio export as it was (crix info and the frame listing), the cut comes back from an EDL
// and an FCP7 XML, a timeline plays directly, an editor's change wins over crix's metadata, and
// nothing that does not fit or does not read is written or crashes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "crix_listing.h"
#include "interchange_fixture.h"
#include "support/loopback_listener.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_dir.h"

namespace InterchangeTest
{
namespace
{

using CrixTest::ReadFile;
using CrixTest::RunCrix;
using CrixTest::WriteFile;
using TestSupport::TempDir;

// The names passed in come from TestMedia constants, and the result is an absolute or relative
// path depending on how the build defines CLIPROW_TEST_MEDIA_DIR. The file's existence is not
// checked here, so a wrong name shows up later as a failing crix run or a missing item.
std::string MediaFile(const char* name)
{
    return std::string(CLIPROW_TEST_MEDIA_DIR) + "/" + name;
}

// A project of three items with every attribute crix holds: trims time-based and
// frame-accurate, a stream choice, crop, pad, fades, volume, deinterlacing, effects with
// parameters, a watermark with an effect, subtitles, replacement audio of an item and of the
// timeline, and the output format.
std::string EveryAttribute(const TempDir& dir)
{
    // Each step is a separate crix run that rewrites the same project file, so the order matters:
    // "new" creates it, the three adds make items 0, 1 and 2, and the later commands address those
    // items by index.
    const std::string p = dir.File("every.crix");
    Crix({"edit", p, "new", "--mode", "0", "--size", "320x240", "--fps", "25", "--samplerate",
          "48000", "--channels", "2"});
    Crix({"edit", p, "add", MediaFile(TestMedia::kPcmPositionMov.file), "--trim", "400..2000",
          "--fade", "200..100", "--volume", "0.5", "--crop", "0,8,0,8", "--pad", "4,0,4,0"});
    Crix({"edit", p, "add", MediaFile(TestMedia::kLongGopMkv.file), "--trim", "1000..3000",
          "--accurate"});
    // The "?astreamid=1" suffix is part of the source string, so the stream choice has to survive
    // export and import as text along with the path.
    Crix({"edit", p, "add", MediaFile(TestMedia::kShortGopMp4.file) + "?astreamid=1", "--trim",
          "0..1500", "--deinterlace", "1", "--subtitles", MediaFile(TestMedia::kSubtitlesSrt)});
    Crix({"edit", p, "effect", "0", "blur", "--param", "radius=3", "--start", "100", "--duration",
          "500"});
    Crix({"edit", p, "watermark", "1", MediaFile(TestMedia::kStillPng), "--x", "10", "--y", "10",
          "--xalign", "right"});
    // The two numbers are the item and then the watermark within it: this puts the fade on
    // watermark 0 of item 1, so it has to come after the watermark command above.
    Crix({"edit", p, "watermark-effect", "1", "0", "fadein", "--param", "duration=300"});
    Crix({"edit", p, "change", "2", "--replace-audio", MediaFile(TestMedia::kAudioOnlyM4a.file),
          "--replace-audio-loop", "--replace-audio-trim", "100..900"});
    return p;
}

// Compares the project with its round trip in two ways: the info report covers the attributes crix
// prints, and the frame listing covers what actually plays. An attribute lost from one view can
// still show in the other.
TEST(CrixInterchange, OtioExportImportGivesTheSameProject)
{
    TempDir dir;
    const std::string project = EveryAttribute(dir);
    const std::string otio = dir.File("every.otio");
    Crix({"export", project, otio});
    const std::string back = dir.File("back.crix");
    const CrixTest::CrixRun import = Crix({"import", otio, "-o", back});
    // crix warns when it finds a clip changed since the export. Nothing touched the .otio here, so
    // a warning would mean the export and the import disagree about an unchanged clip.
    EXPECT_EQ(std::string::npos, import.out.find("warning:")) << import.out;
    EXPECT_EQ(InfoJsonWithoutPath(project), InfoJsonWithoutPath(back));
    EXPECT_EQ(Crix({"frames", project}).out, Crix({"frames", back}).out);
    // And straight from the .otio, imported in memory.
    EXPECT_EQ(InfoJsonWithoutPath(project), InfoJsonWithoutPath(otio));
    EXPECT_EQ(Crix({"frames", project}).out, Crix({"frames", otio}).out);
}

// The cut only: the same pictures in the same slots from an EDL and an FCP7 XML.
TEST(CrixInterchange, EdlAndFcp7ExportsKeepTheCut)
{
    TempDir dir;
    const std::string project = dir.File("cut.crix");
    Crix({"edit", project, "new", "--mode", "0", "--size", "320x240", "--fps", "25", "--samplerate",
          "48000", "--channels", "2"});
    Crix({"edit", project, "add", MediaFile(TestMedia::kPcmPositionMov.file), "--trim",
          "400..2000"});
    Crix({"edit", project, "add", MediaFile(TestMedia::kShortGopMp4.file), "--trim", "1000..2200"});
    // Reduces a listing to one line per video frame with its time, repeat count and picture hash.
    // Audio frames are dropped, so the comparison below says nothing about sound.
    auto video = [](const std::string& listing)
    {
        std::vector<std::string> lines;
        for (const CrixTest::ListedFrame& f : CrixTest::ParseListing(listing))
            if (f.video)
                lines.push_back(std::to_string(f.time) + " x" + std::to_string(f.repeat) + " " +
                                f.md5);
        return lines;
    };
    // The project's own listing is the yardstick for both formats, so it is taken once, before any
    // export.
    const auto expected = video(Crix({"frames", project}).out);
    for (const char* name : {"cut.edl", "cut.xml"})
    {
        const std::string exported = dir.File(name);
        Crix({"export", project, exported});
        // An EDL has no field for its frame rate, so --rate tells crix how to count the timecode.
        // It has to equal the project's 25 fps, or the same timecodes would give other times. The
        // XML is read with the same option.
        EXPECT_EQ(expected, video(Crix({"frames", exported, "--rate", "25"}).out)) << name;
    }
    const std::string edl = ReadFile(dir.File("cut.edl"));
    // At 25 fps a frame is 40 ms, so the trim 400..2000 runs from frame 10 (00:00:00:10) to
    // exactly two seconds (00:00:02:00). Its 1600 ms are 40 frames, or one second and 15 frames,
    // and the record side starts at hour one: 01:00:00:00 to 01:00:01:15. The reel name is the
    // file name cut to eight characters.
    EXPECT_NE(std::string::npos, edl.find("001  pcm_posi AA/V  C        00:00:00:10 00:00:02:00 "
                                          "01:00:00:00 01:00:01:15"))
        << edl;
    // The eight-character reel cannot identify the file, so the full name has to travel in this
    // comment line.
    EXPECT_NE(std::string::npos, edl.find("* FROM CLIP NAME: pcm_position.mov")) << edl;
}

// Edits the exported .otio as text, the way another program would change it, and checks that the
// import takes the new trim while keeping the attributes that the edit did not touch.
TEST(CrixInterchange, EditorsChangeWinsOverStaleMetadata)
{
    TempDir dir;
    const std::string project = dir.File("p.crix");
    Crix({"edit", project, "new", "--fps", "25"});
    Crix({"edit", project, "add", MediaFile(TestMedia::kPcmPositionMov.file), "--trim", "400..2000",
          "--accurate", "--volume", "0.5"});
    const std::string otio = dir.File("p.otio");
    Crix({"export", project, otio});
    // The editor slips the clip: its source range starts 10 frames later.
    std::string text = ReadFile(otio);
    // The 400 ms trim start is frame 10 at 25 fps, which the export writes as 10.0. The text has
    // to match the number's printed form exactly.
    const std::string written = "\"value\": 10.0";
    // The search starts at the first "source_range", so an equal value earlier in the file is not
    // the one replaced.
    const size_t at = text.find(written, text.find("\"source_range\""));
    // This has to be fatal: replacing at npos would throw instead of reporting the text that did
    // not match.
    ASSERT_NE(std::string::npos, at) << text;
    text.replace(at, written.size(), "\"value\": 20.0");
    WriteFile(otio, text);
    const CrixTest::CrixRun run = Crix({"import", otio, "-o", dir.File("q.crix")});
    EXPECT_NE(std::string::npos, run.out.find("warning: clip 1 'pcm_position.mov': changed since "
                                              "crix wrote it"))
        << run.out;
    const Info info = InfoOf(dir.File("q.crix"));
    ASSERT_EQ(1u, info.items.size());
    // Frame 20 at 40 ms a frame is 800 ms. A result of 400 would mean that the stored metadata had
    // won over the edited range.
    EXPECT_EQ(800, info.items[0].trim_start);
    const std::string saved = ReadFile(dir.File("q.crix"));
    // InfoItem holds neither the volume nor the accuracy attribute, so both are looked up in the
    // saved project text. They show that the import still used the metadata for what the slip did
    // not change.
    EXPECT_NE(std::string::npos, saved.find("sound_scale=\"0.500000\"")) << saved;
    EXPECT_NE(std::string::npos, saved.find("trim_start_feture=\"0\"")) << saved;
}

// A still has no length of its own: a picture a timeline names lasts as long as its clip,
// whatever picture format the host plays as a still (by its content, not its name).
TEST(CrixInterchange, StillsLastAsLongAsTheirClips)
{
    TempDir dir;
    const char* const stills[] = {TestMedia::kStillPng,  TestMedia::kStillJpeg,
                                  TestMedia::kStillBmp,  TestMedia::kStillTiff,
                                  TestMedia::kStillWebp, TestMedia::kPngNamedJpg};
    std::string clips;
    // Builds one Clip.2 object per picture and puts a comma before each but the first. Each lasts
    // 30 frames at 25 fps, which is 1200 ms.
    for (const char* still : stills)
        clips += std::string(clips.empty() ? "" : ", ") +
                 "{\"OTIO_SCHEMA\": \"Clip.2\", \"name\": \"" + still +
                 "\", \"source_range\": {\"start_time\": {\"value\": 0, \"rate\": 25}, "
                 "\"duration\": {\"value\": 30, \"rate\": 25}}, \"media_references\": "
                 "{\"DEFAULT_MEDIA\": {\"OTIO_SCHEMA\": \"ExternalReference.1\", "
                 "\"target_url\": \"" +
                 MediaFile(still) + "\"}}, \"active_media_reference_key\": \"DEFAULT_MEDIA\"}";
    const std::string otio = dir.File("stills.otio");
    WriteFile(otio, "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": {\"OTIO_SCHEMA\": "
                    "\"Stack.1\", \"children\": [{\"OTIO_SCHEMA\": \"Track.1\", \"kind\": "
                    "\"Video\", \"children\": [" +
                        clips + "]}]}}");
    const CrixTest::CrixRun run = Crix({"import", otio, "-o", dir.File("stills.crix")});
    EXPECT_EQ(std::string::npos, run.out.find("warning:")) << run.out;
    const Info info = InfoOf(dir.File("stills.crix"));
    // The loop below indexes stills by item number, so a different count has to stop the test
    // here.
    ASSERT_EQ(std::size(stills), info.items.size()) << run.out;
    for (size_t i = 0; i < info.items.size(); ++i)
    {
        // The messages number clips from 1 while the items are indexed from 0, hence the i + 1.
        const std::string note = "clip " + std::to_string(i + 1) + " '" + stills[i] +
                                 "': a still picture, shown for 1200 ms";
        EXPECT_NE(std::string::npos, run.out.find(note)) << run.out;
        EXPECT_FALSE(info.items[i].missing) << stills[i];
        EXPECT_EQ(1200, info.items[i].play) << stills[i] << "\n" << run.out;
    }
    // Six stills of 1200 ms each, played one after another.
    EXPECT_EQ(7200, info.duration_ms);
}

// A timeline is hostile input as a project is: network media it names are kept as names, and
// neither the import, nor playing the timeline, nor an export of it connects anywhere unless
// --allow-network says so.
TEST(CrixInterchange, NetworkMediaAreNotOpenedUnlessAllowed)
{
    TempDir dir;
    // Listens on this machine and counts connections, so an attempt by crix to open the URL can be
    // observed without any outside network.
    IntegrationSupport::CLoopbackListener listener;
    const std::string url = listener.Url("http", "cut.mov");
    const std::string otio = dir.File("net.otio");
    WriteFile(otio, "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": {\"OTIO_SCHEMA\": "
                    "\"Stack.1\", \"children\": [{\"OTIO_SCHEMA\": \"Track.1\", \"kind\": "
                    "\"Video\", \"children\": [{\"OTIO_SCHEMA\": \"Clip.2\", \"name\": "
                    "\"cut\", \"source_range\": {\"start_time\": {\"value\": 0, \"rate\": "
                    "25}, \"duration\": {\"value\": 25, \"rate\": 25}}, "
                    "\"media_references\": {\"DEFAULT_MEDIA\": {\"OTIO_SCHEMA\": "
                    "\"ExternalReference.1\", \"target_url\": \"" +
                        url + "\"}}, \"active_media_reference_key\": \"DEFAULT_MEDIA\"}]}]}}");
    const std::string project = dir.File("net.crix");
    Crix({"import", otio, "-o", project});
    const Info info = InfoOf(project);
    ASSERT_EQ(1u, info.items.size());
    EXPECT_EQ(url, info.items[0].source);
    // The import succeeds and keeps the URL as the source, but the item is reported missing
    // because it was not opened.
    EXPECT_TRUE(info.items[0].missing);
    // These go through RunCrix, which does not demand success, because a command may fail when its
    // one clip cannot be opened. What matters is the connection count afterwards.
    RunCrix({"info", otio});
    RunCrix({"frames", otio});
    RunCrix({"export", otio, dir.File("net.edl")});
    RunCrix({"export", project, dir.File("back.otio")});
    // Has to be checked before the allowed run below, which raises the same counter.
    EXPECT_EQ(0, listener.Connections());
    // Allowed, the host does reach it (and gives up on a server that never answers).
    RunCrix({"info", otio, "--allow-network", "--set", "networkTimeout=300"});
    // Shows that the listener was reachable and the URL usable, without which the zero above would
    // prove nothing. More than one connection is accepted because the host may try again.
    EXPECT_GE(listener.Connections(), 1);
}

TEST(CrixInterchange, RefusalsAndBadFilesAreErrorsWithTheirCodes)
{
    TempDir dir;
    const std::string otio = dir.File("t.otio");
    // The JSON stops inside the track's list of children, so it fails in the parser and not in the
    // timeline logic.
    WriteFile(otio, "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": {\"OTIO_SCHEMA\": \"Stack.1\", "
                    "\"children\": [{\"OTIO_SCHEMA\": \"Track.1\", \"children\": [");
    const std::string edl = dir.File("t.edl");
    // The length is passed because the content ends in zero bytes, at which a plain C string would
    // stop. The literal is split after \x7f because the E that follows is a hex digit and would be
    // read as part of the escape.
    WriteFile(edl, std::string("\x7f"
                               "ELF\x02\x01\x01\0\0\0",
                               10));
    const std::string xml = dir.File("t.xml");
    WriteFile(xml, "<xmeml version=\"4\"><sequence>");
    const struct
    {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"import", otio, "-o", dir.File("a.crix")}, "error 10041001: "},
        {{"import", edl, "-o", dir.File("a.crix")}, "error 10041001: "},
        {{"import", xml, "-o", dir.File("a.crix")}, "error 10041001: "},
        {{"info", otio}, "error 10041001: "},
        {{"import", dir.File("none.otio"), "-o", dir.File("a.crix")}, "error 10041004: "},
        {{"import", dir.Path() + "/", "-o", dir.File("a.crix")}, ""},
    };
    for (const auto& c : cases)
    {
        const CrixTest::CrixRun run = RunCrix(c.args);
        // The runs are expected to fail, so they use RunCrix: Crix would record a test failure for
        // the nonzero exit code.
        EXPECT_NE(0, run.exit_code) << c.args[1];
        // By shell convention a process killed by a signal reports 128 plus the signal number, for
        // instance 139 for a segmentation fault. A code from 1 to 127 is therefore an orderly
        // refusal.
        EXPECT_LT(run.exit_code, 128) << "crashed: " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
    }
    struct stat st;
    // The import cases share this output path, so one check after the loop covers them together.
    EXPECT_NE(0, stat(dir.File("a.crix").c_str(), &st)) << "a refused import wrote a project";

    // Two video tracks with --no-flatten; a speed change.
    const std::string two = dir.File("two.otio");
    const std::string clip = "{\"OTIO_SCHEMA\": \"Clip.2\", \"name\": \"c\", \"source_range\": "
                             "{\"start_time\": {\"value\": 0, \"rate\": 24}, \"duration\": "
                             "{\"value\": 24, \"rate\": 24}}}";
    WriteFile(two,
              "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": {\"OTIO_SCHEMA\": \"Stack.1\", "
              "\"children\": [{\"OTIO_SCHEMA\": \"Track.1\", \"name\": \"V1\", \"children\": [" +
                  clip + "]}, {\"OTIO_SCHEMA\": \"Track.1\", \"name\": \"V2\", \"children\": [" +
                  clip + "]}]}}");
    const CrixTest::CrixRun refused =
        RunCrix({"import", two, "-o", dir.File("b.crix"), "--no-flatten"});
    EXPECT_EQ(1, refused.exit_code);
    EXPECT_NE(std::string::npos, refused.err.find("error 10041002: 2 video tracks (track 1 'V1', "
                                                  "track 2 'V2') and --no-flatten"))
        << refused.err;
    // The same file imports once the option is gone, so the refusal above came from --no-flatten
    // and not from the timeline itself.
    EXPECT_EQ(0, RunCrix({"import", two, "-o", dir.File("b.crix")}).exit_code);
}

TEST(CrixInterchange, OutputsAreReplacedOnlyWhenAllowed)
{
    TempDir dir;
    const std::string edl = dir.File("gap.edl");
    // The first event ends at second 1 of the record side and the second begins at second 2, which
    // leaves a gap of one second for the import to fill with a picture.
    WriteFile(edl,
              "001  A        V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
              "002  B        V     C        00:00:00:00 00:00:01:00 00:00:02:00 00:00:03:00\n");
    const std::string project = dir.File("gap.crix");
    WriteFile(project, "keep me");
    // Without -y an existing output is refused, and the next check confirms that its content was
    // left alone. The run with -n has to end the same way.
    const CrixTest::CrixRun refused = RunCrix({"import", edl, "-o", project});
    EXPECT_EQ(1, refused.exit_code);
    EXPECT_EQ("keep me", ReadFile(project));
    EXPECT_EQ(1, RunCrix({"import", edl, "-o", project, "-n"}).exit_code);
    // The gap picture beside the project: one of other bytes is not replaced without -y.
    const std::string picture = dir.File("cliprow-gap.bmp");
    WriteFile(picture, "not the picture");
    // The project path is a new one here, so the gap picture is the only file in the way and the
    // error has to name it.
    const CrixTest::CrixRun conflict = RunCrix({"import", edl, "-o", dir.File("other.crix")});
    EXPECT_EQ(1, conflict.exit_code);
    EXPECT_NE(std::string::npos, conflict.err.find("cliprow-gap.bmp exists")) << conflict.err;
    EXPECT_EQ("not the picture", ReadFile(picture));
    // With -y both the project and the picture are overwritten, which the remaining checks rely
    // on.
    Crix({"import", edl, "-o", project, "-y"});
    EXPECT_NE("not the picture", ReadFile(picture));
    const Info info = InfoOf(project);
    // The gap becomes an item of its own between the two events, at index 1, and plays from second
    // 1 to second 2, or 1000 ms.
    ASSERT_EQ(3u, info.items.size());
    EXPECT_FALSE(info.items[1].missing); // the gap plays
    EXPECT_EQ(1000, info.items[1].play);
    // The timeline is never the output of its own render or export.
    const CrixTest::CrixRun render = RunCrix({"render", edl, edl, "-f", "nut", "-y"});
    EXPECT_EQ(1, render.exit_code);
    EXPECT_NE(std::string::npos, render.err.find("the timeline")) << render.err;
    EXPECT_NE(std::string::npos, ReadFile(edl).find("001  A"));
    EXPECT_EQ(1, RunCrix({"export", edl, edl, "-y"}).exit_code);
    EXPECT_NE(std::string::npos, ReadFile(edl).find("001  A"));
}

TEST(CrixInterchange, EdlExportSaysWhatDoesNotFit)
{
    TempDir dir;
    const std::string project = dir.File("many.crix");
    std::string items;
    // One item more than the limit of 999 events. The project is written directly as text, which
    // avoids a thousand runs of crix edit.
    for (int i = 0; i < 1000; ++i)
        items += "<item source=\"" + MediaFile(TestMedia::kPcmPositionMov.file) +
                 "\" trim_start=\"0\" trim_end=\"40\" org_width=\"320\" org_height=\"240\" "
                 "org_duration=\"4000\" org_framerate=\"107374182401\"/>\n";
    WriteFile(project, "<crix><timeline fps=\"25\">" + items + "</timeline></crix>");
    const CrixTest::CrixRun run = RunCrix({"export", project, dir.File("many.edl")});
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos,
              run.err.find("error 10041003: the project has 1000 items; a CMX 3600 EDL holds at "
                           "most 999 events"))
        << run.err;
    struct stat st;
    // The refusal must not leave a partial EDL behind, as that could be taken for a complete one.
    EXPECT_NE(0, stat(dir.File("many.edl").c_str(), &st));
    // What an EDL cannot hold is named per item.
    const std::string one = dir.File("one.crix");
    Crix({"edit", one, "new", "--fps", "25"});
    Crix({"edit", one, "add", MediaFile(TestMedia::kPcmPositionMov.file), "--fade", "100..0",
          "--crop", "0,8,0,8"});
    // Crix requires exit code 0, so losing attributes is a warning here, unlike the item count
    // above, which is an error. The warning lists crop and fades together in one line for item 0,
    // counted from 0.
    const CrixTest::CrixRun lossy = Crix({"export", one, dir.File("one.edl")});
    EXPECT_NE(std::string::npos,
              lossy.out.find("warning: item 0 (pcm_position.mov): not in the EDL, which holds "
                             "only the cut: crop, fades"))
        << lossy.out;
}

} // namespace
} // namespace InterchangeTest
