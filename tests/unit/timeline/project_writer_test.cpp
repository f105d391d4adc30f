// Writing project files: the exact text, the conditional attributes, and saving that never
// leaves a damaged project behind.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

using test::ErrorCode;
using test::ErrorMessage;
using test::ProjectWriter;

// Attributes of an item where nothing but the source is set. The sound scale, fade and org_
// attributes are absent because they are left out at their defaults;
// ConditionalItemAttributesInOrder shows where they go. The order is part of the expectation.
const char kItemDefaults[] =
    "source=\"a.mp4\" replace_audio_source=\"\" trim_start=\"0\" trim_start_feture=\"0\" "
    "trim_end=\"-1\" trim_end_feture=\"0\" crop_left=\"0\" crop_top=\"0\" crop_right=\"0\" "
    "crop_bottom=\"0\" pad_left=\"0\" pad_top=\"0\" pad_right=\"0\" pad_bottom=\"0\" "
    "source_importer=\"\" replace_audio_importer=\"\" replace_audio_loop=\"0\" "
    "deinterlace=\"0\" replace_audio_trim_start=\"0\" replace_audio_trim_end=\"-1\" "
    "extern_subtitle_path=\"\"";

// Attributes of an untouched timeline, all of them written even at their defaults. Reals have six
// decimals, so a zero fps reads 0.000000.
const char kTimelineDefaults[] =
    "replace_audio_loop=\"0\" mode=\"0\" width=\"0\" height=\"0\" fps=\"0.000000\" "
    "pix_fmt=\"-1\" samplerate=\"0\" channels=\"0\" littlendian=\"1\" sampleformat=\"0\" "
    "replace_audio_source=\"\" replace_audio_importer=\"\"";

TEST_F(ProjectWriter, EmptyTimeline)
{
    // Pins the layout as well: four spaces per level, a self-closing timeline when it has no
    // children, and a newline at the end.
    EXPECT_EQ(std::string("<crix>\n    <timeline ") + kTimelineDefaults + "/>\n</crix>\n",
              SaveText(timeline_));
}

TEST_F(ProjectWriter, ItemWithDefaults)
{
    auto item = std::make_unique<TimeLineItem>();
    item->source = "a.mp4";
    item->play_duration = 1234; // run-time fields are never written
    item->source_missing = true;
    item->has_audio = true;
    timeline_.items.push_back(std::move(item));
    // With an item inside, the timeline gets a separate closing tag, while the item without
    // children closes itself.
    EXPECT_EQ(std::string("<crix>\n    <timeline ") + kTimelineDefaults + ">\n        <item " +
                  kItemDefaults + "/>\n    </timeline>\n</crix>\n",
              SaveText(timeline_));
}

TEST_F(ProjectWriter, SettingsAndNumberFormats)
{
    timeline_.replace_audio_loop = true;
    timeline_.mode = 2;
    timeline_.width = 65535;
    timeline_.height = 1080;
    // Six decimals are kept, so 29.97002997 is rounded to 29.970030.
    timeline_.fps = 29.97002997;
    timeline_.pix_fmt = 30;
    timeline_.samplerate = 48000;
    timeline_.channels = 2;
    timeline_.littlendian = false;
    timeline_.sampleformat = 9;
    // Holds the five characters that XML predefines entities for: ampersand, less-than, double
    // quote, apostrophe and greater-than. Each must come out as its entity.
    timeline_.replace_audio_source = "music.wav?astreamid=1&k=<\"'>";
    timeline_.replace_audio_importer = "Wav";
    const std::string text = SaveText(timeline_);
    // The searched text runs from the tag name to its end, so a missing, extra or reordered
    // attribute makes the search fail.
    EXPECT_NE(std::string::npos,
              text.find("<timeline replace_audio_loop=\"1\" mode=\"2\" width=\"65535\" "
                        "height=\"1080\" fps=\"29.970030\" pix_fmt=\"30\" samplerate=\"48000\" "
                        "channels=\"2\" littlendian=\"0\" sampleformat=\"9\" "
                        "replace_audio_source=\"music.wav?astreamid=1&amp;k=&lt;&quot;&apos;&gt;\" "
                        "replace_audio_importer=\"Wav\"/>"))
        << text;
}

