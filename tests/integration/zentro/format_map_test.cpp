// Pixel and sample format codes against FFmpeg formats.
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

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

using namespace Zentro;
using namespace ZentroTest;

TEST(PixelFormatMap, EveryCodeRoundTrips)
{
    // Codes are written as plain numbers, so a change to a named constant cannot move the test
    // along with it. A newly mapped code is covered only once it is added here.
    const int32_t codes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                             12, 13, 14, 15, 16, 17, 18, 19, 20, 30, 35, 299};
    for (int32_t code : codes)
    {
        const AVPixelFormat format = PixelFormatToAV(code);
        // Checked before the way back, since a code without an FFmpeg format has nothing to
        // convert back.
        ASSERT_NE(format, AV_PIX_FMT_NONE) << code;
        EXPECT_EQ(PixelFormatFromAV(format), code);
    }
    // The mapping is not symmetric for formats without a code: P010LE reads back as kPixOther, and
    // kPixOther leads to no FFmpeg format. 21 lies in the gap between the listed codes 20 and 30.
    EXPECT_EQ(PixelFormatToAV(kPixOther), AV_PIX_FMT_NONE);
    EXPECT_EQ(PixelFormatToAV(kPixNone), AV_PIX_FMT_NONE);
    EXPECT_EQ(PixelFormatToAV(21), AV_PIX_FMT_NONE);
    EXPECT_EQ(PixelFormatFromAV(AV_PIX_FMT_P010LE), kPixOther);
}

TEST(PixelFormatMap, PassThroughChoice)
{
    // Each row gives a source format, whether its samples are full range, and the format expected
    // for it. Those already passed through map to themselves. YUV 4:2:0 with alpha goes to BGRA,
    // which has room for the alpha. 4:1:1 and 4:4:0 go up to 4:4:4, which has a chroma sample for
    // every pixel. Range decides the 10-bit 4:2:0 case, YUV420P or YUVJ420P, while full-range
    // 4:2:2 becomes plain YUV422P.
    struct Case
    {
        AVPixelFormat in;
        bool full_range;
        AVPixelFormat out;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, false, AV_PIX_FMT_YUV420P},
        {AV_PIX_FMT_NV12, false, AV_PIX_FMT_NV12},
        {AV_PIX_FMT_RGBA, false, AV_PIX_FMT_RGBA},
        {AV_PIX_FMT_YUYV422, false, AV_PIX_FMT_YUV422P},
        {AV_PIX_FMT_UYVY422, false, AV_PIX_FMT_YUV422P},
        {AV_PIX_FMT_RGB24, false, AV_PIX_FMT_RGBA},
        {AV_PIX_FMT_BGR24, false, AV_PIX_FMT_BGRA},
        {AV_PIX_FMT_BGR0, false, AV_PIX_FMT_BGRA},
        {AV_PIX_FMT_ARGB, false, AV_PIX_FMT_RGBA},
        {AV_PIX_FMT_ABGR, false, AV_PIX_FMT_BGRA},
        {AV_PIX_FMT_YUVA420P, false, AV_PIX_FMT_BGRA},
        {AV_PIX_FMT_YUV420P10LE, false, AV_PIX_FMT_YUV420P},
        {AV_PIX_FMT_YUV420P10LE, true, AV_PIX_FMT_YUVJ420P},
        {AV_PIX_FMT_YUV422P10LE, false, AV_PIX_FMT_YUV422P},
        {AV_PIX_FMT_YUV444P10LE, false, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_NV21, false, AV_PIX_FMT_NV12},
        {AV_PIX_FMT_P010LE, false, AV_PIX_FMT_YUV420P},
        {AV_PIX_FMT_YUV411P, false, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_YUV440P, false, AV_PIX_FMT_YUV444P},
        {AV_PIX_FMT_YUVJ422P, true, AV_PIX_FMT_YUV422P},
        {AV_PIX_FMT_GRAY16LE, false, AV_PIX_FMT_GRAY8},
        {AV_PIX_FMT_RGB48LE, false, AV_PIX_FMT_RGBA},
        {AV_PIX_FMT_PAL8, false, AV_PIX_FMT_BGRA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassThroughFormatFor(c.in, c.full_range), c.out) << PixelFormatName(c.in);
}

TEST(SampleFormatMap, CodesAndContainers)
{
    // FFmpeg has one signedness per integer width, so signed and unsigned codes share a container:
    // kSampleS16 and kSampleU16 both give S16. Callers cannot tell the two apart from the
    // container alone. Codes without a container, and the unknown 11, give NONE.
    struct Case
    {
        uint32_t code;
        AVSampleFormat packed;
    } cases[] = {{kSampleS8, AV_SAMPLE_FMT_U8},          {kSampleU8, AV_SAMPLE_FMT_U8},
                 {kSampleS16, AV_SAMPLE_FMT_S16},        {kSampleU16, AV_SAMPLE_FMT_S16},
                 {kSampleOpaque32A, AV_SAMPLE_FMT_S32},  {kSampleS32, AV_SAMPLE_FMT_S32},
                 {kSampleU32, AV_SAMPLE_FMT_S32},        {kSampleF32, AV_SAMPLE_FMT_FLT},
                 {kSampleF64, AV_SAMPLE_FMT_DBL},        {kSampleNone, AV_SAMPLE_FMT_NONE},
                 {kSampleOpaque32B, AV_SAMPLE_FMT_NONE}, {11, AV_SAMPLE_FMT_NONE}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(SampleFormatToAV(c.code, false), c.packed) << c.code;
        // Planar variant and sample size are compared only where a container exists. For
        // kSampleU16 the planar form is S16P and both size functions must say 2 bytes.
        if (c.packed != AV_SAMPLE_FMT_NONE)
        {
            EXPECT_EQ(SampleFormatToAV(c.code, true), av_get_planar_sample_fmt(c.packed));
            EXPECT_EQ(av_get_bytes_per_sample(c.packed), int(BytesPerSample(c.code)));
        }
    }
    // Each container reads back as its own code, never as a sign-flipped or 24-bit one.
    const struct
    {
        AVSampleFormat packed;
        uint32_t code;
    } back[] = {{AV_SAMPLE_FMT_U8, kSampleU8},    {AV_SAMPLE_FMT_S16, kSampleS16},
                {AV_SAMPLE_FMT_S32, kSampleS32},  {AV_SAMPLE_FMT_FLT, kSampleF32},
                {AV_SAMPLE_FMT_DBL, kSampleF64},  {AV_SAMPLE_FMT_S64, kSampleNone},
                {AV_SAMPLE_FMT_NONE, kSampleNone}};
    for (const auto& c : back)
    {
        EXPECT_EQ(SampleFormatFromAV(c.packed), c.code) << c.packed;
        if (c.packed != AV_SAMPLE_FMT_NONE)
        {
            // Planar and packed forms must give the same code, so the code alone does not say how
            // channels are stored.
            EXPECT_EQ(SampleFormatFromAV(av_get_planar_sample_fmt(c.packed)), c.code) << c.packed;
        }
    }
    // The mask has one bit per channel: six in 0x3F, two in 0x600 and two in 0x60000000 make 10. A
    // count of 9 has no default layout and gives 0.
    EXPECT_EQ(DefaultChannelLayout(10), 0x6000063Fu);
    EXPECT_EQ(DefaultChannelLayout(9), 0u);
}
