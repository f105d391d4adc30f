// Reading project files: refused files, and the values and defaults of the timeline's and the
// items' attributes.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace Zentro
{
namespace
{

using test::ClearError;
using test::ErrorCode;
using test::ErrorMessage;
using test::Nested;
using test::Project;
using test::ProjectReader;

// ---- refused files ---------------------------------------------------------------------------

struct BadFile
{
    // Shown by operator<< below when a case fails; the loader does not see it.
    const char* name;
    // A std::string rather than a char pointer, because the "binary" case starts with a zero byte
    // and a plain C string would end there, leaving the same text as "empty".
    std::string text;
};

// gtest finds this by argument lookup when it prints a parameter. Without it the struct would be
// dumped as raw bytes. The text is left out because the nesting case holds 100000 levels.
std::ostream& operator<<(std::ostream& os, const BadFile& c)
{
    return os << c.name;
}

// Joins the loading fixture with the parameter interface, so a TEST_P body can use both timeline_
// and GetParam().
class ProjectReaderBadFile : public ProjectReader, public ::testing::WithParamInterface<BadFile>
{
};

// Loads a good project, records its description, then loads the bad text into the same timeline.
// The equal description at the end shows that a refused file is rejected without touching the
// settings or items already held.
TEST_P(ProjectReaderBadFile, IsRefusedAndThePreviousTimelineStays)
{
    LoadText(Project("mode=\"1\" width=\"320\" height=\"240\" replace_audio_source=\"ra.wav\"",
                     "<item source=\"kept.mp4\" org_width=\"320\" org_height=\"240\"/>"));
    // Proves the starting point. If the good project had failed to load, the final comparison
    // would only match one unloaded timeline against itself.
    ExpectLoaded();
    const std::string before = test::Describe(timeline_);

    LoadText(GetParam().text);
    EXPECT_EQ(kErrBadFile, ErrorCode());
    EXPECT_EQ("Bad crix file", ErrorMessage());
    EXPECT_EQ(before, test::Describe(timeline_));
}

// The cases fall into three groups: text that is not well-formed XML, well-formed XML without a
// timeline directly under a crix root, and nesting too deep to parse. Element names are
// case-sensitive, so Crix is not crix. The binary text is built with an explicit length of 9:
// three raw bytes plus the six of its tag. No name generator is given, so gtest numbers the cases
// and the printed name tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Files, ProjectReaderBadFile,
    ::testing::Values(
        BadFile{"empty", ""}, BadFile{"not_xml", "this is not a project\n"},
        BadFile{"binary", std::string("\x00\xff\xfe<crix>", 9)},
        BadFile{"truncated", "<crix><timeline mode=\"1\"><item source=\"a.mp4\" trim_st"},
        BadFile{"unclosed_root", "<crix><timeline/>"},
        BadFile{"mismatched_tags", "<crix><timeline></crix></timeline>"},
        BadFile{"unquoted_attribute", "<crix><timeline mode=1/></crix>"},
        BadFile{"duplicate_attribute", "<crix><timeline mode=\"1\" mode=\"2\"/></crix>"},
        BadFile{"wrong_root", "<project><timeline/></project>"},
        BadFile{"root_case", "<Crix><timeline/></Crix>"},
        BadFile{"no_timeline", "<crix><items/></crix>"},
        BadFile{"timeline_not_direct_child", "<crix><x><timeline/></x></crix>"},
        BadFile{"timeline_as_root", "<timeline mode=\"1\"/>"},
        BadFile{"declaration_only", "<?xml version=\"1.0\"?>"},
        BadFile{"nesting_beyond_parser_limit", "<crix><timeline><item source=\"a\">" +
                                                   Nested("deep", 100000) +
                                                   "</item></timeline></crix>"}));

// Load returns true even though nothing could be read, so its return value does not tell success
// from failure. The outcome is in the error code, which is why these tests check that.
TEST_F(ProjectReader, MissingFileIsRefused)
{
    ASSERT_TRUE(timeline_.Load(dir_.File("does-not-exist.crix").c_str()));
    EXPECT_EQ(kErrBadFile, ErrorCode());
    EXPECT_EQ("Bad crix file", ErrorMessage());
}

// The path exists here but cannot be read as a file, and it ends in the same error code as a
// missing one.
TEST_F(ProjectReader, DirectoryIsRefused)
{
    ASSERT_TRUE(timeline_.Load(dir_.Path().c_str()));
    EXPECT_EQ(kErrBadFile, ErrorCode());
}

// A null path has its own error code, apart from the one for unreadable files. Mode is set to 2
// first because 0 is the default: a Load that reset the timeline before checking the pointer would
// show up as 0.
TEST_F(ProjectReader, NullPathIsABadPointer)
{
    timeline_.mode = 2;
    EXPECT_TRUE(timeline_.Load(nullptr));
    EXPECT_EQ(kErrBadPointer, ErrorCode());
    EXPECT_EQ("Bad pointer", ErrorMessage());
    EXPECT_EQ(2, timeline_.mode);
}

// The project loads without trouble, yet the older error is still there afterwards. Code that
// wants to judge a Load by the error state must clear that state first, as the round trip tests
// do.
TEST_F(ProjectReader, LoadDoesNotClearAnEarlierError)
{
    GetKeltoException()->SetError(kErrGeneral, "earlier", 1, "test");
    LoadText(Project(""));
    EXPECT_EQ(kErrGeneral, ErrorCode());
}

// The reader looks for the first crix among the top-level nodes, so a comment or another element
// before it does no harm. Later timelines and later crix elements are neither merged nor
// preferred: mode stays 1 and the one item comes from the first timeline.
TEST_F(ProjectReader, FirstCrixAndFirstTimelineCount)
{
    LoadText("<?xml version=\"1.0\"?><!-- c --><other/><crix><timeline mode=\"1\"><item "
             "source=\"a\"/></timeline><timeline mode=\"2\"/></crix><crix><timeline "
             "mode=\"2\"/></crix>");
    ExpectLoaded();
    EXPECT_EQ(1, timeline_.mode);
    EXPECT_EQ(1u, timeline_.items.size());
}

// The second project omits width and fps, which the first one set. Both must fall back to 0
// instead of keeping 640 and 25, and the item list must be replaced rather than appended to,
// leaving one item and not three.
TEST_F(ProjectReader, LoadReplacesSettingsAndItems)
{
    LoadText(Project("width=\"640\" fps=\"25\"", "<item source=\"a\"/><item source=\"b\"/>"));
    LoadText(Project("height=\"480\"", "<item source=\"c\"/>"));
    ExpectLoaded();
    EXPECT_EQ(0, timeline_.width);
    EXPECT_EQ(480, timeline_.height);
    EXPECT_EQ(0.0, timeline_.fps);
    ASSERT_EQ(1u, timeline_.items.size());
    EXPECT_EQ("c", Item(0).source);
}

// ---- timeline attributes ---------------------------------------------------------------------

struct TimelineCase
{
    // Goes as it stands into the timeline's start tag, and also identifies the case in failure
    // messages.
    const char* attributes;
    int32_t mode;
    uint16_t width, height;
    double fps;
    int32_t pix_fmt;
    uint16_t samplerate, channels;
    bool littlendian;
    int32_t sampleformat;
    bool replace_audio_loop;
};

std::ostream& operator<<(std::ostream& os, const TimelineCase& c)
{
    return os << "'" << c.attributes << "'";
}

class ProjectReaderTimeline : public ProjectReader,
                              public ::testing::WithParamInterface<TimelineCase>
{
};

// Compares the ten settings in each case, not just those the case names, so an attribute that
// leaks into a neighbouring field is caught too.
TEST_P(ProjectReaderTimeline, Settings)
{
    const TimelineCase& c = GetParam();
    LoadText(Project(c.attributes));
    ExpectLoaded();
    EXPECT_EQ(c.mode, timeline_.mode);
    EXPECT_EQ(c.width, timeline_.width);
    EXPECT_EQ(c.height, timeline_.height);
    // Compares with a tolerance of a few units in the last place, since a rate such as 29.97 has
    // no exact binary form.
    EXPECT_DOUBLE_EQ(c.fps, timeline_.fps);
    EXPECT_EQ(c.pix_fmt, timeline_.pix_fmt);
    EXPECT_EQ(c.samplerate, timeline_.samplerate);
    EXPECT_EQ(c.channels, timeline_.channels);
    EXPECT_EQ(c.littlendian, timeline_.littlendian);
    EXPECT_EQ(c.sampleformat, timeline_.sampleformat);
    EXPECT_EQ(c.replace_audio_loop, timeline_.replace_audio_loop);
}

// An absent attribute and an unreadable one differ: pix_fmt is -1 when absent but 0 for "x", and
// littlendian is true when absent but false for "yes". Integers skip leading blanks, stop at the
// first non-digit and wrap to the field's width: 70000 - 65536 = 4464 for width, and 99999999999 -
// 23 * 2^32 = 1215752191 for pix_fmt. Mode is wrapped before its range check, so 4294967297
// becomes 1 and is accepted, while 7 and -1 become 0. For fps both 0.001 and 160 are inside the
// accepted range.
INSTANTIATE_TEST_SUITE_P(
    Attributes, ProjectReaderTimeline,
    ::testing::Values(
        // attributes                      mode  w     h    fps   pix sr  ch   le   sf  loop
        TimelineCase{"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"mode=\"1\" width=\"1920\" height=\"1080\" fps=\"29.97\" pix_fmt=\"4\" "
                     "samplerate=\"48000\" channels=\"6\" littlendian=\"0\" sampleformat=\"3\" "
                     "replace_audio_loop=\"1\"",
                     1, 1920, 1080, 29.97, 4, 48000, 6, false, 3, true},
        TimelineCase{"mode=\"2\"", 2, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"mode=\"7\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"mode=\"-1\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"mode=\"4294967297\"", 1, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"width=\"70000\" height=\"65536\" samplerate=\"96000\" channels=\"-1\"", 0,
                     4464, 0, 0.0, -1, 30464, 65535, true, 0, false},
        TimelineCase{"width=\"abc\" pix_fmt=\"x\" littlendian=\"yes\" fps=\"fast\"", 0, 0, 0, 0.0,
                     0, 0, 0, false, 0, false},
        TimelineCase{"width=\" \t 12px\" fps=\" 2.5e1\" sampleformat=\"+9\"", 0, 12, 0, 25.0, -1, 0,
                     0, true, 9, false},
        TimelineCase{"littlendian=\"2\" replace_audio_loop=\"-7\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0,
                     true},
        TimelineCase{"pix_fmt=\"99999999999\" sampleformat=\"-2147483649\"", 0, 0, 0, 0.0,
                     1215752191, 0, 0, true, 2147483647, false},
        // Rates SetFrameRate refuses read as the default.
        TimelineCase{"fps=\"1000000\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"160.0001\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"-5\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"nan\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"inf\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"1e300\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"1e-300\"", 0, 0, 0, 0.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"160\"", 0, 0, 0, 160.0, -1, 0, 0, true, 0, false},
        TimelineCase{"fps=\"0.001\"", 0, 0, 0, 0.001, -1, 0, 0, true, 0, false}));

// XML references are resolved once and nothing else is changed: &amp; becomes a plain ampersand
// and &#233; becomes the two UTF-8 bytes C3 A9. The query part of the source is not split off or
// interpreted at this stage.
TEST_F(ProjectReader, TimelineTextsAreTakenAsTheyStand)
{
    LoadText(Project("replace_audio_source=\"x://a b.wav?astreamid=1&amp;k=&#233;\" "
                     "replace_audio_importer=\"FFmpeg\""));
    ExpectLoaded();
    EXPECT_EQ("x://a b.wav?astreamid=1&k=\xC3\xA9", timeline_.replace_audio_source);
    EXPECT_EQ("FFmpeg", timeline_.replace_audio_importer);
}

// ---- item attributes -------------------------------------------------------------------------

struct ItemCase
{
    const char* attributes;
    // The member's spelling as produced by FIELD, used only in failure messages.
    const char* field;
    // Reads the member under test, widened to int64_t, so one test body can serve fields of
    // different integer types.
    std::function<int64_t(const TimeLineItem&)> get;
    // Wide enough to keep signedness apart: an unsigned open end is expected as 4294967295, a
    // signed one as -1. A 64-bit unsigned value above INT64_MAX turns negative on both sides of
    // the comparison in the same way.
    int64_t expected;
};

std::ostream& operator<<(std::ostream& os, const ItemCase& c)
{
    return os << c.field << " from '" << c.attributes << "'";
}

class ProjectReaderItem : public ProjectReader, public ::testing::WithParamInterface<ItemCase>
{
};

// Builds a project with one item carrying the case's attributes and checks a single member of it.
// The size is asserted first because Item(0) needs an item to exist.
TEST_P(ProjectReaderItem, Field)
{
    const ItemCase& c = GetParam();
    LoadText(Project("", std::string("<item ") + c.attributes + "/>"));
    ExpectLoaded();
    ASSERT_EQ(1u, timeline_.items.size());
    EXPECT_EQ(c.expected, c.get(Item(0)));
}

// Expands to two initialisers, the member's name as text and a lambda that reads it, filling the
// field and get members of ItemCase together. That keeps the printed name and the member read from
// drifting apart.
#define FIELD(expr) #expr, [](const TimeLineItem& i) { return static_cast<int64_t>(i.expr); }

// Times are narrowed to 32 bits before the range check, as trim_end shows: 4294967296 becomes 0
// and is kept, while 4294967295 equals -1, the open end. For trim_start, 4294962296 is -5000 in 32
// bits and so falls back to 0. An empty or non-numeric trim_end is 0, not the open end used when
// it is absent. The two feture fields have no such range and keep their 32 bits, so -559038737 and
// 3735928559 both give 0xDEADBEEF. Numbers are decimal, so "0x10" stops at the x and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Attributes, ProjectReaderItem,
    ::testing::Values(
        ItemCase{"", FIELD(trim_start), 0}, ItemCase{"", FIELD(trim_end), 0xFFFFFFFF},
        ItemCase{"", FIELD(trim_start_feture), 0}, ItemCase{"", FIELD(trim_end_feture), 0},
        ItemCase{"", FIELD(replace_audio_trim_start), 0},
        ItemCase{"", FIELD(replace_audio_trim_end), -1}, ItemCase{"", FIELD(deinterlace), 0},
        ItemCase{"", FIELD(replace_audio_loop), 0}, ItemCase{"", FIELD(audio_fadein), 0},
        ItemCase{"", FIELD(info.org_framerate), 0},
        ItemCase{"trim_start=\"1500\"", FIELD(trim_start), 1500},
        ItemCase{"trim_end=\"-1\"", FIELD(trim_end), 0xFFFFFFFF},
        ItemCase{"trim_end=\"4294967295\"", FIELD(trim_end), 0xFFFFFFFF},
        ItemCase{"trim_end=\"4294967296\"", FIELD(trim_end), 0},
        ItemCase{"trim_end=\"\"", FIELD(trim_end), 0},
        ItemCase{"trim_end=\"end\"", FIELD(trim_end), 0},
        ItemCase{"trim_start_feture=\"-559038737\"", FIELD(trim_start_feture), 0xDEADBEEF},
        ItemCase{"trim_end_feture=\"3735928559\"", FIELD(trim_end_feture), 0xDEADBEEF},
        ItemCase{"crop_left=\"70000\"", FIELD(crop_left), 4464},
        ItemCase{"crop_bottom=\"-1\"", FIELD(crop_bottom), 65535},
        ItemCase{"pad_top=\"65537\"", FIELD(pad_top), 1},
        ItemCase{"pad_right=\"12.9\"", FIELD(pad_right), 12},
        ItemCase{"replace_audio_loop=\"3\"", FIELD(replace_audio_loop), 1},
        ItemCase{"deinterlace=\"2\"", FIELD(deinterlace), 2},
        ItemCase{"audio_fadein=\"-250\"", FIELD(audio_fadein), -250},
        ItemCase{"audio_fadeout=\"0x10\"", FIELD(audio_fadeout), 0},
        ItemCase{"org_width=\"99999999999\"", FIELD(info.org_width), 1215752191},
        ItemCase{"org_duration=\"  90500ms\"", FIELD(info.org_duration), 90500},
        ItemCase{"org_samplerate=\"96000\"", FIELD(info.org_samplerate), 96000},
        ItemCase{"org_aspect=\"-3\"", FIELD(info.org_aspect), 4294967293},
        ItemCase{"org_framerate=\"128849018881001\"", FIELD(info.org_framerate), 128849018881001},
        ItemCase{"org_framerate=\"1.28849018881001e14\"", FIELD(info.org_framerate),
                 128849018881001},
        ItemCase{"org_framerate=\"103079215105.9\"", FIELD(info.org_framerate), 103079215105},
        // Above 2^53 a double would round; plain digits are read exactly.
        ItemCase{"org_framerate=\"18446744069414584321\"", FIELD(info.org_framerate),
                 static_cast<int64_t>(0xFFFFFFFF00000001ull)},
        ItemCase{"org_framerate=\"-5\"", FIELD(info.org_framerate), 0},
        ItemCase{"org_framerate=\"abc\"", FIELD(info.org_framerate), 0},
        ItemCase{"org_framerate=\"1e300\"", FIELD(info.org_framerate), 0},
        ItemCase{"org_framerate=\"99999999999999999999999\"", FIELD(info.org_framerate), 0},
        // Times outside 0 to INT32_MAX (the ends' -1 aside) read as the field's default.
        ItemCase{"trim_start=\"-5000\"", FIELD(trim_start), 0},
        ItemCase{"trim_start=\"4294962296\"", FIELD(trim_start), 0},
        ItemCase{"trim_start=\"2147483648\"", FIELD(trim_start), 0},
        ItemCase{"trim_start=\"2147483647\"", FIELD(trim_start), 2147483647},
        ItemCase{"trim_end=\"-5000\"", FIELD(trim_end), 0xFFFFFFFF},
        ItemCase{"trim_end=\"2147483648\"", FIELD(trim_end), 0xFFFFFFFF},
        ItemCase{"org_duration=\"-1\"", FIELD(info.org_duration), 0},
        ItemCase{"replace_audio_trim_start=\"-7\"", FIELD(replace_audio_trim_start), 0},
        ItemCase{"replace_audio_trim_end=\"-1\"", FIELD(replace_audio_trim_end), -1},
        ItemCase{"replace_audio_trim_end=\"-2\"", FIELD(replace_audio_trim_end), -1},
        ItemCase{"replace_audio_trim_end=\"2147483648\"", FIELD(replace_audio_trim_end), -1}));