// Sets the fields whose attributes are otherwise left out and checks their places: sound_scale to
// org_framerate stand between deinterlace and replace_audio_trim_start.
TEST_F(ProjectWriter, ConditionalItemAttributesInOrder)
{
    auto item = std::make_unique<TimeLineItem>();
    item->source = "a.mp4";
    // Unsigned 32-bit fields are written as signed numbers, so 2^31 becomes -2147483648.
    item->trim_start = 0x80000000u;
    item->trim_end = 20000;
    // By the same rule 0xDEADBEEF is 3735928559, and less 4294967296 that gives -559038737.
    item->trim_end_feture = 0xDEADBEEF;
    item->crop_left = 65535;
    item->pad_bottom = 2;
    item->sound_scale = 0.5;
    item->audio_fadein = 300;
    // A negative fade-out still counts as set and must be written.
    item->audio_fadeout = -1;
    item->info.org_aspect = 3;
    item->info.org_width = 1920;
    item->info.org_height = 1080;
    // Above the signed range again: 4000000000 - 4294967296 = -294967296.
    item->info.org_duration = 4000000000u;
    item->info.org_samplerate = 44100;
    item->info.org_channels = 2;
    // The second argument lands in the high 32 bits and the first in the low ones: 30000 *
    // 4294967296 + 1001 = 128849018881001.
    item->info.org_framerate = PackFrameRate(1001, 30000);
    item->replace_audio_trim_start = 5;
    item->replace_audio_trim_end = 6;
    timeline_.items.push_back(std::move(item));
    const std::string text = SaveText(timeline_);
    EXPECT_NE(std::string::npos,
              text.find("<item source=\"a.mp4\" replace_audio_source=\"\" "
                        "trim_start=\"-2147483648\" trim_start_feture=\"0\" trim_end=\"20000\" "
                        "trim_end_feture=\"-559038737\" crop_left=\"65535\" crop_top=\"0\" "
                        "crop_right=\"0\" crop_bottom=\"0\" pad_left=\"0\" pad_top=\"0\" "
                        "pad_right=\"0\" pad_bottom=\"2\" source_importer=\"\" "
                        "replace_audio_importer=\"\" replace_audio_loop=\"0\" deinterlace=\"0\" "
                        "sound_scale=\"0.500000\" audio_fadein=\"300\" audio_fadeout=\"-1\" "
                        "org_aspect=\"3\" org_width=\"1920\" org_height=\"1080\" "
                        "org_duration=\"-294967296\" org_samplerate=\"44100\" "
                        "org_channels=\"2\" org_framerate=\"128849018881001\" "
                        "replace_audio_trim_start=\"5\" replace_audio_trim_end=\"6\" "
                        "extern_subtitle_path=\"\"/>"))
        << text;
}

TEST_F(ProjectWriter, EffectsAndWatermarks)
{
    auto item = std::make_unique<TimeLineItem>();
    item->source = "a.mp4";
    // Left at its default times, an item effect is written with its name alone. The watermark
    // effect below shows the other form, with start="0" written next to its duration.
    ItemEffect plain;
    plain.name = "gray";
    ItemEffect timed;
    timed.name = "blur";
    timed.start = 10;
    timed.duration = 20;
    // Given as z before a, yet expected as a before z: parameters are written in name order,
    // whatever order they were added in.
    timed.params = {{"z", "1"}, {"a", "x&y"}};
    item->effects = {plain, timed};
    // Source, text and effects are the fields set here, so the expected text also pins the
    // remaining watermark defaults, such as duration -2 and size 65535.
    ItemWatermark w;
    w.source = "Image://http://h/logo.png";
    w.text = "T";
    WatermarkEffect we;
    we.name = "fade";
    we.duration = -1;
    we.params = {{"k", "v"}};
    w.effects = {we};
    item->watermarks = {w};
    timeline_.items.push_back(std::move(item));

    const std::string expected =
        std::string("<crix>\n    <timeline ") + kTimelineDefaults + ">\n        <item " +
        kItemDefaults +
        ">\n"
        "            <video_effects>\n"
        "                <effect name=\"gray\"/>\n"
        "                <effect name=\"blur\" start=\"10\" duration=\"20\">\n"
        "                    <param name=\"a\" value=\"x&amp;y\"/>\n"
        "                    <param name=\"z\" value=\"1\"/>\n"
        "                </effect>\n"
        "            </video_effects>\n"
        "            <watermarks>\n"
        "                <watermark source=\"Image://http://h/logo.png\" text=\"T\" loop=\"1\" "
        "start=\"0\" duration=\"-2\" watermark_item_offset=\"0\" width=\"65535\" "
        "height=\"65535\" x=\"0\" y=\"0\" xAlign=\"0\" yAlign=\"3\" zIndex=\"-1\" x_end=\"-1\" "
        "y_end=\"-1\" run_start_time=\"-1\" run_end_time=\"-1\" "
        "any_shape_watermark_mask_path=\"\" any_shape_watermark_mask_ring_path=\"\" "
        "watermark_transparent_begin=\"-1\" watermark_transparent_end=\"-1\">\n"
        "                    <video_effects>\n"
        "                        <effect name=\"fade\" start=\"0\" duration=\"-1\">\n"
        "                            <param name=\"k\" value=\"v\"/>\n"
        "                        </effect>\n"
        "                    </video_effects>\n"
        "                </watermark>\n"
        "            </watermarks>\n"
        "        </item>\n"
        "    </timeline>\n"
        "</crix>\n";
    // Compares the whole file, because nesting, indentation and the order of video_effects before
    // watermarks are all part of the format.
    EXPECT_EQ(expected, SaveText(timeline_));
}

