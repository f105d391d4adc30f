// The bounds a subtitle track gets before it is drawn: override sizes clamped for the play
// resolution, a play resolution too small to mean anything taken as not given, and no more
// than kMaxActiveEvents events on screen at once.
#include <string>

#include <gtest/gtest.h>

#include "host/overlay/ass_renderer.h"
#include "host/overlay/subtitle_limits.h"
#include "host/overlay/subtitle_script.h"

namespace ProcessingTest
{
namespace
{

TEST(SubtitleLimits, OverrideSizesAreClampedAndTheRestKept)
{
    const struct
    {
        const char* text;
        const char* bounded; // for a play height of 288
    } cases[] = {
        {"{\\fs40}a", "{\\fs40}a"},
        {"{\\fs100000}a", "{\\fs576.000000}a"},
        {"{\\fscx100000\\fscy50}a", "{\\fscx800.000000\\fscy50}a"},
        {"{\\bord1e9\\shad-1e9}a", "{\\bord72.000000\\shad-72.000000}a"},
        {"{\\t(0,5000,\\blur999)}a", "{\\t(0,5000,\\blur64.000000)}a"},
        {"{\\fsp5\\fs}a \\fs99999 outside a block", "{\\fsp5\\fs}a \\fs99999 outside a block"},
        {"{\\fsnan}a", "{\\fs576.000000}a"},
        // The renderer also takes an argument in parentheses, with spaces around it.
        {"{\\fs(100000)}a", "{\\fs(576.000000)}a"},
        {"{\\fs ( 100000 )\\blur(999)}a", "{\\fs ( 576.000000 )\\blur(64.000000)}a"},
        {"{\\t(0,\\fscx400\\blur10)\\fs(100000}W", "{\\t(0,\\fscx400\\blur10)\\fs(576.000000}W"},
        // A relative size multiplies the size by 1 + N/10: four times in all at the most.
        {"{\\fs+10\\fs+10\\fs+10}a", "{\\fs+10\\fs+10\\fs+0.000000}a"},
        {"{\\fs-5\\fs+30}a", "{\\fs-5\\fs+30}a"},
        {"{\\fs+1e9}a", "{\\fs+30.000000}a"},
        // Whatever stands between the name and the parenthesis, the parenthesis holds the size.
        {"{\\fs@(100000}a", "{\\fs@(576.000000}a"},
        {"{\\bordfn(1e9)\\fs;;(1e9)}a", "{\\bordfn(72.000000)\\fs;;(576.000000)}a"},
        {"{\\ fs1e9}a", "{\\ fs576.000000}a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tevlin::ClampOverrideTags(c.text, 288), c.bounded) << c.text;
}

// The bounded track the renderer builds from script for a 384x288 picture; null when the
// script does not parse.
Tevlin::AssTrackPtr BuildTrack(Tevlin::CAssRenderer& renderer, const std::string& script)
{
    Tevlin::CSubtitleScript parsed;
    if (!parsed.Parse(script))
        return nullptr;
    return renderer.BuildTrack(parsed, Tevlin::SubtitleStyle(), 384, 288);
}

TEST(SubtitleLimits, TrackKeepsAFewEventsOnScreenAndASaneResolution)
{
    std::string script = "[Script Info]\nScriptType: v4.00+\nPlayResX: 1\nPlayResY: 2\n\n"
                         "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                         "MarginV, Effect, Text\n";
    for (int i = 0; i < 100; ++i)
        script +=
            "Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,line " + std::to_string(i) + "\n";
    script += "Dialogue: 0,0:00:20.00,0:00:21.00,Default,,0,0,0,,later\n";
    Tevlin::CAssRenderer renderer("/etc/fonts/fonts.conf");
    const Tevlin::AssTrackPtr track = BuildTrack(renderer, script);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->PlayResX, 0); // derived by libass: its defaults
    EXPECT_EQ(track->PlayResY, 0);
    ASSERT_EQ(track->n_events, 101);
    int shown = 0;
    for (int i = 0; i < track->n_events; ++i)
        shown += track->events[i].Duration > 0;
    // The first kMaxActiveEvents of the hundred at once, and the later one.
    EXPECT_EQ(shown, Tevlin::kMaxActiveEvents + 1);
    EXPECT_GT(track->events[100].Duration, 0);
}

// A script may give any int as its play resolution; the sizes it bounds are worked out in 64 bits.
TEST(SubtitleLimits, LargestPlayResolutionIsTakenAsGiven)
{
    const std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 2147483647\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\nDialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,{\\fs1e30}line\n";
    Tevlin::CAssRenderer renderer("/etc/fonts/fonts.conf");
    const Tevlin::AssTrackPtr track = BuildTrack(renderer, script);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->PlayResX, 2147483647);
    ASSERT_EQ(track->n_events, 1);
    // Twice the play height libass derives (three quarters of the width).
    EXPECT_EQ(std::string(track->events[0].Text), "{\\fs3221225470.000000}line");
}

} // namespace
} // namespace ProcessingTest
