// Where and how large a watermark lands, and in which order watermarks stack.
#include "compositor_fixture.h"

namespace ProcessingTest
{
namespace
{

const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// One row of the placement table: the alignment codes and offsets put into the descriptor, and the
// top left pixel expected from them.
struct AlignCase
{
    int32_t x_align, y_align;
    int16_t x, y;
    int left, top; // where an 8x6 picture lands on a 64x48 canvas
};

class AlignmentTest : public CompositorTest, public ::testing::WithParamInterface<AlignCase>
{
};

// A count of 48, which is 8 * 6, shows that the whole picture was drawn unscaled, and the four
// edges then pin its position.
TEST_P(AlignmentTest, PictureLandsAtTheAlignedPixel)
{
    const AlignCase c = GetParam();
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.xAlign = c.x_align;
    desc.yAlign = c.y_align;
    desc.x = c.x;
    desc.y = c.y;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    const Box box = FindColour(frame.get(), kRed);
    EXPECT_EQ(box.count, 48);
    EXPECT_EQ(box.left, c.left);
    EXPECT_EQ(box.top, c.top);
    EXPECT_EQ(box.right, c.left + 8);
    EXPECT_EQ(box.bottom, c.top + 6);
}

// Centre gives (64 - 8) / 2 = 28 and (48 - 6) / 2 = 21, and offsets are added to that, so 3 and -2
// lead to 31 and 19. At the right and bottom the offset is subtracted instead: 64 - 8 - 5 = 51 and
// 48 - 6 - 4 = 38. Vertical codes 2 and 3 both measure from the bottom edge.
INSTANTIATE_TEST_SUITE_P(
    Codes, AlignmentTest,
    ::testing::Values(AlignCase{0, 0, 5, 4, 5, 4},    // left, top
                      AlignCase{1, 1, 0, 0, 28, 21},  // centre
                      AlignCase{1, 1, 3, -2, 31, 19}, // centre, shifted right and up
                      AlignCase{2, 2, 5, 4, 51, 38},  // right, bottom: inward from the edges
                      AlignCase{0, 3, 0, 0, 0, 42},   // the project default: bottom left
                      AlignCase{2, 0, 0, 0, 56, 0},   // right, top
                      AlignCase{7, 9, 2, 3, 2, 3}));  // unknown codes act as left, top

// The requested size as the descriptor holds it, and the size in pixels that the 8x6 picture
// should cover.
struct SizeCase
{
    uint16_t width, height;
    int drawn_w, drawn_h;
};

class SizeTest : public CompositorTest, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(SizeTest, WidthAndHeightScaleThePicture)
{
    const SizeCase c = GetParam();
    Zentro::WatermarkDesc desc = DefaultDesc();
    // The default puts the picture at the bottom, so top alignment is needed for the box to start
    // at 0, 0 and its right and bottom edges to equal the drawn size.
    desc.yAlign = 0;
    desc.width = c.width;
    desc.height = c.height;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    const Box box = FindColour(frame.get(), kRed);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, c.drawn_w);
    EXPECT_EQ(box.bottom, c.drawn_h);
    EXPECT_EQ(box.count, c.drawn_w * c.drawn_h);
}

// With one side given, the other follows the picture's 8:6 shape: width 16 doubles it, so 6
// becomes 12, and height 3 halves it, so 8 becomes 4.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeTest,
                         ::testing::Values(SizeCase{65535, 65535, 8, 6}, // natural size
                                           SizeCase{0, 0, 8, 6},         // natural size too
                                           SizeCase{16, 65535, 16, 12},  // aspect kept
                                           SizeCase{65535, 3, 4, 3},     // aspect kept
                                           SizeCase{16, 4, 16, 4}));     // both given

TEST_F(CompositorTest, PlacementBlockGivesTheCanvas)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.xAlign = 2;
    desc.yAlign = 2;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
    const Zentro::PlacementBlock block{{0, 0, 0, 0, 3, 0, 32, 24}};
    object_->ApplyInPlace(&block, 0, frame.get());
    const Box box = FindColour(frame.get(), kRed);
    // The right and bottom edges come from the block's 32x24 and not from the 64x48 frame: 32 - 8
    // = 24 and 24 - 6 = 18.
    EXPECT_EQ(box.left, 24);
    EXPECT_EQ(box.top, 18);
    EXPECT_EQ(box.count, 48);
}

TEST_F(CompositorTest, NothingIsDrawnOutsideTheCanvas)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    desc.x = 28; // half of the picture beyond the canvas' right edge
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
    const Zentro::PlacementBlock block{{0, 0, 0, 0, 3, 0, 32, 24}};
    object_->ApplyInPlace(&block, 0, frame.get());
    const Box box = FindColour(frame.get(), kRed);
    EXPECT_EQ(box.right, 32);
    // The picture would span columns 28 to 35, but the canvas ends at 32, so 4 columns of 6 rows
    // remain although the frame itself has room for the rest.
    EXPECT_EQ(box.count, 4 * 6);
}

