// Reading a project's effects, watermarks and crop margins, and input that is hostile or
// very large.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"
#include "timeline/project_reader.h"

namespace Zentro
{
namespace
{

using test::Nested;
using test::Project;
using test::ProjectReader;

// ---- effects and watermarks ------------------------------------------------------------------

// A watermark's numeric attributes: what the reader leaves when the attribute is absent, and
// what it reads from the given text.
struct WatermarkNumber
{
    const char* attribute;
    // A pointer to member lets one table drive both the test of the defaults and the test of the
    // given values.
    int32_t ItemWatermark::*field;
    int32_t absent;
    const char* given;
    int32_t read;
};

// In each row the given value differs from the absent one, so an attribute that is not read shows
// up. The sizes would betray a 16-bit field: 70000 would shrink to 4464, and -1 would turn into
// 65535, the same as the absent value.
const WatermarkNumber kWatermarkNumbers[] = {
    {"start", &ItemWatermark::start, 0, "100", 100},
    {"duration", &ItemWatermark::duration, -2, "4000", 4000},
    {"watermark_item_offset", &ItemWatermark::watermark_item_offset, 0, "-20", -20},
    {"width", &ItemWatermark::width, 65535, "70000", 70000}, // sizes are 32-bit fields
    {"height", &ItemWatermark::height, 65535, "-1", -1},
    {"x", &ItemWatermark::x, 0, "-5", -5},
    {"y", &ItemWatermark::y, 0, "6", 6},
    {"xAlign", &ItemWatermark::xAlign, 0, "1", 1},
    {"yAlign", &ItemWatermark::yAlign, 3, "2", 2},
    {"zIndex", &ItemWatermark::zIndex, -1, "3", 3},
    {"x_end", &ItemWatermark::x_end, -1, "7", 7},
    {"y_end", &ItemWatermark::y_end, -1, "8", 8},
    {"run_start_time", &ItemWatermark::run_start_time, -1, "9", 9},
    {"run_end_time", &ItemWatermark::run_end_time, -1, "10", 10},
    {"watermark_transparent_begin", &ItemWatermark::watermark_transparent_begin, -1, "11", 11},
    {"watermark_transparent_end", &ItemWatermark::watermark_transparent_end, -1, "12", 12},
};

// An effect needs a name, and a param needs both a name and a value, where an empty string counts
// as present. When a name repeats, the first complete param wins, so radius is 3 and not 9. Only
// the first video_effects element of an item is read.
TEST_F(ProjectReader, EffectsSkipNamelessEffectsAndIncompleteParams)
{
    LoadText(Project(
        "", "<item><video_effects>"
            "<effect start=\"1\"><param name=\"a\" value=\"1\"/></effect>"
            "<effect name=\"blur\"><param name=\"radius\"/><param value=\"x\"/>"
            "<param name=\"radius\" value=\"3\"/><param name=\"radius\" value=\"9\"/>"
            "<param name=\"\" value=\"empty name\"/><param name=\"alpha\" value=\"\"/></effect>"
            "<effect name=\"sharpen\" start=\"500\" duration=\"x\"/>"
            "</video_effects><video_effects><effect name=\"second container\"/></video_effects>"
            "</item>"));
    ExpectLoaded();
    const auto& effects = Item(0).effects;
    ASSERT_EQ(2u, effects.size());
    EXPECT_EQ("blur", effects[0].name);
    EXPECT_EQ(0, effects[0].start);
    // An absent duration is -1, whereas one that is present but is no number, as in the sharpen
    // effect, reads as 0.
    EXPECT_EQ(-1, effects[0].duration);
    const EffectParams expected{{"", "empty name"}, {"alpha", ""}, {"radius", "3"}};
    EXPECT_EQ(expected, effects[0].params);
    EXPECT_EQ("sharpen", effects[1].name);
    EXPECT_EQ(500, effects[1].start);
    EXPECT_EQ(0, effects[1].duration);
}

TEST_F(ProjectReader, WatermarkDefaultsAndSkippedWatermarks)
{
    // A watermark without a source attribute is dropped, one with an empty source is kept. The
    // nameless effect inside it is skipped, and a second watermarks element is ignored as a whole.
    LoadText(Project("", "<item><watermarks><watermark text=\"no source\"/>"
                         "<watermark source=\"\"><video_effects><effect name=\"fade\">"
                         "<param name=\"k\" value=\"v\"/></effect><effect/></video_effects>"
                         "</watermark></watermarks><watermarks><watermark source=\"ignored\"/>"
                         "</watermarks></item>"));
    ExpectLoaded();
    ASSERT_EQ(1u, Item(0).watermarks.size());
    const ItemWatermark& w = Item(0).watermarks[0];
    const ItemWatermark defaults;
    EXPECT_EQ("", w.source);
    EXPECT_TRUE(w.loop);
    for (const WatermarkNumber& n : kWatermarkNumbers)
        EXPECT_EQ(n.absent, w.*n.field) << n.attribute;
    ASSERT_EQ(1u, w.effects.size());
    EXPECT_EQ("fade", w.effects[0].name);
    EXPECT_EQ(0, w.effects[0].start);
    // The default for an effect inside a watermark is -2, not the -1 that an item's own effect
    // gets.
    EXPECT_EQ(-2, w.effects[0].duration);
    EXPECT_EQ((EffectParams{{"k", "v"}}), w.effects[0].params);
}

TEST_F(ProjectReader, WatermarkAttributes)
{
    // loop is given as 0 because its default is true. The text holds escaped markup and quotes,
    // which must come back as plain characters and not be taken for elements.
    std::string attributes = "source=\"logo.png\" loop=\"0\" "
                             "text=\"&lt;b&gt;Hi&lt;/b&gt; &amp; &quot;you&quot;\" "
                             "any_shape_watermark_mask_path=\"m.png\" "
                             "any_shape_watermark_mask_ring_path=\"r.png\"";
    // Adds the given value of each row in the table, so a new row is covered here without further
    // changes.
    for (const WatermarkNumber& n : kWatermarkNumbers)
        attributes += std::string(" ") + n.attribute + "=\"" + n.given + "\"";
    LoadText(Project("", "<item><watermarks><watermark " + attributes + "/></watermarks></item>"));
    ExpectLoaded();
    ASSERT_EQ(1u, Item(0).watermarks.size());
    const ItemWatermark& w = Item(0).watermarks[0];
    EXPECT_EQ("logo.png", w.source);
    EXPECT_FALSE(w.loop);
    EXPECT_EQ("<b>Hi</b> & \"you\"", w.text);
    EXPECT_EQ("m.png", w.any_shape_watermark_mask_path);
    EXPECT_EQ("r.png", w.any_shape_watermark_mask_ring_path);
    for (const WatermarkNumber& n : kWatermarkNumbers)
        EXPECT_EQ(n.read, w.*n.field) << n.attribute;
}

// The importer is put in front as a scheme when it is not empty and the source is itself a URL. A
// drive letter with its colon does not make a URL, so c:\x.png stays as it is, and so does an
// empty source.
TEST_F(ProjectReader, WatermarkImporterBecomesTheSchemeOfAUrlSource)
{
    struct Case
    {
        const char* attributes;
        const char* stored;
    } cases[] = {
        {"source=\"http://h/x.png\" source_importer=\"Image\"", "Image://http://h/x.png"},
        {"source=\"c:\\x.png\" source_importer=\"Image\"", "c:\\x.png"},
        {"source=\"http://h/x.png\" source_importer=\"\"", "http://h/x.png"},
        {"source=\"http://h/x.png\"", "http://h/x.png"},
        {"source=\"\" source_importer=\"Image\"", ""},
    };
    std::string watermarks;
    for (const Case& c : cases)
        watermarks += std::string("<watermark ") + c.attributes + "/>";
    LoadText(Project("", "<item><watermarks>" + watermarks + "</watermarks></item>"));
    ExpectLoaded();
    ASSERT_EQ(std::size(cases), Item(0).watermarks.size());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].stored, Item(0).watermarks[i].source) << cases[i].attributes;
}

