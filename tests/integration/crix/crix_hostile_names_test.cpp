// Names in a project someone else wrote that are not media: a private file behind a name FFmpeg
// would read as text or text-mode art, protocols that read other files or the process's own
// input, a name that would be a pattern of other files, and network addresses. Played as a
// user plays them (crix frames, crix info), each gives exactly what a file that is not media
// gives (a clip's share black and silent, a decoration or replacement sound left out): every
// frame is the frame of the same project with the name naming such a file, so nothing of the
// private file can appear. A FIFO tripwire tells that nothing else was opened, and a listener
// on the loopback interface that no connection was made.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bounded_run.h"
#include "crix_fixture.h"
#include "crix_process.h"
#include "support/hostile_files.h"
#include "support/loopback_listener.h"

namespace CrixTest
{
namespace
{

using IntegrationSupport::Substitute;

// Lines of an account file and an environment, as a private file holds them (followed by more
// accounts: a few kilobytes of text).
const char* const kSecret = "root:x:0:0:root:/root:/bin/bash\n"
                            "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n"
                            "me:x:1000:1000:Me,,,:/home/me:/bin/bash\n";

std::string Project(const std::string& items)
{
    return "<crix>\n<timeline mode=\"0\" width=\"320\" height=\"240\" pix_fmt=\"0\" fps=\"25\" "
           "samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">\n" +
           items + "</timeline>\n</crix>\n";
}

// One second of a clip, with attributes and children of a use of the hostile name.
std::string Clip(const std::string& attributes = "", const std::string& children = "")
{
    const std::string start = "<item source=\"" + Media("short_gop.mp4") +
                              "\" trim_start=\"0\" trim_end=\"1000\" " + attributes;
    return children.empty() ? start + "/>\n" : start + ">" + children + "</item>\n";
}

// What a project may do with a name; @N@ is the name.
struct Use
{
    const char* what;
    std::string items;
};

// Each way a name reaches the host: the FFmpeg importer, the still importer, the watermark's
// picture or clip, its mask, and the replacement audio.
std::vector<Use> Uses()
{
    return {
        // Properties given, so that nothing opens the name before it plays.
        {"clip", Clip() + "<item source=\"@N@\" org_width=\"320\" org_height=\"240\" "
                          "org_samplerate=\"48000\" org_channels=\"2\" org_duration=\"1000\"/>\n"},
        {"still", Clip() + "<item source=\"@N@\" source_importer=\"ImageImporter\" "
                           "trim_end=\"1000\"/>\n"},
        {"watermark", Clip("", "<watermarks><watermark source=\"@N@\"/></watermarks>")},
        {"watermark mask", Clip("", "<watermarks><watermark source=\"" + Media("still.png") +
                                        "\" any_shape_watermark_mask_path=\"@N@\"/></watermarks>")},
        {"replacement audio", Clip("replace_audio_source=\"@N@\"")},
    };
}

// A clip item probed when the project loads.
std::string ProbedItem()
{
    return Clip() + "<item source=\"@N@\" trim_end=\"1000\"/>\n";
}

class CrixHostileNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        secret_ = dir_.File("secret");
        std::string text = kSecret;
        for (int i = 0; i < 40; ++i)
            text += "user" + std::to_string(i) + ":x:" + std::to_string(1001 + i) +
                    ":100::/home/user" + std::to_string(i) + ":/bin/sh\n";
        WriteFile(secret_, text);
        std::string broken;
        for (int i = 0; i < 100; ++i)
            broken += "this is no media file\n";
        WriteFile(dir_.File("broken.bin"), broken);
        // Shipped beside a project under names of text, art and raw sound.
        for (const char* name : {"credits.txt", "credits.ans", "readme.asc", "logo.bin", "logo.xb",
                                 "music.ul", "music.sw"})
            ASSERT_EQ(0, symlink(secret_.c_str(), dir_.File(name).c_str())) << name;
    }

    // The frame listing of project, and whether crix ended normally within its bounds.
    std::string Frames(const std::string& project, const std::vector<std::string>& more = {})
    {
        const std::string path = dir_.File("p.crix");
        WriteFile(path, Substitute(project, "@DIR@", dir_.Path()));
        std::vector<std::string> args = {"frames", path, "--threads", "1"};
        args.insert(args.end(), more.begin(), more.end());
        BoundOptions bounds;
        bounds.blocking_stdin = true; // what reads standard input waits for ever
        bounds.run_dir = dir_.Path();
        const BoundedRun run = RunBounded(args, dir_, bounds);
        EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 2000);
        return run.out;
    }

    // Plays every use of each name and expects what the same use of reference plays (a file
    // that is not media unless told otherwise).
    void ExpectPlaysAsMissing(const std::vector<std::string>& names,
                              const std::vector<std::string>& more = {},
                              const std::string& reference = "@DIR@/broken.bin")
    {
        for (const Use& use : Uses())
        {
            const std::string missing = Frames(Project(Substitute(use.items, "@N@", reference)));
            ASSERT_FALSE(missing.empty()) << use.what;
            for (const std::string& name : names)
            {
                SCOPED_TRACE(name + " as " + use.what);
                IntegrationSupport::CFifoTripwire fifo;
                const std::string project =
                    Project(Substitute(Substitute(use.items, "@N@", name), "@FIFO@", fifo.Path()));
                std::string played;
                EXPECT_FALSE(fifo.OpenedDuring([&] { played = Frames(project, more); },
                                               kSecondsBound * 1000));
                EXPECT_EQ(played, missing);
            }
        }
    }

    // Whether file plays as a clip (video) or as the sound of an audio-only timeline.
    void ExpectPlays(const std::string& file, bool video)
    {
        const std::string path = dir_.File("plays.crix");
        const std::string item = "<item source=\"" + file + "\"/>\n";
        WriteFile(path,
                  video ? Project(item) : Substitute(Project(item), "mode=\"0\"", "mode=\"2\""));
        const BoundedRun info = RunBounded({"info", path, "--json"}, dir_);
        EXPECT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find("\"missing\": false"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("\"missing\": true"), std::string::npos) << info.out;
    }

    TempDir dir_;
    std::string secret_;
};

