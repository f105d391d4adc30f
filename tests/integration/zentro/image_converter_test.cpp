// CreateImageConverter and CreateImageConverterEx on pictures of known colours.
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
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

using Converter = std::unique_ptr<IImageConverter, IntegrationSupport::ReleaseObject>;

// Plain int, so that differences between components can go negative instead of wrapping.
struct Rgb
{
    int r, g, b;
};

// Flat colours with their limited-range BT.601 YUV values.
struct Colour
{
    const char* name;
    Rgb rgb;
    uint8_t y, u, v;
};
// Red, for example, has luma 16 + 65.5, rounded to 81, and V at the upper limit of 240. White and
// black have both chroma values at the neutral 128 and differ only in luma, 235 against 16.
const Colour kColours[] = {
    {"white", {255, 255, 255}, 235, 128, 128}, {"black", {0, 0, 0}, 16, 128, 128},
    {"red", {255, 0, 0}, 81, 90, 240},         {"green", {0, 255, 0}, 145, 54, 34},
    {"blue", {0, 0, 255}, 41, 240, 110},
};

void ExpectNear(int actual, int expected, const char* what)
{
    // Three steps of tolerance absorb the rounding of the 8-bit YUV values and of the conversion
    // itself; a wrong matrix, range or component order misses by far more on these saturated
    // colours.
    EXPECT_LE(std::abs(actual - expected), 3) << what << ": " << actual << " vs " << expected;
}

} // namespace

TEST(ImageConverterEx, YuvToExactRgbFormatsAndBack)
{
    // The offsets say where each component lies within a pixel of step bytes. For BGRA red is byte
    // 2, so red of pixel 17 is read at byte 17 * 4 + 2 = 70.
    struct Target
    {
        int32_t code;
        int r, g, b, step; // byte offsets in one pixel
    } targets[] = {
        {kPixBGRA, 2, 1, 0, 4},  {kPixRGBA, 0, 1, 2, 4}, {kPixRGB24, 0, 1, 2, 3},
        {kPixBGR24, 2, 1, 0, 3}, {kPixARGB, 1, 2, 3, 4},
    };
    for (const Target& t : targets)
    {
        // Width and height 0 together mean that the source size is kept, which the 32x16 check
        // below relies on. One converter serves all five colours.
        Converter to_rgb(CreateImageConverterEx(t.code, 0, 0, 0));
        ASSERT_TRUE(to_rgb);
        for (const Colour& c : kColours)
        {
            auto frame = MakeFlatYuv(AV_PIX_FMT_YUV420P, 32, 16, c.y, c.u, c.v);
            IRawVideoFrame* out = to_rgb->Convert(frame.get());
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->GetPixelFormat(), t.code);
            uint32_t w = 0, h = 0;
            out->GetSize(&w, &h);
            EXPECT_EQ(w, 32u);
            EXPECT_EQ(h, 16u);
            // First column, one inside and the last, so an error at the row's edge shows as well.
            for (int x : {0, 17, 31})
            {
                ExpectNear(ByteAt(out, 0, x * t.step + t.r, 9), c.rgb.r, c.name);
                ExpectNear(ByteAt(out, 0, x * t.step + t.g, 9), c.rgb.g, c.name);
                ExpectNear(ByteAt(out, 0, x * t.step + t.b, 9), c.rgb.b, c.name);
            }
        }
    }

    Converter to_yuv(CreateImageConverterEx(kPixYUV444P, 0, 0, 0));
    ASSERT_TRUE(to_yuv);
    for (const Colour& c : kColours)
    {
        auto rgba = MakeVideoFrame(
            AV_PIX_FMT_RGBA, 8, 8,
            [&](int, int x, int) -> uint8_t
            {
                // The pattern is called with byte columns, so x % 4 selects the component of an
                // RGBA pixel: 0 red, 1 green, 2 blue, 3 opaque alpha.
                const int k = x % 4;
                return uint8_t(k == 0 ? c.rgb.r : k == 1 ? c.rgb.g : k == 2 ? c.rgb.b : 255);
            });
        IRawVideoFrame* out = to_yuv->Convert(rgba.get());
        ASSERT_NE(out, nullptr);
        // 4:4:4 planes have one byte per pixel, so byte column 3 is pixel 3 in all three planes.
        ExpectNear(ByteAt(out, 0, 3, 3), c.y, c.name);
        ExpectNear(ByteAt(out, 1, 3, 3), c.u, c.name);
        ExpectNear(ByteAt(out, 2, 3, 3), c.v, c.name);
    }
}