#undef FIELD

// The rate is packed with the numerator in the high 32 bits and the denominator in the low 32:
// 30000 * 2^32 + 1001 = 128849018881001, which is 30000/1001.
TEST_F(ProjectReader, ItemFrameRateUnpacks)
{
    LoadText(Project("", "<item org_framerate=\"128849018881001\"/>"));
    ASSERT_EQ(1u, timeline_.items.size());
    EXPECT_EQ(1001u, FrameRateDen(Item(0).info.org_framerate));
    EXPECT_EQ(30000u, FrameRateNum(Item(0).info.org_framerate));
}

// Three outcomes are kept apart: an absent scale is 1.0, text that is not a number is 0.0, and a
// value that is not finite returns to 1.0. "1e999" belongs to the last group because it overflows
// a double to infinity.
TEST_F(ProjectReader, ItemSoundScaleDefaultsAndNonNumericText)
{
    LoadText(Project("", "<item/><item sound_scale=\"loud\"/><item sound_scale=\"0.25\"/>"
                         "<item sound_scale=\"nan\"/><item sound_scale=\"-inf\"/>"
                         "<item sound_scale=\"1e999\"/>"));
    // Must stop the test on failure, since the checks below index up to item 5.
    ASSERT_EQ(6u, timeline_.items.size());
    // Not finite: the default.
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(1.0, Item(i).sound_scale) << i;
    EXPECT_EQ(1.0, Item(0).sound_scale);
    EXPECT_EQ(0.0, Item(1).sound_scale);
    EXPECT_EQ(0.25, Item(2).sound_scale);
}

