// CreateRawVideoFrameCropPan: exact pixels on every pass-through format.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "host/zentro/pixel_format_map.h"
#include "support/host_objects.h"
#include "test_frames.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/pixel_formats.h"
#include "zentro/zentro.h"

using namespace Zentro;
using namespace ZentroTest;

namespace
{

using CropPan = std::unique_ptr<IRawVideoFrameCropPan, IntegrationSupport::ReleaseObject>;

// Crop and pad amounts in luma pixels, in the order left, top, right, bottom, crop before pad.
// Test tables fill it by position, so reordering the fields would silently change what each row
// means.
struct Margins
{
    uint16_t cl, ct, cr, cb, pl, pt, pr, pb;
};

// Sets all eight margins, zeros included, so a case never depends on the defaults of a new object.
// The caller owns the result through the smart pointer.
CropPan MakeCropPan(const Margins& m)
{
    CropPan c(CreateRawVideoFrameCropPan());
    c->SetCropLeft(m.cl);
    c->SetCropTop(m.ct);
    c->SetCropRight(m.cr);
    c->SetCropBottom(m.cb);
    c->SetPadLeft(m.pl);
    c->SetPadTop(m.pt);
    c->SetPadRight(m.pr);
    c->SetPadBottom(m.pb);
    return c;
}

// Per format: how a plane is laid out, and its black sample (bytes of one position).
struct FormatCase
{
    int32_t code;
    // Shifts are base-2 logarithms of the subsampling: 1 means one sample for two luma positions.
    // step is the number of bytes per position, and black must hold that many entries because
    // CheckFormat indexes it with 0 to step - 1.
    struct Plane
    {
        int h_shift, v_shift, step;
        std::vector<uint8_t> black;
    };
    std::vector<Plane> planes;
};

// Planes are listed in the frame's plane order, since CheckFormat uses the index as the plane
// number. The two 4:2:0 rows differ only in luma black: 16 for limited range, 0 for the full-range
// J format. Packed RGB pads with opaque black, so its alpha byte is 255.
const FormatCase kFormats[] = {
    {kPixYUV420P, {{0, 0, 1, {16}}, {1, 1, 1, {128}}, {1, 1, 1, {128}}}},
    {kPixYUV422P, {{0, 0, 1, {16}}, {1, 0, 1, {128}}, {1, 0, 1, {128}}}},
    {kPixYUV444P, {{0, 0, 1, {16}}, {0, 0, 1, {128}}, {0, 0, 1, {128}}}},
    {kPixNV12, {{0, 0, 1, {16}}, {1, 1, 2, {128, 128}}}},
    {kPixGRAY8, {{0, 0, 1, {0}}}},
    {kPixBGRA, {{0, 0, 4, {0, 0, 0, 255}}}},
    {kPixRGBA, {{0, 0, 4, {0, 0, 0, 255}}}},
    {kPixYUVJ420P, {{0, 0, 1, {0}}, {1, 1, 1, {128}}, {1, 1, 1, {128}}}},
};

// A value unique to each byte (never one of the black values at the tested sizes).
uint8_t Pattern(int plane, int x, int y)
{
    // The modulo term gives 1 to 13, and odd x + y adds 130, giving 131 to 143. None of these
    // equals 0, 16, 128 or 255, so padding cannot pass for picture content. Horizontal or vertical
    // neighbours always differ by more than 100, which exposes a shift by one byte or row.
    return uint8_t(1 + (plane * 37 + x * 5 + y * 11) % 13 + 130 * ((x + y) & 1));
}

// Where output luma position `out` comes from in one dimension, or -1 for black.
int SourcePosition(int out, int size, int crop_before, int crop_after, int pad_before)
{
    const int before = std::min(crop_before, size - 1);
    const int after = std::min(crop_after, size - 1 - before);
    const int kept = size - before - after;
    const int rel = out - pad_before;
    return rel >= 0 && rel < kept ? rel + before : -1;
}

// Predicts each output byte from the margins alone and compares it with what Apply gave. It has to
// return void because the ASSERT macros leave the function with a plain return; a failed case
// therefore ends here and the caller's loops go on with the next one.
void CheckFormat(const FormatCase& format, int width, int height, const Margins& m)
{
    SCOPED_TRACE(testing::Message()
                 << PixelFormatName(PixelFormatToAV(format.code)) << " " << width << "x" << height
                 << " crop " << m.cl << "," << m.ct << "," << m.cr << "," << m.cb << " pad " << m.pl
                 << "," << m.pt << "," << m.pr << "," << m.pb);
    auto frame = MakeVideoFrame(PixelFormatToAV(format.code), width, height, Pattern);
    // The range is also marked on the frame itself, so that it agrees with the full-range black of
    // 0 listed for this format.
    if (format.code == kPixYUVJ420P)
        frame->av()->color_range = AVCOL_RANGE_JPEG;
    frame->SetTime(1000);
    frame->SetRepeat(2, 40);
    CropPan crop = MakeCropPan(m);
    IRawVideoFrame* out = crop->Apply(frame.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPixelFormat(), format.code);
    EXPECT_EQ(out->GetTime(), 1000);
    EXPECT_EQ(out->GetRepeatCount(), 2u);
    uint32_t ow = 0, oh = 0;
    out->GetSize(&ow, &oh);
    // The side cropped first may take all but one column, and the other side only what then
    // remains above one. Width 16 with crops 10 and 30 leaves 16 - 10 - 5 = 1, and pads of 2 and 2
    // make the output 5 wide.
    const int kept_w = width - std::min<int>(m.cl, width - 1) -
                       std::min<int>(m.cr, width - 1 - std::min<int>(m.cl, width - 1));
    const int kept_h = height - std::min<int>(m.ct, height - 1) -
                       std::min<int>(m.cb, height - 1 - std::min<int>(m.ct, height - 1));
    // The size must be right before any pixel is read, because the loops below take their bounds
    // from it; hence ASSERT and not EXPECT.
    ASSERT_EQ(int(ow), kept_w + m.pl + m.pr);
    ASSERT_EQ(int(oh), kept_h + m.pt + m.pb);

    for (size_t p = 0; p < format.planes.size(); ++p)
    {
        const auto& plane = format.planes[p];
        // Subsampled planes round up, so an odd edge still has a chroma sample: 23 luma columns
        // with a shift of 1 give (23 + 1) >> 1 = 12.
        const int cols = (int(ow) + (1 << plane.h_shift) - 1) >> plane.h_shift;
        const int rows = (int(oh) + (1 << plane.v_shift) - 1) >> plane.v_shift;
        int wrong = 0;
        for (int y = 0; y < rows; ++y)
        {
            // A subsampled sample is sited on the first luma position it covers.
            const int sy = SourcePosition(y << plane.v_shift, height, m.ct, m.cb, m.pt);
            for (int x = 0; x < cols; ++x)
            {
                // With a left pad of 1, chroma column 0 stands on luma 0, which is padding, so it
                // is black. Column 1 stands on luma 2, which comes from source luma 1 and so from
                // source chroma column 0.
                const int sx = SourcePosition(x << plane.h_shift, width, m.cl, m.cr, m.pl);
                for (int b = 0; b < plane.step; ++b)
                {
                    // Pattern counts bytes, not pixels, across a row. In NV12 chroma without
                    // margins, x = 3 and b = 1 stand on luma 6, so the byte is (6 >> 1) * 2 + 1 =
                    // 7. One black axis is enough to make the sample black.
                    const uint8_t expected =
                        sx < 0 || sy < 0 ? plane.black[size_t(b)]
                                         : Pattern(int(p), (sx >> plane.h_shift) * plane.step + b,
                                                   sy >> plane.v_shift);
                    const uint8_t actual = ByteAt(out, int(p), x * plane.step + b, y);
                    // The increment runs for every mismatch, but only the first three in a plane
                    // are printed; the total is checked after the loops.
                    if (actual != expected && wrong++ < 3)
                        ADD_FAILURE() << "plane " << p << " at " << x << "," << y << " byte " << b
                                      << ": " << int(actual) << " expected " << int(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "plane " << p;
    }
}

} // namespace

TEST(CropPan, ExactPixelsOnEveryPassThroughFormat)
{
    const Margins margins[] = {
        {2, 2, 2, 2, 0, 0, 0, 0}, // even crop only
        {0, 0, 0, 0, 4, 2, 6, 8}, // even pad only
        {1, 3, 0, 1, 0, 0, 0, 0}, // odd crop
        {0, 0, 0, 0, 1, 1, 3, 5}, // odd pad
        {3, 1, 5, 3, 1, 3, 2, 1}, // odd crop and pad together
        {7, 0, 0, 0, 0, 0, 0, 9}, // one side each
    };
    for (const FormatCase& format : kFormats)
    {
        for (const Margins& m : margins)
        {
            CheckFormat(format, 24, 18, m);
            // 23x17 makes the last chroma column and row cover a single luma position, which 24x18
            // reaches only through the margins.
            CheckFormat(format, 23, 17, m); // odd picture sizes
        }
    }
}

TEST(CropPan, MarginsLargerThanThePictureAreClamped)
{
    // On a 16x12 picture the first row keeps only column 15. The third, at the top of the uint16_t
    // range, keeps the single pixel 15,11. The last row crops nothing and checks that padding is
    // not limited by the picture size: the output is 316x312.
    const Margins margins[] = {
        {40, 0, 0, 0, 0, 0, 0, 0},
        {10, 10, 30, 30, 2, 2, 2, 2},
        {65535, 65535, 65535, 65535, 0, 0, 0, 0},
        {0, 0, 0, 0, 300, 0, 0, 300},
    };
    for (const FormatCase& format : kFormats)
    {
        for (const Margins& m : margins)
            CheckFormat(format, 16, 12, m);
    }
}

TEST(CropPan, NoMarginsGiveTheFrameBackAndBadInputFails)
{
    CropPan none(CreateRawVideoFrameCropPan());
    ASSERT_TRUE(none);
    auto frame = MakeFlatYuv(AV_PIX_FMT_YUV420P, 8, 8, 50, 60, 70);
    // With all margins at zero the very same object comes back, not an equal copy, so the pointers
    // are compared.
    EXPECT_EQ(none->Apply(frame.get()), frame.get());

    // Clears what earlier calls may have left, so the code read below comes from the null input.
    GetKeltoException()->ClearError();
    EXPECT_EQ(none->Apply(nullptr), nullptr);
    EXPECT_EQ(TakeErrorCode(), kErrBadPointer);

    // Packed 4:2:2 is not a pass-through format: it is refused, not cut apart.
    CropPan crop = MakeCropPan({1, 0, 0, 0, 0, 0, 0, 0});
    auto yuyv = MakeVideoFrame(AV_PIX_FMT_YUYV422, 8, 8, Pattern);
    EXPECT_EQ(crop->Apply(yuyv.get()), nullptr);
    EXPECT_EQ(TakeErrorCode(), kErrHostUnsupported);
}

TEST(CropPan, OutputStaysValidWhileAClonedOutputIsKept)
{
    // A pad is needed here: without margins Apply would return its input and no output buffer
    // would be involved.
    CropPan crop = MakeCropPan({0, 0, 0, 0, 2, 0, 0, 0});
    auto bright = MakeFlatYuv(AV_PIX_FMT_GRAY8, 8, 8, 200, 0, 0);
    auto dark = MakeFlatYuv(AV_PIX_FMT_GRAY8, 8, 8, 20, 0, 0);
    IRawVideoFrame* first = crop->Apply(bright.get());
    ASSERT_NE(first, nullptr);
    OwnedVideo kept(first->Clone());
    IRawVideoFrame* second = crop->Apply(dark.get());
    ASSERT_NE(second, nullptr);
    // Column 5 lies past the left pad of 2 and shows source column 3, so the clone must still hold
    // the first picture's 200 after the second Apply. Column 1 is inside the pad and holds the
    // black of GRAY8, 0.
    EXPECT_EQ(ByteAt(kept.get(), 0, 5, 5), 200);
    EXPECT_EQ(ByteAt(second, 0, 5, 5), 20);
    EXPECT_EQ(ByteAt(second, 0, 1, 5), 0);
}
