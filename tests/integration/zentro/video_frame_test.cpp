// CAVVideoFrame: plane table, timing, ownership, Clone and writability.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/zentro/audio_frame.h"
#include "host/zentro/host_error.h"
#include "host/zentro/pixel_format_map.h"
#include "host/zentro/sample_format_map.h"
#include "test_frames.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/pixel_formats.h"
#include "zentro/records.h"

// These are C headers too, so their functions need C linkage here.
extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

using namespace Zentro;
using namespace ZentroTest;

namespace
{

// Plane, column and row all change the value, so a read from the wrong place usually shows. Sums
// above 255 wrap: Gradient(1, 3, 5) is 50 + 9 + 35 = 94.
uint8_t Gradient(int plane, int x, int y)
{
    return uint8_t(plane * 50 + x * 3 + y * 7);
}

} // namespace

// Odd sizes show the rounding of halved chroma: it goes up, so 33 by 17 luma has chroma planes of
// 17 by 9. Rounding down would lose the last column and row.
TEST(VideoFrame, PlaneTableOfOddSized420)
{
    auto frame = MakeVideoFrame(AV_PIX_FMT_YUV420P, 33, 17, Gradient);
    EXPECT_EQ(frame->GetPixelFormat(), kPixYUV420P);
    EXPECT_EQ(frame->GetPlaneCount(), 3u);
    struct Case
    {
        uint32_t plane, row_bytes, rows;
    } cases[] = {{0, 33, 17}, {1, 17, 9}, {2, 17, 9}};
    for (const Case& c : cases)
    {
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        uint8_t* data = frame->GetPlaneInfo(c.plane, &row_bytes, &pitch, &rows);
        ASSERT_NE(data, nullptr) << c.plane;
        EXPECT_EQ(data, frame->GetPlaneData(c.plane));
        EXPECT_EQ(row_bytes, c.row_bytes) << c.plane;
        EXPECT_EQ(rows, c.rows) << c.plane;
        EXPECT_GE(pitch, row_bytes);
        // The plane's last byte is right only if pitch, row length and row count agree. For plane
        // 1 it is column 16 of row 8: 50 + 48 + 56 = 154.
        EXPECT_EQ(data[(rows - 1) * pitch + row_bytes - 1],
                  Gradient(int(c.plane), int(row_bytes - 1), int(rows - 1)));
    }
    // The non-zero start values prove that a call for a plane that does not exist sets all three
    // outputs to 0, besides returning null.
    uint32_t a = 7, b = 7, d = 7;
    EXPECT_EQ(frame->GetPlaneInfo(3, &a, &b, &d), nullptr);
    EXPECT_EQ(a + b + d, 0u);
    EXPECT_EQ(frame->GetPlaneData(3), nullptr);
}

TEST(VideoFrame, PackedAndSemiPlanarTables)
{
    auto bgra = MakeVideoFrame(AV_PIX_FMT_BGRA, 10, 4, Gradient);
    EXPECT_EQ(bgra->GetPixelFormat(), kPixBGRA);
    EXPECT_EQ(bgra->GetPlaneCount(), 1u);
    uint32_t row_bytes = 0, pitch = 0, rows = 0;
    ASSERT_NE(bgra->GetPlaneInfo(0, &row_bytes, &pitch, &rows), nullptr);
    // Row length is in bytes: 10 pixels of 4 bytes each.
    EXPECT_EQ(row_bytes, 40u);
    EXPECT_EQ(rows, 4u);

    auto nv12 = MakeVideoFrame(AV_PIX_FMT_NV12, 10, 7, Gradient);
    EXPECT_EQ(nv12->GetPlaneCount(), 2u);
    ASSERT_NE(nv12->GetPlaneInfo(1, &row_bytes, &pitch, &rows), nullptr);
    // Five U and V pairs fill 10 bytes, as many as a luma row, while the 7 luma rows need 4 chroma
    // rows.
    EXPECT_EQ(row_bytes, 10u);
    EXPECT_EQ(rows, 4u);
}

TEST(VideoFrame, UnmappedDecoderFormatKeepsItsOwnFormat)
{
    auto frame = MakeVideoFrame(AV_PIX_FMT_YUV420P12LE, 8, 8, Gradient);
    // A format without a code of its own is reported as kPixOther, yet its planes remain reachable
    // and the AVFrame keeps the real format.
    EXPECT_EQ(frame->GetPixelFormat(), kPixOther);
    EXPECT_EQ(frame->av()->format, AV_PIX_FMT_YUV420P12LE);
    EXPECT_EQ(frame->GetPlaneCount(), 3u);
}

