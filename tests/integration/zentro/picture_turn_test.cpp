// Turning pictures as their display matrix asks: every element lands where a clockwise quarter
// turn puts it, in every plane, for planar, semi-planar and packed formats; a format whose
// chroma would not turn with the picture is converted first.
#include <gtest/gtest.h>

extern "C"
{
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "host/zentro/picture_turn.h"

using namespace Zentro;

namespace
{

// A value per element that tells its plane, column and row apart.
uint8_t Mark(int plane, int x, int y, int byte)
{
    return static_cast<uint8_t>(plane * 64 + x * 5 + y * 11 + byte * 3);
}

AVFramePtr MarkedPicture(AVPixelFormat format, int width, int height)
{
    AVFramePtr f = NewAVFrame();
    f->format = format;
    f->width = width;
    f->height = height;
    f->sample_aspect_ratio = AVRational{4, 3};
    f->pts = 1234;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 4 && f->data[p]; ++p)
    {
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int h = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < f->linesize[p]; ++b)
                f->data[p][y * f->linesize[p] + b] = Mark(p, b, y, 0);
    }
    return f;
}

struct Case
{
    AVPixelFormat format;
    int element[4]; // bytes per element of each plane (0: no plane)
    int log2_chroma;
};

TEST(PictureTurn, EveryElementLandsWhereTheTurnPutsIt)
{
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, {1, 1, 1, 0}, 1}, {AV_PIX_FMT_YUV420P10LE, {2, 2, 2, 0}, 1},
        {AV_PIX_FMT_NV12, {1, 2, 0, 0}, 1},    {AV_PIX_FMT_RGB24, {3, 0, 0, 0}, 0},
        {AV_PIX_FMT_BGRA, {4, 0, 0, 0}, 0},    {AV_PIX_FMT_YUVA444P, {1, 1, 1, 1}, 0},
        {AV_PIX_FMT_GRAY8, {1, 0, 0, 0}, 0},
    };
    const int width = 10, height = 6;
    for (const Case& c : cases)
        for (int turns = 1; turns <= 3; ++turns)
        {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + ", " + std::to_string(turns) +
                         " quarter turns");
            AVFramePtr src = MarkedPicture(c.format, width, height);
            ASSERT_TRUE(src);
            AVFramePtr dst = TurnPicture(src.get(), turns);
            ASSERT_TRUE(dst);
            const bool odd = turns % 2 != 0;
            ASSERT_EQ(dst->format, c.format);
            EXPECT_EQ(dst->width, odd ? height : width);
            EXPECT_EQ(dst->height, odd ? width : height);
            EXPECT_EQ(dst->pts, 1234);
            EXPECT_EQ(dst->sample_aspect_ratio.num, odd ? 3 : 4);
            EXPECT_EQ(dst->sample_aspect_ratio.den, odd ? 4 : 3);
            for (int p = 0; p < 4; ++p)
            {
                const int e = c.element[p];
                if (e == 0)
                    continue;
                const bool sub = p == 1 || p == 2;
                const int sw = sub ? AV_CEIL_RSHIFT(width, c.log2_chroma) : width;
                const int sh = sub ? AV_CEIL_RSHIFT(height, c.log2_chroma) : height;
                for (int sy = 0; sy < sh; ++sy)
                    for (int sx = 0; sx < sw; ++sx)
                    {
                        // Clockwise: (sx, sy) shows at (sh - 1 - sy, sx).
                        int dx = sh - 1 - sy, dy = sx;
                        if (turns == 2)
                            dx = sw - 1 - sx, dy = sh - 1 - sy;
                        else if (turns == 3)
                            dx = sy, dy = sw - 1 - sx;
                        for (int b = 0; b < e; ++b)
                            ASSERT_EQ(dst->data[p][dy * dst->linesize[p] + dx * e + b],
                                      src->data[p][sy * src->linesize[p] + sx * e + b])
                                << "plane " << p << " element " << sx << "," << sy;
                    }
            }
        }
}

// 4:2:2 chroma would lie across after a quarter turn: the picture comes as 4:4:4 of its depth;
// turned upside down it keeps its format.
TEST(PictureTurn, ChromaThatWouldNotTurnIsConvertedFirst)
{
    for (const AVPixelFormat format :
         {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUYV422})
    {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        AVFramePtr src = MarkedPicture(format, 16, 8);
        ASSERT_TRUE(src);
        AVFramePtr quarter = TurnPicture(src.get(), 1);
        const AVPixFmtDescriptor* desc =
            av_pix_fmt_desc_get(static_cast<AVPixelFormat>(quarter->format));
        ASSERT_TRUE(desc);
        EXPECT_EQ(desc->log2_chroma_w, desc->log2_chroma_h) << desc->name;
        EXPECT_EQ(desc->comp[0].depth, av_pix_fmt_desc_get(format)->comp[0].depth);
        EXPECT_EQ(quarter->width, 8);
        EXPECT_EQ(quarter->height, 16);
        if (format != AV_PIX_FMT_YUYV422)
        {
            AVFramePtr half = TurnPicture(src.get(), 2);
            EXPECT_EQ(half->format, format);
        }
    }
}

TEST(PictureTurn, QuarterTurnsOfADisplayMatrix)
{
    const struct
    {
        double angle; // as av_display_rotation_get gives it (-90: a phone held upright)
        int turns;
    } cases[] = {{0.0, 0},    {-90.0, 1}, {90.0, 3},  {180.0, 2},
                 {-180.0, 2}, {270.0, 1}, {-89.5, 1}, {45.0, 0}};
    for (const auto& c : cases)
    {
        int32_t matrix[9];
        av_display_rotation_set(matrix, -c.angle); // it takes the angle clockwise
        EXPECT_EQ(DisplayQuarterTurns(matrix), c.turns) << c.angle;
    }
    EXPECT_EQ(DisplayQuarterTurns(nullptr), 0);
    const int32_t degenerate[9] = {0};
    EXPECT_EQ(DisplayQuarterTurns(degenerate), 0);
}

} // namespace
