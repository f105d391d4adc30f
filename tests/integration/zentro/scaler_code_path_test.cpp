// The horizontal filter with gathers and the one without give the same pictures, so the code
// path the host prefers on some processors changes nothing anyone sees.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "host/zentro/frame_scaler.h"
#include "host/zentro/scaler_code_path.h"
#include "test_frames.h"

extern "C"
{
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace
{

using Zentro::AVFramePtr;
using Zentro::CFrameScaler;

struct Conversion
{
    int src_width, src_height;
    AVPixelFormat src_format;
    int dst_width, dst_height;
    AVPixelFormat dst_format;
};

// Restores the CPU flags in force when the test began.
class CpuFlagsKeeper
{
public:
    CpuFlagsKeeper() : flags_(av_get_cpu_flags()) {}
    ~CpuFlagsKeeper() { av_force_cpu_flags(flags_); }
    int Flags() const { return flags_; }

private:
    int flags_;
};

// Every byte of every row (without padding) of each plane.
std::string PictureBytes(const AVFrame* frame)
{
    std::string bytes;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    for (int p = 0; p < av_pix_fmt_count_planes(AVPixelFormat(frame->format)); ++p)
    {
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int rows =
            chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
        const int width = av_image_get_linesize(AVPixelFormat(frame->format), frame->width, p);
        for (int y = 0; y < rows; ++y)
            bytes.append(reinterpret_cast<const char*>(frame->data[p] + y * frame->linesize[p]),
                         static_cast<size_t>(width));
    }
    return bytes;
}

// The picture a new scaler gives with these CPU flags in force.
std::string Scaled(int cpu_flags, const AVFrame* src, const Conversion& c)
{
    av_force_cpu_flags(cpu_flags);
    AVFramePtr dst = ZentroTest::MakePicture(c.dst_format, c.dst_width, c.dst_height,
                                             [](int, int, int) { return uint8_t{0}; });
    CFrameScaler scaler;
    scaler.Scale(src, dst.get());
    return PictureBytes(dst.get());
}

TEST(ScalerCodePathTest, FiltersWithAndWithoutGathersGiveTheSamePicture)
{
    // The first call settles the preference for the process; the flags are forced below.
    Zentro::PreferGatherFreeScaling();
    const CpuFlagsKeeper keeper;
    const int with_gathers = keeper.Flags() & ~AV_CPU_FLAG_SLOW_GATHER;
    if (!(with_gathers & AV_CPU_FLAG_AVX2))
        GTEST_SKIP() << "no AVX2: swscale has one horizontal filter here";
    const int without_gathers = with_gathers | AV_CPU_FLAG_SLOW_GATHER;

    const Conversion conversions[] = {
        {1280, 720, AV_PIX_FMT_YUV420P, 640, 360, AV_PIX_FMT_YUV420P},   // 2:1, 8 taps
        {1920, 1080, AV_PIX_FMT_YUV420P, 640, 360, AV_PIX_FMT_YUV420P},  // 3:1, 12 taps
        {1920, 1080, AV_PIX_FMT_YUV420P, 1280, 720, AV_PIX_FMT_YUV420P}, // 4-tap multiples
        {720, 480, AV_PIX_FMT_YUV420P, 1280, 720, AV_PIX_FMT_YUV420P},   // up, 4 taps
        {641, 361, AV_PIX_FMT_YUV420P, 320, 181, AV_PIX_FMT_YUV420P},    // odd sizes
        {1280, 720, AV_PIX_FMT_YUV422P, 640, 360, AV_PIX_FMT_YUV420P},
        {1280, 720, AV_PIX_FMT_YUV420P, 640, 360, AV_PIX_FMT_RGB24},
        {1280, 720, AV_PIX_FMT_RGB24, 640, 360, AV_PIX_FMT_YUV420P},
    };
    for (const Conversion& c : conversions)
    {
        SCOPED_TRACE(std::to_string(c.src_width) + "x" + std::to_string(c.src_height) + " " +
                     av_get_pix_fmt_name(c.src_format) + " to " + std::to_string(c.dst_width) +
                     "x" + std::to_string(c.dst_height) + " " + av_get_pix_fmt_name(c.dst_format));
        // Bytes no filter tap sees alike: any difference between the filters shows.
        const AVFramePtr src = ZentroTest::MakePicture(
            c.src_format, c.src_width, c.src_height,
            [](int plane, int x, int y)
            { return static_cast<uint8_t>((x * 7919u + y * 104729u + plane * 31u) >> 3 ^ x * y); });
        const std::string gathered = Scaled(with_gathers, src.get(), c);
        EXPECT_EQ(gathered, Scaled(without_gathers, src.get(), c));
        EXPECT_FALSE(gathered.empty());
    }
}

} // namespace
