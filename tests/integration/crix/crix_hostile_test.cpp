// Hostile projects played by crix as a user would, each run bounded in wall time and memory
// (address space under RLIMIT_AS; under AddressSanitizer, which reserves address space of its
// own, its resident-memory limit): numbers that ask for the impossible, pictures too large for
// any output, and subtitles built to exhaust the renderer. Each plays what can be played and
// exits normally.
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C"
{
#include <libavutil/crc.h>
#include <libavutil/intreadwrite.h>
}

#include "bounded_run.h"
#include "crix_fixture.h"
#include "crix_process.h"

namespace CrixTest
{
namespace
{

// The "#" summary line of a crix frames listing.
std::string Summary(const BoundedRun& run)
{
    return LastLine(run.out);
}

std::string Project(const std::string& timeline_attributes, const std::string& items)
{
    return "<crix>\n<timeline mode=\"0\" width=\"320\" height=\"240\" pix_fmt=\"0\" "
           "samplerate=\"48000\" channels=\"2\" sampleformat=\"3\" " +
           timeline_attributes + ">\n" + items + "</timeline>\n</crix>\n";
}

std::string ClipItem(const std::string& attributes = "", const std::string& children = "")
{
    const std::string start = "<item source=\"" + Media("short_gop.mp4") +
                              "\" trim_start=\"0\" trim_end=\"1000\" " + attributes;
    return children.empty() ? start + "/>\n" : start + ">" + children + "</item>\n";
}

// A PNG whose header declares width x height RGBA pixels, followed by a little image data: a
// decoder that believes the header allocates the whole picture before it finds the data short.
std::string HugePng(uint32_t width, uint32_t height)
{
    auto chunk = [](const char* type, const std::string& data)
    {
        std::string body = std::string(type, 4) + data;
        uint8_t be[4];
        std::string out;
        AV_WB32(be, uint32_t(data.size()));
        out.append(reinterpret_cast<char*>(be), 4);
        out += body;
        const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), UINT32_MAX,
                                    reinterpret_cast<const uint8_t*>(body.data()), body.size()) ^
                             UINT32_MAX;
        AV_WB32(be, crc);
        out.append(reinterpret_cast<char*>(be), 4);
        return out;
    };
    uint8_t header[13] = {};
    AV_WB32(header, width);
    AV_WB32(header + 4, height);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    // A zlib stream of a few stored zero bytes.
    const std::string idat("\x78\x01\x01\x08\x00\xf7\xff\0\0\0\0\0\0\0\0\x00\x00\x00\x01", 19);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", std::string(reinterpret_cast<char*>(header), 13)) + chunk("IDAT", idat) +
           chunk("IEND", "");
}

struct HostileCase
{
    const char* name;
    std::string project; // "@DIR@" is the scratch directory
    const char* summary; // the "#" line crix frames must end with
};

class CrixHostile : public ::testing::Test
{
protected:
    void Expect(const HostileCase& c)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.File("hostile.crix");
        std::string project = c.project;
        for (size_t at = project.find("@DIR@"); at != std::string::npos;
             at = project.find("@DIR@", at))
            project.replace(at, 5, dir_.Path());
        WriteFile(path, project);
        // One decoding thread: every decoder thread reserves stack and allocator arenas in the
        // address space the bound limits, whatever the project holds.
        const BoundedRun run = RunBounded({"frames", path, "--threads", "1"}, dir_);
        EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 4000);
        EXPECT_EQ(Summary(run), c.summary) << run.err.substr(0, 4000);
    }

    TempDir dir_;
};

// One second of the clip, as every hostile case below plays it when the hostile part is gone.
constexpr const char* kOneSecond = "# video frames=25 shown=25 audio frames=47 samples=48000";

