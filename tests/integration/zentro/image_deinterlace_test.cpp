// CreateImageDeinterlace on synthetic interlaced sequences.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "host/zentro/pixel_format_map.h"
#include "support/host_objects.h"
#include "test_frames.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/zentro.h"

using namespace Zentro;
using namespace ZentroTest;

namespace
{

using Deinterlacer = std::unique_ptr<IImageDeinterlace, IntegrationSupport::ReleaseObject>;

// The size leaves room for the whole run of MovingBar: the last field of frame 7 has field time
// 15, so the bar covers columns 49 to 58 of 64 and is never cut off at the right edge.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Bytes of one luma-like sample position in plane 0 (colour bytes only are measured).
int Step(AVPixelFormat format)
{
    // Formats other than the two packed ones count as 1, NV12 included, since its plane 0 holds
    // luma alone. The step must not be applied to chroma planes.
    return format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA ? 4 : 1;
}

// A picture whose luma is value(x, y); chroma neutral, alpha opaque.
std::unique_ptr<CAVVideoFrame> MakeLumaPicture(AVPixelFormat format, int w, int h,
                                               const std::function<uint8_t(int, int)>& value)
{
    // MakeVideoFrame hands the pattern byte columns, while value expects pixel columns, so x is
    // divided by the step. In BGRA, byte 9 belongs to pixel 2, and its three colour bytes all get
    // the same value, which makes the picture grey.
    const int step = Step(format);
    auto frame = MakeVideoFrame(format, w, h,
                                [&](int plane, int x, int y) -> uint8_t
                                {
                                    if (plane > 0)
                                        return 128;
                                    // Alpha is the fourth byte of a pixel in both BGRA and RGBA,
                                    // so one test serves both.
                                    if (step == 4 && x % 4 == 3)
                                        return 255;
                                    return value(x / step, y);
                                });
    // The flags tell the deinterlacer that even rows come first in time. MovingBar relies on this
    // order when it gives odd rows the later field time.
    frame->av()->interlaced_frame = 1;
    frame->av()->top_field_first = 1;
    return frame;
}

// Frame k of a bright bar moving right by 3 pixels per field: the two fields of one frame show
// it at different places, which is what combing is.
std::unique_ptr<CAVVideoFrame> MovingBar(AVPixelFormat format, int k)
{
    return MakeLumaPicture(format, kWidth, kHeight,
                           [k](int x, int y) -> uint8_t
                           {
                               // For k = 2 the even rows have field time 4 and a bar from column
                               // 16, the odd rows field time 5 and a bar from column 19. Columns
                               // 16 to 18 and 26 to 28 therefore alternate between 220 and 30 from
                               // row to row.
                               const int field_time = 2 * k + (y & 1);
                               const int left = 4 + 3 * field_time;
                               return x >= left && x < left + 10 ? 220 : 30;
                           });
}

// Sum of |2 p(y) - p(y-1) - p(y+1)| over the colour bytes of plane 0: large for combing.
long Combing(IRawVideoFrame* frame, AVPixelFormat format)
{
    // A vertical ramp adds nothing, as 2p equals the sum of its neighbours, while a row of 220
    // between rows of 30 adds |440 - 60| = 380 per byte. One MovingBar frame with one byte per
    // pixel gives 6 columns * 46 rows * 380 = 104880. The frame must be kWidth by kHeight, or
    // ByteAt's out-of-range value enters the sum.
    const int step = Step(format);
    long sum = 0;
    for (int y = 1; y < kHeight - 1; ++y)
    {
        for (int x = 0; x < kWidth * step; ++x)
        {
            if (step == 4 && x % 4 == 3)
                continue;
            sum += std::abs(2 * ByteAt(frame, 0, x, y) - ByteAt(frame, 0, x, y - 1) -
                            ByteAt(frame, 0, x, y + 1));
        }
    }
    return sum;
}

// The list covers three chroma subsamplings, interleaved chroma, no chroma at all, packed pixels
// and a full-range YUV variant, so each plane layout goes through the same checks.
const AVPixelFormat kFormats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                  AV_PIX_FMT_NV12,    AV_PIX_FMT_GRAY8,   AV_PIX_FMT_BGRA,
                                  AV_PIX_FMT_RGBA,    AV_PIX_FMT_YUVJ420P};

} // namespace

TEST(ImageDeinterlace, OneProgressiveFramePerFrameWithoutCombing)
{
    for (AVPixelFormat format : kFormats)
    {
        SCOPED_TRACE(PixelFormatName(format));
        // Each format gets a new object, which then sees all eight frames in order as one
        // sequence.
        Deinterlacer deinterlacer(CreateImageDeinterlace());
        ASSERT_TRUE(deinterlacer);
        for (int k = 0; k < 8; ++k)
        {
            auto frame = MovingBar(format, k);
            // Every frame has its own time, so a result carrying an earlier frame's time fails the
            // GetTime check below.
            frame->SetTime(40 * k);
            frame->SetDuration(40);
            // Measured ahead of the call, so the figure describes the input whatever Deinterlace
            // does with it.
            const long before = Combing(frame.get(), format);
            IRawVideoFrame* out = deinterlacer->Deinterlace(frame.get());
            // Even frame 0 must give a picture: a deinterlacer that waits for a following frame
            // before answering fails here.
            ASSERT_NE(out, nullptr) << "frame " << k;
            EXPECT_EQ(out->GetPixelFormat(), PixelFormatFromAV(format));
            uint32_t w = 0, h = 0;
            out->GetSize(&w, &h);
            EXPECT_EQ(w, uint32_t(kWidth));
            EXPECT_EQ(h, uint32_t(kHeight));
            EXPECT_EQ(out->GetTime(), 40 * k);
            EXPECT_EQ(out->GetFrameDuration(), 40u);
            bool tff = false;
            EXPECT_FALSE(out->IsInterlaced(&tff));
            const long after = Combing(out, format);
            // At least two thirds of the combing must go. From 104880 the result has to fall below
            // 34960.
            EXPECT_LT(after * 3, before) << "frame " << k << ": " << before << " -> " << after;
            // The bar of the frame's own first field is where the output shows it, so no
            // earlier frame is delivered in its place.
            const int left = 4 + 3 * 2 * k;
            // Row 20 is even and so belongs to the first field. For k = 2 in a one-byte format the
            // probes are columns 18 and 14. Column 14 is the telling one: it is dark in this field
            // but bright in both fields of frame 1, whose bars start at columns 10 and 13.
            EXPECT_GT(ByteAt(out, 0, (left + 1) * Step(format) + 1, 20), 150) << "frame " << k;
            EXPECT_LT(ByteAt(out, 0, (left - 3) * Step(format) + 1, 20), 60) << "frame " << k;
        }
    }
}