// ---- crop check ------------------------------------------------------------------------------

struct CropCase
{
    // Sizes are 32 bits wide and may be 0 for unknown; the margins below are 16 bits wide, so a
    // margin can exceed the size it is taken from.
    uint32_t org_width, org_height;
    uint16_t left, top, right, bottom;
    bool kept;
};

class ValidateCropTest : public ::testing::TestWithParam<CropCase>
{
};

// The four margins stand or fall together: a bad pair on one axis also clears the good pair on the
// other. The padding is set beforehand to show that the check leaves it alone.
TEST_P(ValidateCropTest, ResetsAllFourOrKeepsThem)
{
    const CropCase& c = GetParam();
    TimeLineItem item;
    item.info.org_width = c.org_width;
    item.info.org_height = c.org_height;
    item.crop_left = c.left;
    item.crop_top = c.top;
    item.crop_right = c.right;
    item.crop_bottom = c.bottom;
    item.pad_left = 7;
    item.pad_bottom = 9;
    ValidateCrop(&item);
    // With no crop at all kept and reset are both true, so the expected outcome has to pick which
    // of the two is tested.
    const bool kept = item.crop_left == c.left && item.crop_top == c.top &&
                      item.crop_right == c.right && item.crop_bottom == c.bottom;
    const bool reset =
        item.crop_left == 0 && item.crop_top == 0 && item.crop_right == 0 && item.crop_bottom == 0;
    EXPECT_TRUE(c.kept ? kept : reset) << item.crop_left << "," << item.crop_top << ","
                                       << item.crop_right << "," << item.crop_bottom;
    EXPECT_EQ(7, item.pad_left);
    EXPECT_EQ(9, item.pad_bottom);
}