TEST_F(CrixHostile, NumbersThatAskForTheImpossible)
{
    const HostileCase cases[] = {
        // Rates SetFrameRate refuses read as 0: the clip's own rate.
        {"fps of a million", Project("fps=\"1000000\"", ClipItem()), kOneSecond},
        {"fps 1e-300", Project("fps=\"1e-300\"", ClipItem()), kOneSecond},
        {"fps 1e300", Project("fps=\"1e300\"", ClipItem()), kOneSecond},
        {"fps nan", Project("fps=\"nan\"", ClipItem()), kOneSecond},
        {"fps -5", Project("fps=\"-5\"", ClipItem()), kOneSecond},
        // Times outside 0 to 2^31-1 read as their default.
        {"negative trim start",
         Project("fps=\"25\"", "<item source=\"" + Media("short_gop.mp4") +
                                   "\" trim_start=\"-5000\" trim_end=\"1000\"/>\n"),
         kOneSecond},
        {"trim start beyond 2^31",
         Project("fps=\"25\"", "<item source=\"" + Media("short_gop.mp4") +
                                   "\" trim_start=\"3000000000\" trim_end=\"1000\"/>\n"),
         kOneSecond},
        {"sound scale nan", Project("fps=\"25\"", ClipItem("sound_scale=\"nan\"")), kOneSecond},
        // Times at the ends of their range in every decoration: no sum or difference of them
        // may wrap (UBSan halts the ASan build on one).
        {"extreme decoration times",
         Project("fps=\"25\"",
                 ClipItem("audio_fadein=\"2147483647\" audio_fadeout=\"-2147483648\"",
                          "<video_effects><effect name=\"blur\" start=\"2147483647\" "
                          "duration=\"2147483647\"><param name=\"radius\" value=\"99999999\"/>"
                          "</effect><effect name=\"fadetoblack\" start=\"-2147483648\" "
                          "duration=\"-2147483648\"/></video_effects><watermarks><watermark "
                          "source=\"" +
                              Media("still.png") +
                              "\" start=\"-2147483648\" duration=\"2147483647\" "
                              "x=\"2147483647\" y=\"-2147483648\" x_end=\"-2147483648\" "
                              "y_end=\"2147483647\" run_start_time=\"-2147483648\" "
                              "run_end_time=\"2147483647\" watermark_transparent_begin=\""
                              "-2147483648\" watermark_transparent_end=\"2147483647\" "
                              "watermark_item_offset=\"2147483647\"><video_effects><effect "
                              "name=\"fadein\" start=\"2147483647\" duration=\"-2\"/>"
                              "</video_effects></watermark></watermarks>")),
         kOneSecond},
    };
    for (const HostileCase& c : cases)
        Expect(c);
}

// Lengths that nested projects claim and do not hold: an item whose properties the project
// gives (so nothing probes it) says it lasts 23 days, but its source, named by a scheme no
// importer of the host has (so no file test finds it gone), cannot be opened; the project
// naming that project plays 23 days of silence (its picture, black, comes at the end), and an
// item of it claiming one second is played from that sound without a picture ever coming. The
// search for pictures ends half a minute past the item's end instead of running through the 23
// days.
TEST_F(CrixHostile, LengthsThatNestedProjectsClaimAndDoNotHold)
{
    WriteFile(dir_.File("claims.crix"),
              Project("fps=\"25\"", "<item source=\"nowhere://@DIR@/absent.mkv\" org_width=\"320\" "
                                    "org_height=\"240\" org_samplerate=\"48000\" "
                                    "org_duration=\"2000000000\"/>\n"));
    std::string claims = ReadFile(dir_.File("claims.crix"));
    for (size_t at = claims.find("@DIR@"); at != std::string::npos; at = claims.find("@DIR@", at))
        claims.replace(at, 5, dir_.Path());
    WriteFile(dir_.File("claims.crix"), claims);
    WriteFile(dir_.File("silence.crix"),
              Project("fps=\"25\"", "<item source=\"" + dir_.File("claims.crix") + "\"/>\n"));
    const HostileCase c = {
        "an item played from a project of claimed sound only",
        Project("fps=\"25\"", ClipItem() + "<item source=\"@DIR@/silence.crix\" org_width=\"320\" "
                                           "org_height=\"240\" org_duration=\"1000\"/>\n"),
        "# video frames=25 shown=25 audio frames=63 samples=96000"};
    Expect(c);
}

