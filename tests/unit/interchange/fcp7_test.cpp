// The FCP7 XML reader: clip items placed by their record start and end, source in and out from
// the media's first frame, transitions between clips whose ends are -1, files named once.
#include <gtest/gtest.h>

#include "interchange/fcp7_reader.h"
#include "interchange/interchange_error.h"
#include "otio_text.h"

namespace InterchangeTest
{
namespace
{

// Reading and building both run inside this one call, so a test that expects an error need not
// know which step raises it. The null last argument means no media is probed: lengths and rates
// come from the XML alone.
Interchange::ImportResult ImportFcp7(const std::string& text,
                                     const Interchange::ImportOptions& options = {})
{
    return Interchange::BuildTimeline(Interchange::ReadFcp7(text, "test.xml"), "", options,
                                      nullptr);
}

// 24 frames at NTSC speed is 24000/1001 fps, so frame n starts at n * 1001 / 24 ms. The expected
// milliseconds below follow from that.
const char kRate[] = "<rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate>";

std::string ClipItem(const std::string& id, int start, int end, int in, int out,
                     const std::string& file, const std::string& extra = "")
{
    return "<clipitem id=\"" + id + "\"><name>" + id + "</name>" + kRate + "<start>" +
           std::to_string(start) + "</start><end>" + std::to_string(end) + "</end><in>" +
           std::to_string(in) + "</in><out>" + std::to_string(out) + "</out>" + file + extra +
           "</clipitem>";
}

std::string Sequence(const std::string& video_tracks)
{
    // kRate is wrapped in std::string because two char pointers cannot be added with +.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\"><sequence><name>s"
           "</name>" +
           std::string(kRate) +
           "<media><video><format><samplecharacteristics><width>1920</width><height>1080"
           "</height></samplecharacteristics></format>" +
           video_tracks + "</video></media></sequence></xmeml>";
}

// Only the first clip item of a track carries this definition; later ones give just the id, so the
// reader has to remember the path by id.
const char kFile[] =
    "<file id=\"file-1\"><name>a b.mov</name><pathurl>file://localhost/media/a%20b.mov</pathurl>"
    "<duration>1000</duration>"
    "<rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate></file>";

TEST(Fcp7Reader, ClipItemsTransitionsAndGapsOfASequence)
{
    // The cut at frame 25 gives the first clip 25 record frames, although its in and out span only
    // 24. Edges are floored on the timeline, and a length is the difference of two edges: frames
    // 0, 25, 48, 60 and 72 fall at 0, 1042, 2002, 2502 and 3003 ms. That gives lengths of 1042,
    // 960, 500 and 501, so rounding never adds up. Source starts are floored by themselves: frame
    // 100 is 4170.8 ms, hence 4170.
    const std::string track =
        "<track>" + ClipItem("clipitem-1", 0, -1, 100, 124, kFile) +
        "<transitionitem><start>20</start><end>30</end><alignment>center</alignment>"
        "<effect><name>Cross Dissolve</name></effect></transitionitem>" +
        ClipItem("clipitem-2", -1, 48, 200, 223, "<file id=\"file-1\"/>") +
        ClipItem("clipitem-3", 60, 72, 0, 12, "<file id=\"file-1\"/>") + "</track>";
    const auto result = ImportFcp7(Sequence(track));
    // The cut lies in the middle of the transition (frame 25); 12 frames of gap before the last.
    EXPECT_EQ((std::vector<std::string>{"4170..5212", "8341..9301", "0..500", "0..501"}),
              Trims(result));
    // Item 1 has only the bare file reference, so this checks the lookup by id as well as the
    // decoding of %20 and the dropped localhost.
    EXPECT_EQ("/media/a b.mov", result.timeline->items[1]->source);
    EXPECT_EQ((std::vector<size_t>{2}), result.gap_items);
    EXPECT_EQ(1920, result.timeline->width);
    EXPECT_NEAR(24000.0 / 1001.0, result.timeline->fps, 1e-9);
    EXPECT_TRUE(result.notes.Mentions("transition 'Cross Dissolve'"));
}

TEST(Fcp7Reader, RemapsNestingAndGenerators)
{
    // The speed of 50 agrees with the clip item below, which spreads 12 source frames over 24
    // record frames. The XML is well formed, so the code is the refusal and not the broken-file
    // one.
    const std::string remap =
        "<filter><effect><name>Time Remap</name><effectid>timeremap</effectid>"
        "<parameter><parameterid>speed</parameterid><value>50</value></parameter></effect></"
        "filter>";
    std::string message;
    EXPECT_EQ(Interchange::kErrTimelineRefused,
              ErrorOf(
                  [&] {
                      ImportFcp7(Sequence("<track>" + ClipItem("c", 0, 24, 0, 12, kFile, remap) +
                                          "</track>"));
                  },
                  &message));
    EXPECT_NE(std::string::npos, message.find("speed change x0.5 (timeremap)")) << message;

    // The outer clip shows inner frames 5 to 15, and the deep clip starts at source frame 10, so
    // source frame 15 comes first: 15 * 1001 / 24 = 625.6, floored to 625. Ten frames end at 417
    // ms on the timeline, giving 1042.
    const std::string nested =
        "<clipitem id=\"n\"><name>n</name>" + std::string(kRate) +
        "<start>0</start><end>10</end><in>5</in><out>15</out><sequence><name>inner</name>" + kRate +
        "<media><video><track>" + ClipItem("deep", 0, 40, 10, 50, kFile) +
        "</track></video></media></sequence></clipitem>";
    const std::string generator =
        "<generatoritem id=\"g\"><name>Bars</name><start>10</start><end>34</end><in>0</in>"
        "<out>24</out><effect><name>Bars and Tone</name></effect></generatoritem>";
    const auto result = ImportFcp7(Sequence("<track>" + nested + generator + "</track>"));
    // Frames 5..15 of the inner sequence are frames 15..25 of its clip; then a second of black.
    EXPECT_EQ((std::vector<std::string>{"625..1042", "0..1001"}), Trims(result));
    EXPECT_TRUE(result.notes.Mentions("(nested sequence): nested stack flattened"));
    EXPECT_TRUE(result.notes.Mentions("a generator (Bars and Tone)"));
}

TEST(Fcp7Reader, BrokenFilesAreErrors)
{
    // The cases run from text that does not parse, through a wrong root and a missing sequence, to
    // items that cannot be placed. In the last one both ends are -1 with no transition beside the
    // clip to supply a cut.
    const struct
    {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "not FCP7 XML"},
        {"<xmeml><sequence>", "not FCP7 XML"},
        {"<crix><timeline/></crix>", "no <xmeml> root"},
        {"<xmeml version=\"4\"><project/></xmeml>", "no <sequence>"},
        {Sequence("<track><transitionitem><start>-1</start></transitionitem></track>"),
         "a transition item without its start and end"},
        {Sequence("<track>" + ClipItem("c", -1, -1, 0, 10, kFile) + "</track>"),
         "a clip item without its start and end"},
    };
    for (const auto& c : cases)
    {
        std::string message;
        EXPECT_EQ(Interchange::kErrTimelineFile, ErrorOf([&] { ImportFcp7(c.text); }, &message))
            << c.says;
        EXPECT_NE(std::string::npos, message.find(c.says)) << message;
    }
}

} // namespace
} // namespace InterchangeTest
