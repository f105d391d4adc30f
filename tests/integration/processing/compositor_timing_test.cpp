// How a watermark blends, moves, fades and shows only inside its time window.
#include "compositor_fixture.h"

namespace ProcessingTest
{
namespace
{

const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};

// (src * a + dst * (255 - a)) / 255, the straight-alpha blend.
double Blend(double src, double dst, double alpha)
{
    // For example, 200 over 10 with alpha 128 gives (200 * 128 + 10 * 127) / 255, about 105.4.
    return (src * alpha + dst * (255.0 - alpha)) / 255.0;
}

TEST_F(CompositorTest, PictureAlphaBlendsOverTheFrame)
{
    const Rgba wm{200, 100, 50, 128};
    const Rgba bg{10, 20, 30, 255};
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    ASSERT_EQ(Add(Picture("half.png", 4, 4, wm), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 16, 16, bg);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    EXPECT_NEAR(Sample(frame.get(), 0, 1, 1), Blend(wm.r, bg.r, wm.a), 1.0);
    EXPECT_NEAR(Sample(frame.get(), 1, 1, 1), Blend(wm.g, bg.g, wm.a), 1.0);
    EXPECT_NEAR(Sample(frame.get(), 2, 1, 1), Blend(wm.b, bg.b, wm.a), 1.0);
    // The half transparent picture must not lower the alpha of the opaque frame.
    EXPECT_EQ(Sample(frame.get(), 3, 1, 1), 255);
    // Pixel 5, 5 is outside the 4x4 picture and keeps the background exactly.
    EXPECT_EQ(Sample(frame.get(), 0, 5, 5), bg.r);
}

TEST_F(CompositorTest, PictureAlphaBlendsInYuv)
{
    const Rgba wm{200, 100, 50, 128};
    const Rgba bg{10, 20, 30, 255};
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    ASSERT_EQ(Add(Picture("half.png", 4, 4, wm), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixYUV444P, 16, 16, bg);
    // Converted as an opaque colour, because the alpha of 128 is applied afterwards by Blend and
    // must not count twice.
    FramePtr watermark_colour = MakeFrame(Zentro::kPixYUV444P, 1, 1, Rgba{wm.r, wm.g, wm.b, 255});
    object_->ApplyInPlace(nullptr, 0, frame.get());
    // The frame has been drawn on by now, so the background values come from a second frame of the
    // same colour.
    FramePtr untouched = MakeFrame(Zentro::kPixYUV444P, 16, 16, bg);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(
            Sample(frame.get(), c, 2, 2),
            Blend(Sample(watermark_colour.get(), c, 0, 0), Sample(untouched.get(), c, 0, 0), wm.a),
            2.0)
            << "component " << c;
}

// The position follows the share of the run that has passed: at 1750 it is 750 / 1000, so x is 40
// * 0.75 = 30 and y is 20 * 0.75 = 15. Before the run the picture waits at its start, and
// afterwards it stays at the end.
TEST_F(CompositorTest, WatermarkIsAtTheMidpointOfItsPathHalfwayThrough)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    desc.x = 0;
    desc.y = 0;
    desc.x_end = 40;
    desc.y_end = 20;
    desc.run_start_time = 1000;
    desc.run_end_time = 2000;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    const struct
    {
        int32_t time;
        int left, top;
    } cases[] = {{0, 0, 0},      {1000, 0, 0},   {1500, 20, 10},
                 {1750, 30, 15}, {2000, 40, 20}, {5000, 40, 20}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
        object_->ApplyInPlace(nullptr, c.time, frame.get());
        const Box box = FindColour(frame.get(), kRed);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.top, c.top);
        // Even at 40, 20 the 8x6 picture fits the 64x48 frame, so all 48 pixels must be there at
        // each time.
        EXPECT_EQ(box.count, 48);
    }
}

// Transparency is a percentage, with 0 opaque and 100 invisible. Over black the red value is the
// opacity times 255, so at 750 it is 255 * 0.25 = 63.75.
TEST_F(CompositorTest, TransparencyIsInterpolatedOverTheRun)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    desc.watermark_transparent_begin = 0;
    desc.watermark_transparent_end = 100;
    desc.run_start_time = 0;
    desc.run_end_time = 1000;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    const struct
    {
        int32_t time;
        double red;
    } cases[] = {{0, 255.0}, {500, 127.5}, {750, 63.75}, {1000, 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        FramePtr frame = MakeFrame(Zentro::kPixRGBA, 16, 16, kBlack);
        object_->ApplyInPlace(nullptr, c.time, frame.get());
        EXPECT_NEAR(Sample(frame.get(), 0, 2, 2), c.red, 1.0);
    }
}

TEST_F(CompositorTest, ConstantTransparencyWithoutRun)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    desc.watermark_transparent_begin = 25; // end -1: stays at the begin value
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    // Two times far apart show that the value does not drift when no run is set.
    for (int32_t time : {0, 100000})
    {
        FramePtr frame = MakeFrame(Zentro::kPixRGBA, 16, 16, kBlack);
        object_->ApplyInPlace(nullptr, time, frame.get());
        EXPECT_NEAR(Sample(frame.get(), 0, 2, 2), 255.0 * 0.75, 1.0);
    }
}