TEST_F(CrixHostile, PicturesLargerThanAnyOutput)
{
    WriteFile(dir_.File("huge.png"), HugePng(16000, 16000));
    const HostileCase cases[] = {
        {"huge still as clip",
         Project("fps=\"25\"",
                 ClipItem() + "<item source=\"@DIR@/huge.png\" trim_end=\"1000\"/>\n"),
         kOneSecond},
        {"huge still as watermark",
         Project("fps=\"25\"",
                 ClipItem("", "<watermarks><watermark source=\"@DIR@/huge.png\"/></watermarks>")),
         kOneSecond},
        {"watermark scaled beyond any output",
         Project("fps=\"25\"",
                 ClipItem("", "<watermarks><watermark source=\"" + Media("still.png") +
                                  "\" width=\"65535\" height=\"65535\"/>"
                                  "</watermarks>")),
         kOneSecond},
        {"text at size 100000",
         Project("fps=\"25\"", ClipItem("", "<watermarks><watermark source=\"?size=100000&amp;"
                                            "outline=100000\" text=\"WWWW\"/></watermarks>")),
         kOneSecond},
    };
    for (const HostileCase& c : cases)
        Expect(c);
}

std::string AssScript(const std::string& info, const std::string& events)
{
    return "[Script Info]\nScriptType: v4.00+\n" + info +
           "\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
           "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
           "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
           "Encoding\nStyle: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,"
           "0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, "
           "Style, Name, MarginL, MarginR, MarginV, Effect, Text\n" +
           events;
}

std::string Dialogue(const std::string& text, const char* start = "0:00:00.00",
                     const char* end = "0:00:05.00")
{
    return std::string("Dialogue: 0,") + start + "," + end + ",Default,,0,0,0,," + text + "\n";
}

TEST_F(CrixHostile, SubtitlesBuiltToExhaustTheRenderer)
{
    std::string long_line = "1\n00:00:00,000 --> 00:00:05,000\n";
    long_line += std::string(5 << 20, 'W') + "\n";
    std::string many_cues;
    for (int i = 0; i < 100000; ++i)
        many_cues += std::to_string(i + 1) + "\n00:00:00,000 --> 00:00:05,000\ncue " +
                     std::to_string(i) + "\n\n";
    std::string animated;
    for (int i = 0; i < 20000; ++i)
        animated += Dialogue("{\\t(0,5000,\\fscx400\\fscy400\\blur20\\frz360)}WWWWWWWWWW");
    const struct
    {
        const char* file;
        std::string content;
    } files[] = {
        {"playres1.ass",
         AssScript("PlayResX: 1", Dialogue("{\\bord10\\blur10}WWWWWWWWWWWWWWWWWWWW"))},
        {"huge_tags.ass", AssScript("PlayResX: 384\nPlayResY: 288",
                                    Dialogue("{\\fs100000\\fscx100000\\bord100000\\blur100000}W"))},
        {"long_line.srt", long_line},
        {"many_cues.srt", many_cues},
        {"animated.ass", AssScript("PlayResX: 384\nPlayResY: 288", animated)},
        {"too_large.srt", std::string(9 << 20, '\n')},
    };
    for (const auto& f : files)
    {
        WriteFile(dir_.File(f.file), f.content);
        Expect({f.file,
                Project("fps=\"25\"",
                        ClipItem(std::string("extern_subtitle_path=\"@DIR@/") + f.file + "\"")),
                kOneSecond});
    }
}

} // namespace
} // namespace CrixTest