// More than 32 pixels must remain on an axis: 1920 - 943 - 944 = 33 is kept, 1920 - 944 - 944 = 32
// is reset. An axis of unknown size cannot be judged and does not cause a reset. The last case
// leaves 0x8000000F, which is negative as a signed 32-bit number and is refused for that reason.
INSTANTIATE_TEST_SUITE_P(
    Margins, ValidateCropTest,
    ::testing::Values(CropCase{1920, 1080, 1000, 0, 900, 0, false},  // remainder 20
                      CropCase{1920, 1080, 1000, 0, 1000, 0, false}, // remainder -80
                      CropCase{1920, 1080, 900, 0, 900, 0, true},    // remainder 120
                      CropCase{1920, 1080, 944, 0, 944, 0, false},   // remainder 32
                      CropCase{1920, 1080, 943, 0, 944, 0, true},    // remainder 33
                      CropCase{1920, 1080, 2000, 10, 0, 10, false},  // left beyond the width
                      CropCase{1920, 1080, 0, 10, 1921, 10, false},  // right beyond the width
                      CropCase{1920, 1080, 0, 540, 0, 508, false},   // vertical remainder 32
                      CropCase{1920, 1080, 8, 539, 8, 508, true},    // vertical remainder 33
                      CropCase{0, 1080, 5000, 1, 5000, 1, true},     // width unknown
                      CropCase{1920, 0, 8, 5000, 8, 5000, true},     // height unknown
                      CropCase{16, 16, 0, 0, 0, 0, true},            // nothing cropped
                      CropCase{40, 40, 1, 0, 0, 0, true},            // remainder 39
                      CropCase{0x80000010u, 100, 1, 0, 0, 0, false}  // remainder negative
                      ));