// The red picture is added first yet has the higher zIndex, so the result can only come from
// sorting by zIndex and not from the order of adding.
TEST_F(CompositorTest, HigherZIndexIsDrawnOnTop)
{
    Zentro::WatermarkDesc top = DefaultDesc();
    top.yAlign = 0;
    top.zIndex = 5;
    Zentro::WatermarkDesc below = top;
    below.zIndex = 1;
    below.x = 4; // overlaps the right half of the red one
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), top), 0);
    // The returned index counts additions, so the lower watermark still gets 1.
    ASSERT_EQ(Add(Picture("blue.png", 8, 6, kBlue), below), 1);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    EXPECT_EQ(FindColour(frame.get(), kRed).count, 48);
    const Box blue = FindColour(frame.get(), kBlue);
    // Blue covers columns 4 to 11 and red hides 4 to 7 of them, which leaves 8 to 11, or 4 * 6
    // pixels.
    EXPECT_EQ(blue.left, 8);
    EXPECT_EQ(blue.count, 4 * 6);
}

TEST_F(CompositorTest, EqualZIndexKeepsTheOrderOfAdding)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    ASSERT_EQ(Add(Picture("blue.png", 8, 6, kBlue), desc), 1);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    // Both pictures cover the same 48 pixels, so the one added later hides the earlier one
    // completely.
    EXPECT_EQ(FindColour(frame.get(), kRed).count, 0);
    EXPECT_EQ(FindColour(frame.get(), kBlue).count, 48);
}

TEST_F(CompositorTest, MaskPictureCutsTheShape)
{
    // One level per pixel, row by row: 255 keeps the picture's pixel and 0 drops it.
    std::vector<uint8_t> levels(8 * 6, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            levels[size_t(y * 8 + x)] = 255; // left half kept
    const std::string mask = dir_.File("mask.png");
    WriteGrayPng(mask, 8, 6, levels);
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    std::snprintf(desc.any_shape_watermark_mask_path, sizeof(desc.any_shape_watermark_mask_path),
                  "%s", mask.c_str());
    ASSERT_EQ(Add(Picture("red.png", 8, 6, kRed), desc), 0);
    FramePtr frame = MakeFrame(Zentro::kPixRGBA, 64, 48, kBlack);
    object_->ApplyInPlace(nullptr, 0, frame.get());
    const Box box = FindColour(frame.get(), kRed);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.count, 4 * 6);
    // Column 6 lies in the dropped half, so the black of the frame must show through there.
    EXPECT_EQ(Sample(frame.get(), 0, 6, 2), 0);
}

TEST_F(CompositorTest, PictureIsDrawnOnEveryPassThroughFormat)
{
    Zentro::WatermarkDesc desc = DefaultDesc();
    desc.yAlign = 0;
    desc.x = 8;
    desc.y = 8;
    ASSERT_EQ(Add(Picture("white.png", 16, 16, Rgba{255, 255, 255, 255}), desc), 0);
    for (int32_t code : PassThroughCodes())
    {
        SCOPED_TRACE(code);
        FramePtr frame = MakeFrame(code, 64, 48, kBlack);
        // A copy of the pixels taken before the call, since the frame must later be shown to be
        // unchanged.
        const std::vector<uint8_t> before = PictureBytes(frame.get());
        Zentro::IRawVideoFrame* out = object_->Apply(nullptr, 0, frame.get());
        ASSERT_NE(out, nullptr);
        ASSERT_NE(out, frame.get());
        EXPECT_EQ(PictureBytes(frame.get()), before) << "Apply must not touch its input";
        // White is 255 in the full range formats and in RGB, but luma stops at 235 in the limited
        // range ones.
        const bool full = code == Zentro::kPixYUVJ420P || code == Zentro::kPixGRAY8 ||
                          code == Zentro::kPixBGRA || code == Zentro::kPixRGBA;
        EXPECT_NEAR(Sample(out, 0, 12, 12), full ? 255 : 235, 1);
        // The picture covers 8 to 23 in both directions, so 4, 4 and 30, 30 lie outside it and
        // must equal the input, while 12, 12 above lies inside.
        EXPECT_EQ(Sample(out, 0, 4, 4), Sample(frame.get(), 0, 4, 4));
        EXPECT_EQ(Sample(out, 0, 30, 30), Sample(frame.get(), 0, 30, 30));
    }
}

} // namespace
} // namespace ProcessingTest
