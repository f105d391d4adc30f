// Picture watermarks through the whole playback chain: outside their time window the pictures
// are the plain timeline's bit for bit; inside it only the watermark's box changes, placed by
// its alignment codes, moving along its run, with its transparent pixels leaving the picture.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "decoration_player.h"
#include "rgba_png.h"
#include "support/host_objects.h"
#include "zentro/error_codes.h"

namespace DecorationTest
{
namespace
{

constexpr uint32_t kMarkWidth = 40;
constexpr uint32_t kMarkHeight = 32;
constexpr int32_t kClearColumns = 8; // left columns of the watermark with alpha 0

// Opaque red with a fully transparent strip on the left.
std::string MarkPng()
{
    RgbaImage image;
    image.width = kMarkWidth;
    image.height = kMarkHeight;
    for (uint32_t y = 0; y < kMarkHeight; ++y)
    {
        for (uint32_t x = 0; x < kMarkWidth; ++x)
        {
            image.pixels.push_back(int32_t(x) < kClearColumns ? Rgba{0, 255, 0, 0}
                                                              : Rgba{255, 0, 0, 255});
        }
    }
    return EncodePng(image);
}

const char* kClip = "source=\"@MEDIA@/short_gop.mp4\"";

std::string WatermarkItem(const std::string& png_path, const std::string& attributes)
{
    return Item(kClip, "<watermarks>\n<watermark source=\"" + png_path + "\" " + attributes +
                           "/>\n</watermarks>\n");
}

// The visible (opaque) part of the watermark drawn with its top-left corner at (left, top).
Box OpaqueBox(int32_t left, int32_t top)
{
    return Box{left + kClearColumns, top, left + int32_t(kMarkWidth), top + int32_t(kMarkHeight)};
}

Box Halved(const Box& box)
{
    return Box{box.left / 2, box.top / 2, (box.right + 1) / 2, (box.bottom + 1) / 2};
}

// The watermark is drawn exactly in box: the red changes every V sample of the box and none
// outside it, and luma changes only inside it.
void ExpectDrawnIn(const Picture& marked, const Picture& plain, const Box& box)
{
    const Box chroma = Halved(box);
    EXPECT_EQ(ChangedBox(marked, plain, 2), chroma) << "changed V samples";
    EXPECT_EQ(ChangedInside(marked, plain, 2, chroma),
              size_t(chroma.right - chroma.left) * size_t(chroma.bottom - chroma.top));
    const Box luma = ChangedBox(marked, plain, 0);
    EXPECT_FALSE(luma.Empty());
    EXPECT_TRUE(luma.left >= box.left && luma.top >= box.top && luma.right <= box.right &&
                luma.bottom <= box.bottom)
        << "luma changed in " << Describe(luma) << ", outside " << Describe(box);
}

class WatermarkPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plain_ = Play(Project(Item(kClip)));
        ASSERT_TRUE(plain_.opened) << plain_.open_error;
        ASSERT_GT(plain_.pictures.size(), 60u);
        ASSERT_EQ(plain_.pictures.front().pixel_format, 0);
        ASSERT_EQ(plain_.pictures.front().planes.size(), 3u);
        const std::string png = MarkPng();
        ASSERT_FALSE(png.empty());
        mark_ = std::make_unique<IntegrationSupport::CScratchFile>(".png", png);
    }

    Playback PlayMarked(const std::string& attributes)
    {
        Playback marked = Play(Project(WatermarkItem(mark_->Path(), attributes)));
        EXPECT_TRUE(marked.opened) << marked.open_error;
        EXPECT_EQ(marked.end_code, Zentro::kErrEndOfTimeline) << marked.end_message;
        EXPECT_EQ(marked.pictures.size(), plain_.pictures.size());
        return marked;
    }

    Playback plain_;
    std::unique_ptr<IntegrationSupport::CScratchFile> mark_;
};