TEST_F(ProjectReader, CropsAreCheckedWhenRead)
{
    // The check runs as part of reading, against the width stored in the file, and works without a
    // height. The first item leaves 1920 - 1000 - 900 = 20 pixels, so its harmless crop_top of 4
    // goes as well; the second leaves 120 and keeps its margins.
    LoadText(Project("", "<item org_width=\"1920\" crop_left=\"1000\" crop_right=\"900\" "
                         "crop_top=\"4\" pad_left=\"16\"/>"
                         "<item org_width=\"1920\" crop_left=\"900\" crop_right=\"900\"/>"));
    ASSERT_EQ(2u, timeline_.items.size());
    EXPECT_EQ(0, Item(0).crop_left);
    EXPECT_EQ(0, Item(0).crop_top);
    EXPECT_EQ(16, Item(0).pad_left);
    EXPECT_EQ(900, Item(1).crop_left);
}

// ---- hostile and large input -----------------------------------------------------------------

TEST_F(ProjectReader, NestingWithinTheParserLimitLoads)
{
    // Elements the reader does not know are passed over with all they contain, and the item around
    // them keeps its attributes.
    LoadText(Project("", "<item source=\"a\">" + Nested("unknown", 90) + "</item>"));
    ExpectLoaded();
    ASSERT_EQ(1u, timeline_.items.size());
    EXPECT_EQ("a", Item(0).source);
}

TEST_F(ProjectReader, EntitiesAreNotExpanded)
{
    // An external entity would read another file; nested internal ones would explode in size.
    const std::string doctype = "<?xml version=\"1.0\"?>\n"
                                "<!DOCTYPE crix [\n"
                                "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">\n"
                                "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                                "]>\n";
    // References to entities declared in the document stay in the value as the text that was
    // written. Character references and the predefined entities are still decoded, so the subtitle
    // path becomes A followed by a less-than sign. A stray ampersand without a semicolon is kept
    // too and does not fail the load.
    LoadText(doctype + Project("replace_audio_source=\"&xxe;\"",
                               "<item source=\"&c;\" extern_subtitle_path=\"&#x41;&lt;\" "
                               "source_importer=\"&bogus\"/>"));
    ExpectLoaded();
    EXPECT_EQ("&xxe;", timeline_.replace_audio_source);
    ASSERT_EQ(1u, timeline_.items.size());
    EXPECT_EQ("&c;", Item(0).source);
    EXPECT_EQ("A<", Item(0).extern_subtitle_path);
    EXPECT_EQ("&bogus", Item(0).source_importer);
}

TEST_F(ProjectReader, HundredThousandItemsLoad)
{
    std::string items;
    // Each item gives both a width and a height, so it carries its own source properties, and its
    // trim_end makes it one second long.
    for (int i = 0; i < 100000; ++i)
        items += "<item source=\"clip" + std::to_string(i) +
                 ".mp4\" trim_end=\"1000\" org_width=\"64\" org_height=\"48\"/>\n";
    LoadText(Project("mode=\"1\"", items));
    ExpectLoaded();
    ASSERT_EQ(100000u, timeline_.items.size());
    EXPECT_EQ("clip0.mp4", Item(0).source);
    EXPECT_EQ("clip99999.mp4", Item(99999).source);
    // The sum is 100000000 ms, well inside the range of an unsigned 32-bit number, so the product
    // here cannot wrap.
    EXPECT_EQ(100000u * 1000u, timeline_.GetPlayableDuration());
}

TEST_F(ProjectReader, LongAttributeLoads)
{
    // 4 << 20 is 4194304 characters. Comparing the whole string afterwards shows that the value
    // was neither cut nor split.
    const std::string source(4 << 20, 'x');
    LoadText(Project("", "<item source=\"" + source + "\"/>"));
    ExpectLoaded();
    ASSERT_EQ(1u, timeline_.items.size());
    EXPECT_EQ(source, Item(0).source);
}

} // namespace
} // namespace Zentro