// The window opens at start plus offset and lasts for duration, with the negative durations
// leaving its end open for a picture.
struct WindowCase
{
    int32_t start, duration, offset, time;
    bool shown;
};

class TimeWindowTest : public CompositorTest, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(TimeWindowTest, ShownOnlyInsideItsWindow)
{
    const WindowCase c = GetParam();
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.start = c.start;
    desc.duration = c.duration;
    desc.watermark_item_offset = c.offset;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    // A patterned frame makes a needless conversion or rounding visible, which a flat colour could
    // hide.
    FramePtr frame = MakePatternFrame(Zentro::kPixYUV420P, 32, 24, 7);
    // Apply is compared with a copy of the input bytes, so the test does not depend on where or in
    // which colour the picture lands.
    const std::vector<uint8_t> before = PictureBytes(frame.get());
    Zentro::IRawVideoFrame* out = object_->Apply(nullptr, c.time, frame.get());
    ASSERT_NE(out, nullptr);
    if (c.shown)
        EXPECT_NE(PictureBytes(out), before);
    else
        EXPECT_EQ(PictureBytes(out), before) << "frames outside the window stay bit-exact";
}

// With an offset of 200 the window opens at 1000 + 200 = 1200 and closes at 1200 + 500 = 1700. The
// first millisecond belongs to it and the closing one does not.
INSTANTIATE_TEST_SUITE_P(
    Windows, TimeWindowTest,
    ::testing::Values(WindowCase{1000, 500, 200, 1199, false},
                      WindowCase{1000, 500, 200, 1200, true},
                      WindowCase{1000, 500, 200, 1699, true},
                      WindowCase{1000, 500, 200, 1700, false},
                      WindowCase{0, 0, 0, 0, false},           // zero length: never
                      WindowCase{500, -1, 0, 400, false},      // before an open-ended window
                      WindowCase{500, -1, 0, 9000000, true},   // -1: to the clip's end
                      WindowCase{500, -2, 0, 9000000, true})); // -2: as long as a picture lasts

TEST_F(CompositorTest, TimeFromTheFrameWhenNotGiven)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.start = 1000;
    desc.duration = 1000;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 16, 16, kBlack);
    // The time outside the window has to come first, because the same frame is drawn on in place
    // and red pixels from an earlier call would stay in it.
    frame->SetTime(500);
    object_->ApplyInPlace(nullptr, Zentro::kNoFrameTime, frame.get());
    EXPECT_EQ(FindColour(frame.get(), kRed).count, 0);
    frame->SetTime(1500);
    object_->ApplyInPlace(nullptr, Zentro::kNoFrameTime, frame.get());
    EXPECT_EQ(FindColour(frame.get(), kRed).count, 48);
}

// The two effects do not overlap, so each expected value comes from one of them or from neither.
TEST_F(CompositorTest, FadeEffectsScaleTheOpacity)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    const int32_t fade_in = effects_->AddEffect(0, "fadein", 0, 1000);
    ASSERT_EQ(fade_in, 0);
    Zentro::IAVVideoObject* params = effects_->GetEffectParams(0, fade_in);
    ASSERT_NE(params, nullptr);
    // This replaces the 1000 given to AddEffect. At 200 the fade is then half done and gives
    // 127.5, where a length of 1000 would give 51.
    params->SetParam("duration", "400");
    ASSERT_EQ(effects_->AddEffect(0, "fadeout", 3000, 1000), 1);
    // The fade out runs from 3000 to 4000, so at 3250 three quarters of the opacity remain,
    // 191.25, and at 3999 a thousandth, about 0.3. At 4000 the effect is over and the picture is
    // fully opaque again, not hidden.
    const struct
    {
        int32_t time;
        double red;
    } cases[] = {{0, 0.0},       {200, 127.5},  {400, 255.0}, {2000, 255.0},
                 {3250, 191.25}, {3500, 127.5}, {3999, 0.3},  {4000, 255.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        FramePtr frame = MakeFrame(Zentro::kPixRGBA, 16, 16, kBlack);
        object_->ApplyInPlace(nullptr, c.time, frame.get());
        EXPECT_NEAR(Sample(frame.get(), 0, 2, 2), c.red, 1.5);
    }
}

// The result is read from the very frame that was passed in. In BGRA the bytes lie in another
// order, yet the red must still be found as red.
TEST_F(CompositorTest, ApplyInPlaceChangesTheGivenFrame)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixBGRA, 16, 16, kBlack);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    EXPECT_EQ(FindColour(frame.get(), kRed).count, 48);
}

} // namespace
} // namespace ProcessingTest