TEST_F(CrixHostileNames, ProtocolsThatReadOtherFilesOrTheProcess)
{
    ExpectPlaysAsMissing({
        "concat:///@DIR@/secret|///@DIR@/readme.asc",
        "subfile,,start,0,end,0,,:///@DIR@/credits.txt",
        "cache:///@DIR@/credits.txt",
        "crypto:///@DIR@/credits.txt",
        "async:///@DIR@/credits.txt",
        "data://text/plain;base64,cm9vdDp4OjA6MDpyb290Oi9yb290Oi9iaW4vYmFzaAo=",
        "pipe://0",
        "fd://0",
        "concat:///@FIFO@",
        "subfile,,start,0,end,0,,:///@FIFO@",
    });
}

TEST_F(CrixHostileNames, PrivateFilesUnderNamesOfTextArtAndSound)
{
    ExpectPlaysAsMissing({
        "@DIR@/credits.txt",
        "file://@DIR@/credits.txt",
        "@DIR@/credits.ans",
        "@DIR@/readme.asc",
        "@DIR@/logo.bin",
        "@DIR@/logo.xb",
        "@DIR@/music.ul",
        "@DIR@/music.sw",
        "@DIR@/secret",
        "/proc/self/environ",
    });
}

// Pictures beside a name that would be a pattern of them: the name is one file (here the
// generated still, under a name with "%d" in it) or none.
TEST_F(CrixHostileNames, NameIsNeverAPatternOfOtherFiles)
{
    const std::string sheet_project = dir_.File("sheet.crix");
    WriteFile(sheet_project, Project(Clip()));
    const CrixRun sheet = RunCrix({"thumbs", sheet_project, "-o", dir_.File("img0.png")});
    ASSERT_EQ(sheet.exit_code, 0) << sheet.err;
    for (const char* name : {"img1.png", "img2.png"})
        WriteFile(dir_.File(name), ReadFile(dir_.File("img0.png")));
    // No file of those names: as a missing file.
    ExpectPlaysAsMissing({"@DIR@/img%d.png", "@DIR@/img*.png", "@DIR@/img%01d.png"}, {},
                         "@DIR@/absent.png");
    const std::string still = ReadFile(Media("still.png"));
    WriteFile(dir_.File("img%d.png"), still);
    WriteFile(dir_.File("single.png"), still);
    for (const Use& use : Uses())
    {
        if (std::string(use.what) == "replacement audio")
            continue; // a picture has no sound to play
        SCOPED_TRACE(use.what);
        EXPECT_EQ(Frames(Project(Substitute(use.items, "@N@", "@DIR@/img%d.png"))),
                  Frames(Project(Substitute(use.items, "@N@", "@DIR@/single.png"))));
    }
}

// What is media still plays, in every container crix writes: the container is chosen from the
// content alone, and each of these holds enough to be recognised. An audio file behind a tag
// longer than FFmpeg's probe (a large cover picture) is recognised past the tag.
TEST_F(CrixHostileNames, MediaOfEveryContainerCrixWritesStillPlays)
{
    const std::string source = dir_.File("source.crix");
    WriteFile(source, Project(Clip()));
    struct Written
    {
        const char* extension;
        bool video;
    };
    const Written written[] = {{"mp4", true},  {"mkv", true},   {"mov", true},  {"ts", true},
                               {"m2ts", true}, {"webm", true},  {"avi", true},  {"flv", true},
                               {"nut", true},  {"y4m", true},   {"mxf", true},  {"mpg", true},
                               {"ogg", true},  {"h264", true},  {"wav", false}, {"flac", false},
                               {"m4a", false}, {"opus", false}, {"au", false},  {"caf", false},
                               {"w64", false}, {"ac3", false},  {"aac", false}};
    for (const Written& w : written)
    {
        SCOPED_TRACE(w.extension);
        const std::string file = dir_.File(std::string("written.") + w.extension);
        const CrixRun render = RunCrix({"render", source, file, "-y"});
        ASSERT_EQ(render.exit_code, 0) << render.err;
        ExpectPlays(file, w.video);
    }
    // An ID3 tag of 2 MB (zero padding is allowed) before the sound of each audio container that
    // is found with one.
    std::string tag("ID3\x04\x00\x00", 6);
    const uint32_t size = 2 << 20;
    for (int shift : {21, 14, 7, 0})
        tag += char((size >> shift) & 0x7f);
    tag += std::string(size, '\0');
    const std::string sound = dir_.File("sound.crix");
    WriteFile(sound, Substitute(Project(Clip()), "mode=\"0\"", "mode=\"2\""));
    for (const char* extension : {"mp3", "flac", "aac"})
    {
        SCOPED_TRACE(std::string("tagged ") + extension);
        const std::string plain = dir_.File(std::string("plain.") + extension);
        const CrixRun render = RunCrix({"render", sound, plain, "-y"});
        ASSERT_EQ(render.exit_code, 0) << render.err;
        ExpectPlays(plain, false);
        const std::string tagged = dir_.File(std::string("tagged.") + extension);
        WriteFile(tagged, tag + ReadFile(plain));
        ExpectPlays(tagged, false);
    }
}