// Unknown attributes, text and child elements inside an item are skipped, and an unknown element
// between items takes no place in the list, so "second" is at index 1. Backslashes in a Windows
// path are kept, while &lt; and &gt; are resolved.
TEST_F(ProjectReader, ItemTextsAndOrder)
{
    LoadText(Project("", "<item source=\"C:\\m\\a.mpg\" source_importer=\"FFmpeg\" "
                         "replace_audio_source=\"b.wav?astreamid=1\" "
                         "replace_audio_importer=\"Wav\" extern_subtitle_path=\"&lt;s&gt;.srt\" "
                         "unknown=\"ignored\">text is ignored<other/></item>"
                         "<ignored/><item source=\"second\"/>"));
    ExpectLoaded();
    ASSERT_EQ(2u, timeline_.items.size());
    EXPECT_EQ("C:\\m\\a.mpg", Item(0).source);
    EXPECT_EQ("FFmpeg", Item(0).source_importer);
    EXPECT_EQ("b.wav?astreamid=1", Item(0).replace_audio_source);
    EXPECT_EQ("Wav", Item(0).replace_audio_importer);
    EXPECT_EQ("<s>.srt", Item(0).extern_subtitle_path);
    EXPECT_EQ("second", Item(1).source);
    EXPECT_TRUE(Item(1).effects.empty());
    EXPECT_TRUE(Item(1).watermarks.empty());
}

// The duration runs from the trim start to whichever comes first, the trim end or the end of the
// source. The first item gives min(20000, 12000) - 5000 = 7000, and the second has an open end, so
// 10000 - 3000 = 7000. In the third the start lies beyond the source, and the result must be 0
// rather than an unsigned wrap-around.
TEST_F(ProjectReader, PlayDurationIsComputedWithoutHost)
{
    LoadText(Project("", "<item trim_start=\"5000\" trim_end=\"20000\" org_duration=\"12000\"/>"
                         "<item trim_start=\"3000\" org_duration=\"10000\"/>"
                         "<item trim_start=\"3000\" org_duration=\"2000\"/>"));
    ASSERT_EQ(3u, timeline_.items.size());
    EXPECT_EQ(7000u, Item(0).play_duration) << "what the source holds after the trim start";
    EXPECT_EQ(7000u, Item(1).play_duration);
    EXPECT_EQ(0u, Item(2).play_duration);
    EXPECT_FALSE(Item(0).source_missing);
}

} // namespace
} // namespace Zentro