// An XML parser turns a literal "\r\n" or a lone "\r" into "\n" while reading. Written as &#13;
// the carriage return survives, so the text must come back unchanged.
TEST_F(ProjectWriter, CarriageReturnsSurviveAsCharacterReferences)
{
    auto item = std::make_unique<TimeLineItem>();
    ItemWatermark w;
    // Covers both forms, a carriage return before a newline and one standing alone.
    w.text = "line 1\r\nline 2\rend";
    item->watermarks.push_back(w);
    timeline_.items.push_back(std::move(item));
    const std::string text = SaveText(timeline_);
    EXPECT_NE(std::string::npos, text.find("text=\"line 1&#13;\nline 2&#13;end\"")) << text;
    EXPECT_EQ(std::string::npos, text.find('\r'));

    CCliprowTimeLine reread(nullptr);
    // Reads back the file that SaveText has just written under this name in the fixture's
    // directory.
    reread.Load(dir_.File("out.crix").c_str());
    ASSERT_EQ(1u, reread.items.size());
    ASSERT_EQ(1u, reread.items[0]->watermarks.size());
    EXPECT_EQ("line 1\r\nline 2\rend", reread.items[0]->watermarks[0].text);
}

// In fixed notation 1e300 has 301 digits before the point, so a small fixed-size number buffer
// would cut it short.
TEST_F(ProjectWriter, HugeRealsAreWrittenInFull)
{
    timeline_.fps = 1e300;
    const std::string text = SaveText(timeline_);
    const std::string::size_type at = text.find("fps=\"1");
    ASSERT_NE(std::string::npos, at) << text;
    // at is the position of the f, and fps=" is five characters long, so the number starts at at +
    // 5 and ends before the next quote.
    const std::string digits = text.substr(at + 5, text.find('"', at + 5) - at - 5);
    // 301 integer digits plus the point and six decimals make 308 characters.
    EXPECT_EQ(301u + 7u, digits.size()) << digits;
    EXPECT_EQ(".000000", digits.substr(digits.size() - 7));
}

// A null path has its own code and message, unlike the empty path in EmptyPathFails, which counts
// as a failed save. The return value is true in both cases.
TEST_F(ProjectWriter, NullPathIsABadPointer)
{
    EXPECT_TRUE(timeline_.Save(nullptr));
    EXPECT_EQ(kErrBadPointer, ErrorCode());
    EXPECT_EQ("Bad pointer", ErrorMessage());
}

TEST_F(ProjectWriter, SaveDoesNotChangeTheTimeline)
{
    timeline_.mode = 1;
    timeline_.items.push_back(std::make_unique<TimeLineItem>());
    timeline_.items[0]->source = "a";
    // SaveText casts away const to call Save, so the compiler does not guard the timeline;
    // comparing the listings before and after does.
    const std::string before = test::Describe(timeline_);
    SaveText(timeline_);
    EXPECT_EQ(before, test::Describe(timeline_));
}

// ---- failures --------------------------------------------------------------------------------

TEST_F(ProjectWriter, MissingDirectoryFails)
{
    const std::string path = dir_.File("no/such/dir/p.crix");
    EXPECT_TRUE(timeline_.Save(path.c_str()));
    ExpectSaveFailed(path);
    // Save does not create missing parent directories, so the listing stays empty.
    EXPECT_EQ("", dir_.Listing());
}

TEST_F(ProjectWriter, EmptyPathFails)
{
    EXPECT_TRUE(timeline_.Save(""));
    // With an empty path, the expected message ends right after its colon.
    ExpectSaveFailed("");
}

TEST_F(ProjectWriter, PathThatIsADirectoryFailsAndStays)
{
    const std::string path = dir_.File("sub");
    // The directory is empty, so removing it or renaming over it could succeed in places; the
    // checks below demand that it stays.
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_TRUE(timeline_.Save(path.c_str()));
    ExpectSaveFailed(path);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ("sub\n", dir_.Listing()) << "no temporary file left";
}

TEST_F(ProjectWriter, RelativePathSavesInTheWorkingDirectory)
{
    char cwd[4096];
    // The working directory belongs to the whole process, so it is remembered here and restored
    // before the checks.
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir(dir_.Path().c_str()));
    // A bare name has no directory part, so the file must land in the current directory.
    timeline_.Save("relative.crix");
    // The code is taken right after the save, before the change of directory back.
    const uint32_t code = ErrorCode();
    ASSERT_EQ(0, chdir(cwd));
    EXPECT_EQ(0u, code) << ErrorMessage();
    EXPECT_EQ("relative.crix\n", dir_.Listing());
}

} // namespace
} // namespace Zentro