TEST(VideoFrame, TimingFlagsAndDefaults)
{
    auto frame = MakeVideoFrame(AV_PIX_FMT_GRAY8, 4, 4, Gradient);
    EXPECT_EQ(frame->GetTime(), kNoFrameTime);
    EXPECT_EQ(frame->GetRepeatCount(), 1u);
    // Starting from 9 shows that an unknown aspect is written out as 0 and 0, not left alone.
    uint32_t num = 9, den = 9;
    frame->GetSampleAspect(&num, &den);
    EXPECT_EQ(num, 0u);
    EXPECT_EQ(den, 0u);
    // The ratio is set on the AVFrame after wrapping, so this also checks that GetSampleAspect
    // reads the current value and not one saved at construction.
    frame->av()->sample_aspect_ratio = AVRational{16, 15};
    frame->GetSampleAspect(&num, &den);
    EXPECT_EQ(num, 16u);
    EXPECT_EQ(den, 15u);
    frame->SetTime(1234);
    frame->SetDuration(40);
    frame->SetRepeat(3, 40);
    frame->SetFlags(1);
    frame->av()->interlaced_frame = 1;
    frame->av()->top_field_first = 0;
    // It starts as true, so the false expected below must come from IsInterlaced.
    bool tff = true;
    EXPECT_TRUE(frame->IsInterlaced(&tff));
    EXPECT_FALSE(tff);

    OwnedVideo clone(frame->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetTime(), 1234);
    EXPECT_EQ(clone->GetFrameDuration(), 40u);
    EXPECT_EQ(clone->GetRepeatCount(), 3u);
    EXPECT_EQ(clone->GetRepeatDuration(), 40u);
    EXPECT_EQ(clone->GetFlags(), 1u);
    // The clone's timing is its own.
    clone->SetTime(5);
    EXPECT_EQ(frame->GetTime(), 1234);
}

TEST(VideoFrame, CloneSharesPixelsUntilAWriterMakesItsFrameWritable)
{
    auto frame = MakeVideoFrame(AV_PIX_FMT_YUV420P, 16, 16, Gradient);
    EXPECT_TRUE(frame->IsWritable());
    OwnedVideo clone(frame->Clone());
    ASSERT_TRUE(clone);
    // Both references share one buffer: neither may be written in place.
    EXPECT_FALSE(frame->IsWritable());
    EXPECT_FALSE(clone->IsWritable());
    EXPECT_EQ(clone->GetPlaneData(0), frame->GetPlaneData(0));

    // This gives frame a buffer of its own, while the clone stays on the old one. Plane pointers
    // fetched from frame earlier no longer belong to it, so the write below asks for the pointer
    // again.
    frame->MakeWritable();
    EXPECT_TRUE(frame->IsWritable());
    EXPECT_NE(clone->GetPlaneData(0), frame->GetPlaneData(0));
    frame->GetPlaneData(0)[0] = 200;
    // The clone must still show Gradient(0, 0, 0) = 0 where frame now holds 200. The second read,
    // at the last byte of an 8 by 8 chroma plane, checks that the other planes were kept too.
    EXPECT_EQ(ByteAt(clone.get(), 0, 0, 0), Gradient(0, 0, 0));
    EXPECT_EQ(ByteAt(clone.get(), 2, 7, 7), Gradient(2, 7, 7));

    // The clone outlives its source.
    frame.reset();
    EXPECT_EQ(ByteAt(clone.get(), 1, 3, 5), Gradient(1, 3, 5));
    // The clone is now the sole holder of the original buffer, so it may be written in place.
    EXPECT_TRUE(clone->IsWritable());
}

TEST(VideoFrame, ReleaseOfAHeldFrameLeavesItAlive)
{
    auto frame = MakeVideoFrame(AV_PIX_FMT_GRAY8, 4, 4, Gradient);
    frame->Release(); // a reader's Release: the holder keeps it
    EXPECT_EQ(ByteAt(frame.get(), 0, 1, 1), Gradient(0, 1, 1));
}

TEST(VideoFrame, AllocationRefusesBadCodesAndSizes)
{
    // Refused are the code for unmapped formats, a number that is no format code, a zero width, a
    // negative height, and wrapping an AVFrame that has been given no picture. The final valid
    // call shows that Allocate does not simply throw every time.
    EXPECT_THROW(CAVVideoFrame::Allocate(kPixOther, 8, 8), CHostError);
    EXPECT_THROW(CAVVideoFrame::Allocate(12345, 8, 8), CHostError);
    EXPECT_THROW(CAVVideoFrame::Allocate(kPixYUV420P, 0, 8), CHostError);
    EXPECT_THROW(CAVVideoFrame::Allocate(kPixYUV420P, 8, -1), CHostError);
    EXPECT_THROW(CAVVideoFrame{NewAVFrame()}, CHostError);
    EXPECT_NO_THROW(CAVVideoFrame::Allocate(kPixYUVJ420P, 8, 8));
}
