// Watermark sources other than a good picture: texts, subtitle texts, and files that are
// missing or broken.
#include <cstring>

#include "compositor_fixture.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace ProcessingTest
{
namespace
{

const Rgba kBlack{0, 0, 0, 255};

// In each case one file is at fault and the others are usable or not given, so a refusal can be
// put down to that file.
TEST_F(CompositorTest, MissingOrBrokenFilesAreRefusedWithAReason)
{
    const std::string junk = dir_.File("junk.png");
    WriteText(junk, "this is not a picture at all");
    const std::string good = Picture("red.png", 8, 6, Rgba{255, 0, 0, 255});
    const struct
    {
        const char* what;
        std::string source;
        std::string mask;
        std::string ring;
    } cases[] = {
        {"missing picture", dir_.File("none.png"), "", ""},
        {"broken picture", junk, "", ""},
        {"missing mask", good, dir_.File("none.png"), ""},
        {"broken mask", good, junk, ""},
        {"broken ring", good, "", junk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, or the error left by the previous one would satisfy the checks
        // below.
        GetKeltoException()->ClearError();
        Zentro::WatermarkDesc desc = DefaultDesc();
        std::snprintf(desc.any_shape_watermark_mask_path, Zentro::kWatermarkPathSize, "%s",
                      c.mask.c_str());
        std::snprintf(desc.any_shape_watermark_mask_ring_path, Zentro::kWatermarkPathSize, "%s",
                      c.ring.c_str());
        EXPECT_EQ(Add(c.source, desc), -1);
        EXPECT_NE(GetKeltoException()->GetCode(), 0u);
        EXPECT_STRNE(GetKeltoException()->GetMessage(), "");
    }
    // Nothing half-added: the next good watermark gets index 0.
    EXPECT_EQ(Add(good, DefaultDesc()), 0);
}

// The order matters: the first calls run while the compositor has no watermark, so index 0 is out
// of range for them. Once a picture is added, the same index is valid and the later failures have
// other causes.
TEST_F(CompositorTest, BadArgumentsFailCleanly)
{
    EXPECT_EQ(composite_->AddWatermark("", nullptr), -1);
    EXPECT_EQ(GetKeltoException()->GetCode(), Zentro::kErrBadPointer);
    EXPECT_EQ(composite_->GetWatermarkObject(0), nullptr);
    // "fadein" is a known effect name, so this call fails only because there is no watermark 0
    // yet.
    EXPECT_EQ(effects_->AddEffect(0, "fadein", 0, 100), -1);
    ASSERT_EQ(Add(Picture("red.png", 8, 6, Rgba{255, 0, 0, 255}), DefaultDesc()), 0);
    GetKeltoException()->ClearError();
    EXPECT_EQ(effects_->AddEffect(0, "spin", 0, 100), -1);
    // The message has to name the effect that was refused, so a project's author can find it.
    EXPECT_NE(std::strstr(GetKeltoException()->GetMessage(), "spin"), nullptr);
    // The refused effect must leave no entry behind, so effect 0 of the watermark does not exist.
    EXPECT_EQ(effects_->GetEffectParams(0, 0), nullptr);
    EXPECT_EQ(object_->QueryInterface("IAVSource"), nullptr);
    EXPECT_EQ(object_->Apply(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(object_->GetKind(), 1);
}

// Drawing in place on shared pixels would also change the clone, so the call has to report an
// error and leave the pixels alone.
TEST_F(CompositorTest, ApplyInPlaceRefusesASharedFrame)
{
    ASSERT_EQ(Add(Picture("red.png", 8, 6, Rgba{255, 0, 0, 255}), DefaultDesc()), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 16, 16, kBlack);
    Zentro::IRawVideoFrame* clone = frame->Clone(); // shares the pixels
    ASSERT_FALSE(frame->IsWritable());
    GetKeltoException()->ClearError();
    object_->ApplyInPlace(nullptr, 0, frame.get());
    EXPECT_NE(GetKeltoException()->GetCode(), 0u);
    // The default placement is bottom left, so the 8x6 picture would cover rows 10 to 15 of this
    // 16x16 frame. Pixel 0, 15 would turn red if anything had been drawn.
    EXPECT_EQ(Sample(clone, 0, 0, 15), 0) << "the shared pixels stay untouched";
    // The clone is a plain pointer, unlike the frame held by FramePtr, and has to be released by
    // hand.
    clone->Release();
}

// Where a frame differs from a black one.
Box Changed(Zentro::IRawVideoFrame* frame)
{
    Box box;
    uint32_t w = 0, h = 0;
    frame->GetSize(&w, &h);
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x)
            if (Sample(frame, 0, x, y) || Sample(frame, 1, x, y) || Sample(frame, 2, x, y))
            {
                // The assignment replaces the whole box, so it sets count to 1 again for the pixel
                // just counted. Later pixels only raise the count and widen the edges.
                if (box.count++ == 0)
                    box = Box{x, y, x + 1, y + 1, 1};
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST_F(CompositorTest, TextWatermarkDrawsItsTextWhereItIsPlaced)
{
    Zentro::WatermarkDesc desc = DefaultDesc(); // bottom left
    desc.x = 4;
    desc.y = 4;
    // A source that starts with a question mark makes a text watermark and carries its style as a
    // query. With the outline off, only the red fill can change the frame.
    const int32_t index = Add("?size=24&color=FF0000&outline=0", desc);
    ASSERT_EQ(index, 0);
    Zentro::IAVVideoObject* object = composite_->GetWatermarkObject(index);
    ASSERT_NE(object, nullptr);
    // The cast is not checked at run time, so the interface name asked for must match the type it
    // is cast to.
    auto* html =
        static_cast<Zentro::ISimpleHTMLRender*>(object->QueryInterface("ISimpleHTMLRender"));
    ASSERT_NE(html, nullptr);

    FramePtr empty = MakeFrame(Zentro::kPixRGBA, 160, 90, kBlack);
    object_->ApplyInPlace(nullptr, 0, empty.get());
    EXPECT_EQ(Changed(empty.get()).count, 0) << "no text set yet";

    html->SetText("Hello");
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 160, 90, kBlack);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    const Box box = Changed(frame.get());
    ASSERT_GT(box.count, 20);
    // Both offsets point inward from the bottom left corner, so the text starts at column 4 and
    // ends at row 90 - 4 = 86. The height limit of 40 leaves room for one line at size 24 but not
    // for much more.
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.bottom, 90 - 4);
    EXPECT_LT(box.bottom - box.top, 40);
    // Red text: no green or blue anywhere.
    EXPECT_EQ(FindColour(frame.get(), Rgba{255, 0, 0, 255}).count > 0, true);
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            ASSERT_EQ(Sample(frame.get(), 1, x, y), 0);
}

// The cue runs from 1000 to 2000 and is expected from 1500 up to, but not including, 2500. The
// offset of 500 is given both in the source and by SetOffset, yet the cue moves by 500 and not by
// 1000, so the two do not add up.
TEST_F(CompositorTest, SubtitleTextShowsItsCuesShiftedByTheOffset)
{
    const int32_t index = Add("?offset=500", DefaultDesc());
    ASSERT_EQ(index, 0);
    auto* sub = static_cast<Zentro::ISimpleSubtitleRender*>(
        composite_->GetWatermarkObject(index)->QueryInterface("ISimpleSubtitleRender"));
    ASSERT_NE(sub, nullptr);
    sub->SetText("1\n00:00:01,000 --> 00:00:02,000\nCue\n");
    sub->SetOffset(500);
    const struct
    {
        int32_t time;
        bool shown;
    } cases[] = {{1000, false}, {1499, false}, {1500, true}, {2499, true}, {2500, false}};
    // Times are in milliseconds, and a new black frame for each one keeps an earlier cue from
    // being counted.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        FramePtr frame = MakeFrame(Zentro::kPixRGBA, 160, 90, kBlack);
        object_->ApplyInPlace(nullptr, c.time, frame.get());
        EXPECT_EQ(Changed(frame.get()).count > 0, c.shown);
    }
}

// A picture does have an object of its own, but asking it for either text interface gives null,
// which lets a caller tell the kinds of watermark apart.
TEST_F(CompositorTest, PictureWatermarkHasNoTextInterfaces)
{
    ASSERT_EQ(Add(Picture("red.png", 8, 6, Rgba{255, 0, 0, 255}), DefaultDesc()), 0);
    Zentro::IAVVideoObject* object = composite_->GetWatermarkObject(0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->QueryInterface("ISimpleHTMLRender"), nullptr);
    EXPECT_EQ(object->QueryInterface("ISimpleSubtitleRender"), nullptr);
}

} // namespace
} // namespace ProcessingTest

namespace ProcessingTest
{
namespace
{

// One moment in the life of a clip watermark, with the looping and duration settings that decide
// what is shown then.
struct ClipCase
{
    bool loop;
    int32_t duration;
    int32_t time;
    int colour; // index into the clip's colours, -1: not shown
};

class ClipWatermarkTest : public CompositorTest, public ::testing::WithParamInterface<ClipCase>
{
};

TEST_P(ClipWatermarkTest, FramesFollowTheWatermarkTime)
{
    const std::vector<Rgba> colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const std::string clip = dir_.File("clip.mkv");
    // Three colours of 100 ms each make a clip of 300 ms, which the expected frames below are
    // worked out from.
    WriteClip(clip, 16, 16, colours, 100);
    const ClipCase c = GetParam();
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    desc.loop = c.loop ? 1 : 0;
    desc.duration = c.duration;
    desc.start = 1000;
    ASSERT_EQ(Add(clip, desc), 0);
    // The same object is asked for increasing times, as during playback.
    for (int32_t t : {1000, 1050, 1150, c.time})
    {
        FramePtr frame = MakeFrame(Zentro::kPixYUV444P, 32, 32, Rgba{0, 0, 0, 255});
        object_->ApplyInPlace(nullptr, t, frame.get());
        if (t != c.time)
            continue;
        FramePtr black = MakeFrame(Zentro::kPixYUV444P, 1, 1, Rgba{0, 0, 0, 255});
        // The wanted colour is converted by the same helper as the frame, so the comparison is
        // made in YUV without conversion formulas here. A colour of -1 expects the black
        // background.
        FramePtr expected =
            MakeFrame(Zentro::kPixYUV444P, 1, 1,
                      c.colour < 0 ? Rgba{0, 0, 0, 255} : colours[size_t(c.colour)]);
        for (int comp = 0; comp < 3; ++comp)
            EXPECT_NEAR(Sample(frame.get(), comp, 8, 8), Sample(expected.get(), comp, 0, 0), 2)
                << "component " << comp;
        // The clip covers only 16x16 pixels at the top left, so 20, 20 stays black whatever the
        // clip shows.
        EXPECT_EQ(Sample(frame.get(), 0, 20, 20), Sample(black.get(), 0, 0, 0));
    }
}

// The watermark starts at 1000, so 1250 is 250 ms into the clip and falls in its third frame. At
// 1350 the position is 350 - 300 = 50, the first frame again, and at 1460 it is 160, the second.
// In the last case the window closes at 1000 + 200 = 1200, and looping does not extend it.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipWatermarkTest,
    ::testing::Values(ClipCase{true, -2, 1250, 2},   // third frame
                      ClipCase{true, -2, 1350, 0},   // looped back to the first
                      ClipCase{true, -2, 1460, 1},   // and on
                      ClipCase{false, -2, 1350, -1}, // -2: gone after its last frame
                      ClipCase{false, -1, 1350, 2},  // -1: its last frame stays
                      ClipCase{false, -2, 1050, 0}, ClipCase{true, 200, 1250, -1}));

TEST_F(CompositorTest, ClipWatermarkGoesBackWhenTimeDoes)
{
    const std::vector<Rgba> colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    const std::string clip = dir_.File("clip.mkv");
    WriteClip(clip, 16, 16, colours, 100);
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    ASSERT_EQ(Add(clip, desc), 0);
    // The jump from 250 to 50 needs a step back in the clip, and 150 then goes forward again.
    // Dividing by 100 gives the colours 2, 0 and 1.
    for (int32_t t : {250, 50, 150})
    {
        SCOPED_TRACE(t);
        FramePtr frame = MakeFrame(Zentro::kPixRGBA, 32, 32, Rgba{0, 0, 0, 255});
        object_->ApplyInPlace(nullptr, t, frame.get());
        const Rgba want = colours[size_t(t / 100)];
        EXPECT_NEAR(Sample(frame.get(), 0, 8, 8), want.r, 3);
        EXPECT_NEAR(Sample(frame.get(), 1, 8, 8), want.g, 3);
        EXPECT_NEAR(Sample(frame.get(), 2, 8, 8), want.b, 3);
    }
}

} // namespace
} // namespace ProcessingTest