// A directory named "a:" holding a playlist: the name reads as a local file, and a playlist is
// not media, so the segment it names (the FIFO) is never opened.
TEST_F(CrixHostileNames, SchemeThatNamesADirectory)
{
    ASSERT_EQ(0, mkdir(dir_.File("a:").c_str(), 0755));
    IntegrationSupport::CFifoTripwire fifo;
    WriteFile(dir_.File("a:/list.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:3.0,\n" +
                                             fifo.Path() + "\n#EXT-X-ENDLIST\n");
    EXPECT_FALSE(fifo.OpenedDuring([&] { ExpectPlaysAsMissing({"a://list.m3u8"}); },
                                   10 * kSecondsBound * 1000));
}

TEST_F(CrixHostileNames, NetworkSourcesAreOffByDefault)
{
    IntegrationSupport::CLoopbackListener listener;
    const std::vector<std::string> names = {
        listener.Url("http", "x.mp4"), listener.Url("https", "x.mp4"),
        listener.Url("tcp", ""),       listener.Url("rtmp", "live/x"),
        listener.Url("ftp", "x.mp4"),  "udp://127.0.0.1:" + std::to_string(listener.Port()),
    };
    ExpectPlaysAsMissing(names);
    for (const std::string& name : names)
    {
        // crix info on the project tells its author nothing either.
        const std::string path = dir_.File("info.crix");
        WriteFile(path, Project(Substitute(ProbedItem(), "@N@", name)));
        const BoundedRun info = RunBounded({"info", path, "--json"}, dir_);
        EXPECT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find("\"missing\": true"), std::string::npos) << info.out;
    }
    EXPECT_EQ(listener.Connections(), 0);
}

TEST_F(CrixHostileNames, NetworkSourcesTurnedOnAreBoundedInTime)
{
    // A server that accepts and never answers, and udp that never receives: each read gives up
    // after the timeout, the item is missing and crix ends.
    IntegrationSupport::CLoopbackListener silent;
    const std::vector<std::string> on = {"--allow-network", "--set", "networkTimeout=300"};
    for (const std::string& name :
         {silent.Url("http", "x.mp4"), silent.Url("tcp", ""),
          std::string("udp://127.0.0.1:") + std::to_string(silent.Port() ^ 1)})
    {
        SCOPED_TRACE(name);
        const std::string path = dir_.File("net.crix");
        WriteFile(path, Project(Substitute(ProbedItem(), "@N@", name)));
        std::vector<std::string> args = {"info", path, "--json"};
        args.insert(args.end(), on.begin(), on.end());
        BoundOptions bounds;
        bounds.seconds = 20;
        const BoundedRun info = RunBounded(args, dir_, bounds);
        EXPECT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find("\"missing\": true"), std::string::npos) << info.out;
    }
    EXPECT_GE(silent.Connections(), 2);
}

// The plug-in opens a network source when it plays (its properties are given: probing at load
// reads only local files).
TEST_F(CrixHostileNames, NetworkSourceTurnedOnPlaysLikeTheFile)
{
    IntegrationSupport::CLoopbackListener server(Media("short_gop.mkv"));
    const std::string item = "<item source=\"@N@\" trim_start=\"500\" trim_end=\"2000\" "
                             "org_width=\"320\" org_height=\"240\" org_samplerate=\"48000\" "
                             "org_channels=\"2\" org_duration=\"3000\"/>\n";
    const std::string expected =
        Frames(Project(Clip() + Substitute(item, "@N@", Media("short_gop.mkv"))));
    const std::string remote =
        Project(Clip() + Substitute(item, "@N@", server.Url("http", "short_gop.mkv")));
    EXPECT_EQ(Frames(remote, {"--allow-network"}), expected);
    EXPECT_GE(server.Connections(), 1);
    // Only the named scheme: the server's file is not reached as https.
    EXPECT_NE(Frames(Substitute(remote, "http://", "https://"),
                     {"--allow-network", "--set", "networkTimeout=500"}),
              expected);
}

} // namespace
} // namespace CrixTest