struct PlacementCase
{
    const char* name;
    std::string attributes; // besides the time window
    Box opaque;             // where the visible part lands on the 320 x 240 picture
};

TEST_F(WatermarkPlayback, AlignmentCodesPlaceTheBoxOnlyInsideTheTimeWindow)
{
    const PlacementCase cases[] = {
        {"top left", "xAlign=\"0\" yAlign=\"0\" x=\"10\" y=\"20\"", OpaqueBox(10, 20)},
        {"bottom right", "xAlign=\"2\" yAlign=\"2\" x=\"10\" y=\"20\"",
         OpaqueBox(320 - 40 - 10, 240 - 32 - 20)},
        {"centre, shifted", "xAlign=\"1\" yAlign=\"1\" x=\"10\" y=\"-8\"",
         OpaqueBox((320 - 40) / 2 + 10, (240 - 32) / 2 - 8)},
        {"project default: bottom left", "", OpaqueBox(0, 240 - 32)},
    };
    // Shown for 400 <= clip time < 1200.
    const int32_t start = 400;
    const int32_t end = 1200;
    for (const PlacementCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Playback marked = PlayMarked("start=\"400\" duration=\"800\" " + c.attributes);
        ASSERT_EQ(marked.pictures.size(), plain_.pictures.size());
        size_t inside = 0;
        for (size_t i = 0; i < marked.pictures.size(); ++i)
        {
            const Picture& m = marked.pictures[i];
            const Picture& p = plain_.pictures[i];
            SCOPED_TRACE("picture at " + std::to_string(m.time));
            ASSERT_EQ(m.time, p.time);
            if (m.time >= start && m.time < end)
            {
                ExpectDrawnIn(m, p, c.opaque);
                ++inside;
            }
            else
            {
                EXPECT_TRUE(SamePixels(m, p));
            }
        }
        EXPECT_EQ(inside, size_t((end - start) / 40));
    }
}

struct MotionCase
{
    const char* name;
    std::string run; // run attributes
    int32_t time;    // clip time of a picture
    Box opaque;      // where the watermark is then
};

TEST_F(WatermarkPlayback, BoxMovesAlongItsRun)
{
    // From (0, 0) to (200, 120), top-left aligned, shown for the whole clip.
    const std::string motion = "xAlign=\"0\" yAlign=\"0\" x=\"0\" y=\"0\" x_end=\"200\" "
                               "y_end=\"120\" start=\"0\" duration=\"-1\" ";
    const MotionCase cases[] = {
        {"run from 0: at the start", "run_start_time=\"0\" run_end_time=\"800\"", 0,
         OpaqueBox(0, 0)},
        {"run from 0: halfway", "run_start_time=\"0\" run_end_time=\"800\"", 400,
         OpaqueBox(100, 60)},
        {"run from 0: at its end", "run_start_time=\"0\" run_end_time=\"800\"", 800,
         OpaqueBox(200, 120)},
        {"run from 0: after it", "run_start_time=\"0\" run_end_time=\"800\"", 2000,
         OpaqueBox(200, 120)},
        {"late run: before it", "run_start_time=\"400\" run_end_time=\"1200\"", 200,
         OpaqueBox(0, 0)},
        {"late run: halfway", "run_start_time=\"400\" run_end_time=\"1200\"", 800,
         OpaqueBox(100, 60)},
        {"late run: a quarter", "run_start_time=\"400\" run_end_time=\"1200\"", 600,
         OpaqueBox(50, 30)},
    };
    for (const MotionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Playback marked = PlayMarked(motion + c.run);
        bool found = false;
        for (size_t i = 0; i < marked.pictures.size() && i < plain_.pictures.size(); ++i)
        {
            if (marked.pictures[i].time != c.time)
                continue;
            ExpectDrawnIn(marked.pictures[i], plain_.pictures[i], c.opaque);
            found = true;
        }
        EXPECT_TRUE(found) << "no picture at " << c.time;
    }
}

} // namespace
} // namespace DecorationTest