// The ramp is linear in y, so a row averaged from its two neighbours comes out the same and only
// rounding can differ. Its largest value is 20 + 3 * 47 + 63 = 224, which keeps uint8_t from
// wrapping and making a false edge.
TEST(ImageDeinterlace, StillSmoothPicturesPassUnchanged)
{
    Deinterlacer deinterlacer(CreateImageDeinterlace());
    ASSERT_TRUE(deinterlacer);
    for (int k = 0; k < 4; ++k)
    {
        auto frame =
            MakeLumaPicture(AV_PIX_FMT_YUV420P, kWidth, kHeight,
                            [](int x, int y) -> uint8_t { return uint8_t(20 + 3 * y + x); });
        IRawVideoFrame* out = deinterlacer->Deinterlace(frame.get());
        ASSERT_NE(out, nullptr);
        int worst = 0;
        // The outermost rows have one neighbour only and are filled from it.
        for (int y = 1; y < kHeight - 1; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
                worst =
                    std::max(worst, std::abs(ByteAt(out, 0, x, y) - ByteAt(frame.get(), 0, x, y)));
        }
        // One level of difference is allowed for rounding.
        EXPECT_LE(worst, 1) << "frame " << k;
    }
}

// One object meets a smaller size and then a larger one again, with repeats in between, so
// anything it keeps from the previous frame has to cope with both directions. Only the output's
// size is checked, not its pixels.
TEST(ImageDeinterlace, FollowsSizeChanges)
{
    Deinterlacer deinterlacer(CreateImageDeinterlace());
    ASSERT_TRUE(deinterlacer);
    const int sizes[][2] = {{64, 48}, {64, 48}, {32, 24}, {32, 24}, {64, 48}};
    for (const auto& size : sizes)
    {
        auto frame = MakeLumaPicture(AV_PIX_FMT_YUV420P, size[0], size[1],
                                     [](int x, int y) -> uint8_t { return uint8_t(x * 2 + y); });
        IRawVideoFrame* out = deinterlacer->Deinterlace(frame.get());
        ASSERT_NE(out, nullptr);
        uint32_t w = 0, h = 0;
        out->GetSize(&w, &h);
        EXPECT_EQ(w, uint32_t(size[0]));
        EXPECT_EQ(h, uint32_t(size[1]));
    }
}

TEST(ImageDeinterlace, InPlaceWritesWhatDeinterlaceGives)
{
    // Two objects are used so that each sees the five-frame sequence exactly once and their
    // results can be compared frame by frame.
    Deinterlacer copying(CreateImageDeinterlace());
    Deinterlacer in_place(CreateImageDeinterlace());
    ASSERT_TRUE(copying && in_place);
    for (int k = 0; k < 5; ++k)
    {
        auto source = MovingBar(AV_PIX_FMT_YUV420P, k);
        IRawVideoFrame* expected = copying->Deinterlace(source.get());
        ASSERT_NE(expected, nullptr);

        auto target = MovingBar(AV_PIX_FMT_YUV420P, k);
        // A clone shares the buffers: the in-place write must not reach it.
        OwnedVideo clone(target->Clone());
        in_place->DeinterlaceInPlace(target.get());
        // The outcome of the in-place call is read from the error object, where 0 means no error.
        EXPECT_EQ(GetKeltoException()->GetCode(), 0u);
        for (int p = 0; p < 3; ++p)
        {
            // The first check compares the two ways of deinterlacing. The second compares the
            // clone with the untouched source, which was built from the same pattern as the
            // target.
            EXPECT_EQ(PlaneBytes(target.get(), p), PlaneBytes(expected, p)) << k << " " << p;
            EXPECT_EQ(PlaneBytes(clone.get(), p), PlaneBytes(source.get(), p)) << k << " " << p;
        }
        bool tff = false;
        EXPECT_FALSE(target->IsInterlaced(&tff));
    }
}

TEST(ImageDeinterlace, BadInputLeavesACode)
{
    Deinterlacer deinterlacer(CreateImageDeinterlace());
    ASSERT_TRUE(deinterlacer);
    // A code left by earlier work would otherwise be taken for this test's own.
    GetKeltoException()->ClearError();
    EXPECT_EQ(deinterlacer->Deinterlace(nullptr), nullptr);
    // TakeErrorCode also clears, so the second check can only pass on a code set by
    // DeinterlaceInPlace.
    EXPECT_EQ(TakeErrorCode(), kErrBadPointer);
    deinterlacer->DeinterlaceInPlace(nullptr);
    EXPECT_EQ(TakeErrorCode(), kErrBadPointer);
    // Still usable afterwards.
    auto frame = MovingBar(AV_PIX_FMT_YUV420P, 0);
    EXPECT_NE(deinterlacer->Deinterlace(frame.get()), nullptr);
}
