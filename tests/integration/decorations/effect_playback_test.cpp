// Video effects of an item through the whole playback chain: applied only inside their window
// measured in clip time (from the item's trim start), and a fade that starts late in the clip
// measures its progress from its own start.
#include <cmath>

#include <gtest/gtest.h>

#include "decoration_player.h"
#include "zentro/error_codes.h"

namespace DecorationTest
{
namespace
{

std::string EffectItem(const std::string& item_attributes, const std::string& effect)
{
    return Item(item_attributes, "<video_effects>\n" + effect + "</video_effects>\n");
}

Playback PlayChecked(const std::string& project)
{
    Playback playback = Play(project);
    EXPECT_TRUE(playback.opened) << playback.open_error;
    EXPECT_EQ(playback.end_code, Zentro::kErrEndOfTimeline) << playback.end_message;
    return playback;
}

// Mean over the luma plane of (value - black), black being 16 in limited range.
double MeanAboveBlack(const Picture& picture)
{
    const Picture::Plane& luma = picture.planes.at(0);
    double sum = 0.0;
    for (uint8_t v : luma.bytes)
        sum += double(v) - 16.0;
    return luma.bytes.empty() ? 0.0 : sum / double(luma.bytes.size());
}

struct WindowCase
{
    const char* name;
    int32_t lead_ms;    // length of a plain item before the decorated one (0: none)
    const char* item;   // item attributes
    const char* effect; // the effect element
    int32_t start;      // window in clip time: start <= t <= start + duration
    int32_t duration;
};

TEST(EffectPlayback, EffectChangesPicturesOnlyInsideItsWindow)
{
    // Durations end between two pictures so that the window's last picture is not in doubt.
    const WindowCase cases[] = {
        {"brightness", 0, "source=\"@MEDIA@/short_gop.mp4\"",
         "<effect name=\"brightness\" start=\"400\" duration=\"790\">"
         "<param name=\"value\" value=\"0.2\"/></effect>\n",
         400, 790},
        {"lavfi on a trimmed item: the window counts from the trim start", 0,
         "source=\"@MEDIA@/short_gop.mp4\" trim_start=\"400\" trim_end=\"2400\"",
         "<effect name=\"lavfi\" start=\"1000\" duration=\"390\">"
         "<param name=\"graph\" value=\"hflip\"/></effect>\n",
         1000, 390},
        {"blur without a duration lasts to the end of the clip", 0,
         "source=\"@MEDIA@/short_gop.mp4\"",
         "<effect name=\"blur\" start=\"2000\"><param name=\"radius\" value=\"2\"/>"
         "</effect>\n",
         2000, 100000},
        {"brightness on a trimmed second item: the window counts from the item's start", 1000,
         "source=\"@MEDIA@/short_gop.mp4\" trim_start=\"400\"",
         "<effect name=\"brightness\" start=\"200\" duration=\"590\">"
         "<param name=\"value\" value=\"-0.2\"/></effect>\n",
         200, 590},
    };
    for (const WindowCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string lead = c.lead_ms == 0
                                     ? ""
                                     : Item("source=\"@MEDIA@/short_gop.mp4\" trim_end=\"" +
                                            std::to_string(c.lead_ms) + "\"");
        const Playback plain = PlayChecked(Project(lead + Item(c.item)));
        const Playback decorated = PlayChecked(Project(lead + EffectItem(c.item, c.effect)));
        ASSERT_GT(plain.pictures.size(), 40u);
        ASSERT_EQ(decorated.pictures.size(), plain.pictures.size());
        size_t inside = 0;
        for (size_t i = 0; i < plain.pictures.size(); ++i)
        {
            const Picture& d = decorated.pictures[i];
            const Picture& p = plain.pictures[i];
            ASSERT_EQ(d.time, p.time);
            const int32_t clip_ms = d.time - c.lead_ms;
            const bool in_window = clip_ms >= c.start && clip_ms <= c.start + c.duration;
            EXPECT_EQ(SamePixels(d, p), !in_window) << "picture at " << d.time;
            inside += in_window ? 1 : 0;
        }
        EXPECT_GT(inside, 8u);
    }
}

TEST(EffectPlayback, LateFadeFromBlackMeasuresFromItsOwnStart)
{
    // The fade runs over clip time 800 .. 1600 on a 3 s clip.
    const char* item = "source=\"@MEDIA@/short_gop.mp4\"";
    const Playback plain = PlayChecked(Project(Item(item)));
    const Playback faded = PlayChecked(Project(
        EffectItem(item, "<effect name=\"fadefromblack\" start=\"800\" duration=\"800\"/>\n")));
    ASSERT_EQ(faded.pictures.size(), plain.pictures.size());
    ASSERT_GT(plain.pictures.size(), 60u);

    double previous = -1.0;
    bool saw_start = false, saw_middle = false;
    for (size_t i = 0; i < plain.pictures.size(); ++i)
    {
        const Picture& f = faded.pictures[i];
        const Picture& p = plain.pictures[i];
        SCOPED_TRACE("picture at " + std::to_string(f.time));
        ASSERT_EQ(f.time, p.time);
        if (f.time < 800 || f.time > 1600)
        {
            EXPECT_TRUE(SamePixels(f, p));
            continue;
        }
        // How far the picture is from black towards the plain picture.
        const double weight = MeanAboveBlack(f) / MeanAboveBlack(p);
        EXPECT_GE(weight, previous - 0.01) << "the fade goes back towards black";
        previous = weight;
        if (f.time == 800)
        {
            saw_start = true;
            EXPECT_LT(weight, 0.06) << "the fade does not start from black";
        }
        if (f.time == 1200)
        {
            saw_middle = true;
            EXPECT_NEAR(weight, 0.5, 0.06) << "halfway through the fade";
        }
        if (f.time < 1560)
        {
            EXPECT_FALSE(SamePixels(f, p));
        }
    }
    EXPECT_TRUE(saw_start);
    EXPECT_TRUE(saw_middle);
}

} // namespace
} // namespace DecorationTest
