// External subtitle files of a trimmed item through the whole playback chain: the cues are
// timed in the item's source time, so on an item trimmed from 400 ms a cue at source
// 1000 .. 1500 ms shows at timeline 600 .. 1100 ms (1600 .. 2100 ms behind a 1 s item), and
// nothing else changes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoration_player.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"
#include "zentro/error_codes.h"

namespace DecorationTest
{
namespace
{

// Must equal the trim_start written in kTrimmedItem, since ShownAt computes the expected pictures
// from it.
constexpr int32_t kTrimStart = 400;

const char* kOwnSrt = "1\n00:00:01,000 --> 00:00:01,500\nOWN CUE\n\n";

// Same cue times as kOwnSrt, in hundredths of a second here, so both files share one expectation.
// PlayResX and PlayResY match the project's 320 x 240 picture.
const char* kOwnAss = "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
                      "[V4+ Styles]\n"
                      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                      "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, "
                      "ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
                      "MarginL, MarginR, MarginV, Encoding\n"
                      "Style: Default,DejaVu Sans,28,&H00FFFFFF,&H000000FF,&H00000000,"
                      "&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1\n\n"
                      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                      "MarginV, Effect, Text\n"
                      "Dialogue: 0,0:00:01.00,0:00:01.50,Default,,0,0,0,,OWN CUE\n";

// Half-open as ShownAt reads it: the picture at start_ms shows the cue, the one at end_ms does
// not.
struct Cue
{
    int32_t start_ms; // source time
    int32_t end_ms;
};

struct SubtitleCase
{
    const char* name;
    std::string path;
    std::vector<Cue> cues;
};

// lead_ms: where the subtitled item starts on the timeline.
bool ShownAt(const std::vector<Cue>& cues, int32_t lead_ms, int32_t timeline_ms)
{
    // These pictures belong to the plain lead item. Without this check, timeline 900 with a lead
    // of 1000 would count as source 300, before the trim start.
    if (timeline_ms < lead_ms)
        return false;
    // With no lead, the picture at 1080 is source 1480 and still inside a 1000 .. 1500 cue, while
    // the one at 1120 is source 1520 and past it.
    const int32_t source_ms = timeline_ms - lead_ms + kTrimStart;
    for (const Cue& cue : cues)
    {
        if (source_ms >= cue.start_ms && source_ms < cue.end_ms)
            return true;
    }
    return false;
}

const char* kTrimmedItem = "source=\"@MEDIA@/short_gop.mp4\" trim_start=\"400\"";

// The trimmed item, with that subtitle file when path is not empty, behind a plain item of
// lead_ms when lead_ms is not 0.
std::string Timeline(int32_t lead_ms, const std::string& path)
{
    std::string items;
    if (lead_ms > 0)
        items =
            Item("source=\"@MEDIA@/short_gop.mp4\" trim_end=\"" + std::to_string(lead_ms) + "\"");
    // An empty path leaves the attribute out altogether, which gives the undecorated timeline to
    // compare with.
    if (path.empty())
        items += Item(kTrimmedItem);
    else
        items += Item(std::string(kTrimmedItem) + " extern_subtitle_path=\"" + path + "\"");
    return Project(items);
}

// A cue is detected only as a pixel difference from the same timeline played without subtitles;
// its text and position are not checked.
TEST(SubtitlePlayback, CuesShowInTheItemsSourceTime)
{
    // Both scratch files stay in scope until the test ends because every playback below opens them
    // by path.
    const IntegrationSupport::CScratchFile own_srt(".srt", kOwnSrt);
    const IntegrationSupport::CScratchFile own_ass(".ass", kOwnAss);
    std::vector<Cue> generated;
    for (const TestMedia::SubtitleCue& cue : TestMedia::kSubtitleCues)
        generated.push_back(Cue{cue.start_ms, cue.end_ms});
    const SubtitleCase cases[] = {
        {"SubRip written here", own_srt.Path(), {{1000, 1500}}},
        {"ASS written here", own_ass.Path(), {{1000, 1500}}},
        {"generated SubRip", IntegrationSupport::MediaFile(TestMedia::kSubtitlesSrt), generated},
        {"generated ASS", IntegrationSupport::MediaFile(TestMedia::kSubtitlesAss), generated},
    };

    // The second pass starts the item at 1000, so that cues timed from the timeline's start
    // instead of the item's would be noticed.
    for (const int32_t lead_ms : {0, 1000})
    {
        SCOPED_TRACE("item starting at timeline " + std::to_string(lead_ms));
        // The reference needs the same lead as the subtitled timeline, so it is played once per
        // lead and shared by the cases.
        const Playback plain = Play(Timeline(lead_ms, ""));
        ASSERT_TRUE(plain.opened) << plain.open_error;
        ASSERT_GT(plain.pictures.size(), 50u);
        for (const SubtitleCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            const Playback subtitled = Play(Timeline(lead_ms, c.path));
            ASSERT_TRUE(subtitled.opened) << subtitled.open_error;
            EXPECT_EQ(subtitled.end_code, Zentro::kErrEndOfTimeline) << subtitled.end_message;
            // Fatal on a mismatch, because the loop below indexes both lists with the same i.
            ASSERT_EQ(subtitled.pictures.size(), plain.pictures.size());
            size_t shown = 0;
            for (size_t i = 0; i < plain.pictures.size(); ++i)
            {
                const Picture& s = subtitled.pictures[i];
                ASSERT_EQ(s.time, plain.pictures[i].time);
                const bool expected = ShownAt(c.cues, lead_ms, s.time);
                // Fails both ways: when a picture inside a cue equals the plain one, and when a
                // picture outside every cue differs.
                EXPECT_EQ(!SamePixels(s, plain.pictures[i]), expected)
                    << "picture at timeline " << s.time << (expected ? " lacks" : " shows")
                    << " a cue";
                shown += expected ? 1 : 0;
            }
            // Keeps the case from passing with hardly any cue pictures compared. At 40 ms a
            // picture, the 500 ms cue covers 13 of them, timeline 600 to 1080 without a lead.
            EXPECT_GT(shown, 10u);
        }
    }
}

} // namespace
} // namespace DecorationTest