TEST(ImageConverterEx, ScalesToTheAskedSizeKeepingContent)
{
    Converter converter(CreateImageConverterEx(kPixYUV420P, 32, 24, 0));
    ASSERT_TRUE(converter);
    // Left half bright, right half dark: the edge stays in the middle after scaling.
    auto frame = MakeVideoFrame(AV_PIX_FMT_YUV420P, 128, 96,
                                [](int plane, int x, int) -> uint8_t
                                {
                                    if (plane != 0)
                                        return 128;
                                    // The width shrinks by 4, so the edge moves from 64 to 16.
                                    // Columns 4 and 27, sampled below, are more than ten pixels
                                    // away from it, where the scaler's filter cannot mix the two
                                    // halves.
                                    return x < 64 ? 200 : 30;
                                });
    // Timing, repeat data and flags are set to values that are easy to recognise, because a newly
    // made output picture must carry them over from its source.
    frame->SetTime(480);
    frame->SetDuration(40);
    frame->SetRepeat(2, 40);
    frame->SetFlags(1);
    IRawVideoFrame* out = converter->Convert(frame.get());
    ASSERT_NE(out, nullptr);
    uint32_t w = 0, h = 0;
    out->GetSize(&w, &h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 24u);
    EXPECT_EQ(out->GetPixelFormat(), kPixYUV420P);
    ExpectNear(ByteAt(out, 0, 4, 10), 200, "left");
    ExpectNear(ByteAt(out, 0, 27, 10), 30, "right");
    ExpectNear(ByteAt(out, 1, 5, 5), 128, "chroma");
    EXPECT_EQ(out->GetTime(), 480);
    EXPECT_EQ(out->GetFrameDuration(), 40u);
    EXPECT_EQ(out->GetRepeatCount(), 2u);
    EXPECT_EQ(out->GetRepeatDuration(), 40u);
    EXPECT_EQ(out->GetFlags(), 1u);
}

TEST(ImageConverterEx, SourcesTakenInTurnConvertAsWithANewConverter)
{
    // The scaler keeps the contexts of the geometries it used last; whatever it kept, each
    // picture comes out as a converter that never saw another one makes it.
    struct Source
    {
        int width, height;
        AVColorSpace matrix;
        AVColorRange range;
    };
    // Pictures 0, 2 and 4 have the same size, but 2 differs in matrix and range, so a kept context
    // chosen by size alone would give wrong colours. Pictures 4 and 5 repeat 0 and 1 after others
    // have come between, which exercises contexts that were kept or had to be made again.
    const Source sources[] = {
        {128, 96, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG},
        {96, 64, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {128, 96, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
        {64, 48, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG},
        {128, 96, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG},
        {96, 64, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
    };
    Converter converter(CreateImageConverterEx(kPixRGB24, 32, 24, 0));
    ASSERT_TRUE(converter);
    for (size_t i = 0; i < std::size(sources); ++i)
    {
        SCOPED_TRACE("picture " + std::to_string(i));
        const Source& source = sources[i];
        auto frame = MakeVideoFrame(AV_PIX_FMT_YUV420P, source.width, source.height,
                                    [](int plane, int x, int y)
                                    { return static_cast<uint8_t>(plane * 70 + x * 3 + y * 5); });
        frame->av()->colorspace = source.matrix;
        frame->av()->color_range = source.range;
        // Made anew for every picture, so that nothing from an earlier one can influence the
        // reference.
        Converter fresh(CreateImageConverterEx(kPixRGB24, 32, 24, 0));
        ASSERT_TRUE(fresh);
        IRawVideoFrame* expected = fresh->Convert(frame.get());
        ASSERT_NE(expected, nullptr);
        const std::vector<uint8_t> expected_bytes = PlaneBytes(expected, 0);
        IRawVideoFrame* out = converter->Convert(frame.get());
        ASSERT_NE(out, nullptr);
        // Compared byte for byte, with no tolerance: both go through the same conversion, so any
        // difference comes from state left in the reused converter. RGB24 is packed, so plane 0 is
        // the whole picture.
        EXPECT_EQ(PlaneBytes(out, 0), expected_bytes);
    }
}

TEST(ImageConverterEx, FrameAlreadyRightComesBackUnchanged)
{
    Converter converter(CreateImageConverterEx(kPixNV12, 16, 16, 0));
    ASSERT_TRUE(converter);
    auto frame = MakeFlatYuv(AV_PIX_FMT_NV12, 16, 16, 100, 110, 120);
    // Format and size both match, so the input object itself is returned. A caller must therefore
    // not assume that the result is separate from its source.
    EXPECT_EQ(converter->Convert(frame.get()), frame.get());
    // The format still matches but the width of 32 does not, which is enough to require a new
    // picture.
    auto other = MakeFlatYuv(AV_PIX_FMT_NV12, 32, 16, 100, 110, 120);
    IRawVideoFrame* out = converter->Convert(other.get());
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, other.get());
    // NV12 interleaves chroma in plane 1, so byte 0 is U and byte 1 is V of the same position;
    // swapped order would show as 120 and 110.
    ExpectNear(ByteAt(out, 1, 0, 0), 110, "u");
    ExpectNear(ByteAt(out, 1, 1, 0), 120, "v");
}

TEST(ImageConverterEx, ACloneOfTheOutputKeepsItsPixelsAfterTheNextConvert)
{
    Converter converter(CreateImageConverterEx(kPixGRAY8, 0, 0, 0));
    ASSERT_TRUE(converter);
    auto bright = MakeFlatYuv(AV_PIX_FMT_YUV420P, 16, 16, 235, 128, 128);
    auto dark = MakeFlatYuv(AV_PIX_FMT_YUV420P, 16, 16, 16, 128, 128);
    IRawVideoFrame* first = converter->Convert(bright.get());
    ASSERT_NE(first, nullptr);
    OwnedVideo kept(first->Clone());
    ASSERT_TRUE(kept);
    // Read before the next Convert, as the reference for what the clone must still hold
    // afterwards.
    const uint8_t before = ByteAt(kept.get(), 0, 5, 5);
    IRawVideoFrame* second = converter->Convert(dark.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ByteAt(kept.get(), 0, 5, 5), before);
    // Source luma differs by 235 - 16 = 219, so a gap above 150 proves that the second output
    // really shows the dark picture. It must be read before the third Convert, which writes into
    // this same object.
    EXPECT_GT(int(before) - int(ByteAt(second, 0, 5, 5)), 150);
    // Without a clone outstanding the buffer is reused: the same output object again.
    IRawVideoFrame* third = converter->Convert(bright.get());
    EXPECT_EQ(third, second);
    EXPECT_EQ(ByteAt(third, 0, 5, 5), before);
}

TEST(ImageConverter, EveryFormatBecomesAPassThroughFormat)
{
    // None of these is a pass-through format, so each one needs a real conversion: packed 4:2:2,
    // 24-bit RGB, more than 8 bits, alpha and unusual chroma layouts.
    const AVPixelFormat inputs[] = {
        AV_PIX_FMT_YUYV422,     AV_PIX_FMT_UYVY422,     AV_PIX_FMT_RGB24,    AV_PIX_FMT_BGR24,
        AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_NV21,     AV_PIX_FMT_YUVA420P,
        AV_PIX_FMT_ARGB,        AV_PIX_FMT_YUV411P,     AV_PIX_FMT_P010LE,   AV_PIX_FMT_YUV420P12LE,
        AV_PIX_FMT_GRAY16LE,    AV_PIX_FMT_RGB48LE,     AV_PIX_FMT_YUVJ422P,
    };
    Converter converter(CreateImageConverter(0));
    ASSERT_TRUE(converter);
    for (AVPixelFormat format : inputs)
    {
        // The content does not matter here; the colour tests check values.
        AVFramePtr source =
            MakePicture(format, 16, 8, [](int, int x, int y) -> uint8_t { return uint8_t(x + y); });
        CAVVideoFrame frame(std::move(source));
        frame.SetTime(77);
        IRawVideoFrame* out = converter->Convert(&frame);
        ASSERT_NE(out, nullptr) << PixelFormatName(format);
        EXPECT_TRUE(IsPassThroughPixelFormat(out->GetPixelFormat())) << PixelFormatName(format);
        // The expected format comes from the same choice function that the PassThroughChoice test
        // checks with fixed values. Here it shows that the converter follows that choice; only
        // YUVJ422P counts as full range.
        EXPECT_EQ(PixelFormatToAV(out->GetPixelFormat()),
                  PassThroughFormatFor(format, format == AV_PIX_FMT_YUVJ422P))
            << PixelFormatName(format);
        uint32_t w = 0, h = 0;
        out->GetSize(&w, &h);
        EXPECT_EQ(w, 16u);
        EXPECT_EQ(h, 8u);
        EXPECT_EQ(out->GetTime(), 77);
    }
    // Pass-through formats are not touched.
    auto yuv = MakeFlatYuv(AV_PIX_FMT_YUV422P, 16, 8, 1, 2, 3);
    EXPECT_EQ(converter->Convert(yuv.get()), yuv.get());
}

TEST(ImageConverter, AlphaSurvivesThePassThroughConversion)
{
    Converter converter(CreateImageConverter(0));
    ASSERT_TRUE(converter);
    // ARGB with alpha 0x40: RGBA keeps component order and alpha.
    auto argb = MakeVideoFrame(AV_PIX_FMT_ARGB, 8, 4,
                               [](int, int x, int) -> uint8_t
                               {
                                   const uint8_t pixel[4] = {0x40, 200, 100, 50};
                                   return pixel[x % 4];
                               });
    IRawVideoFrame* out = converter->Convert(argb.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPixelFormat(), kPixRGBA);
    // Pixel 3 starts at byte 4 * 3 = 12. Alpha moves from the first byte of the source pixel to
    // the last of the output, and the four different values would reveal any other order.
    EXPECT_EQ(ByteAt(out, 0, 4 * 3 + 0, 2), 200);
    EXPECT_EQ(ByteAt(out, 0, 4 * 3 + 1, 2), 100);
    EXPECT_EQ(ByteAt(out, 0, 4 * 3 + 2, 2), 50);
    EXPECT_EQ(ByteAt(out, 0, 4 * 3 + 3, 2), 0x40);
}

TEST(ImageConverter, BadInputGivesNullAndACode)
{
    GetKeltoException()->ClearError();
    struct Case
    {
        int32_t code, width, height;
        // The factory itself must refuse these, before any picture is seen. Unknown codes and the
        // two codes without a real format are unsupported. A single zero dimension is a bad value,
        // although 0 for both is accepted and keeps the source size; a negative one is bad too.
        uint32_t error;
    } bad_factories[] = {
        {12345, 0, 0, kErrHostUnsupported},    {kPixOther, 0, 0, kErrHostUnsupported},
        {kPixNone, 0, 0, kErrHostUnsupported}, {kPixYUV420P, 0, 10, kErrBadValue},
        {kPixYUV420P, 10, 0, kErrBadValue},    {kPixYUV420P, -4, 10, kErrBadValue},
    };
    for (const Case& c : bad_factories)
    {
        EXPECT_EQ(CreateImageConverterEx(c.code, c.width, c.height, 0), nullptr) << c.code;
        EXPECT_EQ(TakeErrorCode(), c.error) << c.code << " " << c.width << "x" << c.height;
    }
    Converter converter(CreateImageConverter(0));
    ASSERT_TRUE(converter);
    // A null picture is reported through the error object and a null result, not by an exception
    // reaching the caller.
    EXPECT_EQ(converter->Convert(nullptr), nullptr);
    EXPECT_EQ(TakeErrorCode(), kErrBadPointer);
}
