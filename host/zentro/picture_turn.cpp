// Turning pictures by quarter turns.
#include "host/zentro/picture_turn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "host/zentro/frame_scaler.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

// Pictures are turned in tiles of this many elements across and down, which keeps both the rows
// read and the rows written in the cache.
constexpr int kTile = 32;

struct PlaneShape
{
    int width = 0;   // in elements
    int height = 0;  // rows
    int element = 0; // bytes
};

// The shape of every plane of a picture of that format and size; false when an element of a
// plane is not a whole number of bytes or its components differ in size, or when turning by
// an odd number of quarter turns would not keep the chroma's subsampling.
bool PlaneShapes(AVPixelFormat format, int width, int height, bool odd, PlaneShape shapes[4],
                 int* planes)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc ||
        (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)))
        return false;
    const bool subsampled = desc->log2_chroma_w != 0 || desc->log2_chroma_h != 0;
    if (odd && desc->log2_chroma_w != desc->log2_chroma_h)
        return false;
    // Packed YUV with subsampled chroma (YUYV and its kin) keeps pairs of pixels together.
    if (subsampled && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    *planes = 0;
    for (int p = 0; p < 4; ++p)
        shapes[p] = PlaneShape{};
    for (int c = 0; c < desc->nb_components; ++c)
    {
        const AVComponentDescriptor& comp = desc->comp[c];
        PlaneShape& shape = shapes[comp.plane];
        if (shape.element != 0 && shape.element != comp.step)
            return false;
        shape.element = comp.step;
        const bool chroma = (c == 1 || c == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        shape.width = chroma ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width;
        shape.height = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        *planes = std::max(*planes, comp.plane + 1);
    }
    for (int p = 0; p < *planes; ++p)
        if (shapes[p].element <= 0)
            return false;
    return true;
}

// The nearest format whose planes turn with the picture.
AVPixelFormat TurnableFormat(AVPixelFormat format)
{
    static const AVPixelFormat kTurnable[] = {
        AV_PIX_FMT_YUV420P,     AV_PIX_FMT_YUV444P,     AV_PIX_FMT_YUVJ420P,
        AV_PIX_FMT_YUVJ444P,    AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV444P10LE,
        AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV444P16LE,
        AV_PIX_FMT_YUVA420P,    AV_PIX_FMT_YUVA444P,    AV_PIX_FMT_GRAY8,
        AV_PIX_FMT_GRAY16LE,    AV_PIX_FMT_RGB24,       AV_PIX_FMT_BGR24,
        AV_PIX_FMT_RGBA,        AV_PIX_FMT_BGRA,        AV_PIX_FMT_RGB48LE,
        AV_PIX_FMT_NONE};
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0;
    return avcodec_find_best_pix_fmt_of_list(kTurnable, format, alpha, nullptr);
}

template <int kBytes> void CopyElement(uint8_t* to, const uint8_t* from)
{
    std::memcpy(to, from, kBytes);
}

// Writes every element of dst (dst_w x dst_h elements) from the element of src that a turn
// puts there.
template <int kBytes>
void TurnPlane(const uint8_t* src, int src_pitch, int src_w, int src_h, uint8_t* dst, int dst_pitch,
               int dst_w, int dst_h, int turns, int element)
{
    for (int ty = 0; ty < dst_h; ty += kTile)
        for (int tx = 0; tx < dst_w; tx += kTile)
            for (int y = ty; y < std::min(dst_h, ty + kTile); ++y)
            {
                uint8_t* row = dst + static_cast<ptrdiff_t>(y) * dst_pitch;
                for (int x = tx; x < std::min(dst_w, tx + kTile); ++x)
                {
                    // Clockwise: the source pixel (sx, sy) shows at (src_h - 1 - sy, sx).
                    int sx = x, sy = y;
                    if (turns == 1)
                        sx = y, sy = src_h - 1 - x;
                    else if (turns == 2)
                        sx = src_w - 1 - x, sy = src_h - 1 - y;
                    else
                        sx = src_w - 1 - y, sy = x;
                    const uint8_t* from = src + static_cast<ptrdiff_t>(sy) * src_pitch +
                                          static_cast<ptrdiff_t>(sx) * element;
                    uint8_t* to = row + static_cast<ptrdiff_t>(x) * element;
                    if (kBytes > 0)
                        CopyElement<kBytes>(to, from);
                    else
                        std::memcpy(to, from, static_cast<size_t>(element));
                }
            }
}

} // namespace

int DisplayQuarterTurns(const int32_t* display_matrix)
{
    if (!display_matrix)
        return 0;
    const double angle = av_display_rotation_get(display_matrix);
    if (std::isnan(angle))
        return 0;
    // The matrix turns counter-clockwise by its angle.
    double turn = -angle;
    turn -= 360.0 * std::floor(turn / 360.0 + 0.9 / 360.0);
    for (int quarter = 1; quarter < 4; ++quarter)
        if (std::fabs(turn - 90.0 * quarter) < 1.0)
            return quarter;
    return 0;
}

AVFramePtr TurnPicture(const AVFrame* src, int quarter_turns)
{
    const int turns = ((quarter_turns % 4) + 4) % 4;
    const bool odd = turns % 2 != 0;
    AVFramePtr converted;
    const AVFrame* from = src;
    PlaneShape shapes[4];
    int planes = 0;
    const AVPixelFormat format = static_cast<AVPixelFormat>(src->format);
    if (!PlaneShapes(format, src->width, src->height, odd, shapes, &planes))
    {
        const AVPixelFormat turnable = TurnableFormat(format);
        if (turnable == AV_PIX_FMT_NONE ||
            !PlaneShapes(turnable, src->width, src->height, odd, shapes, &planes))
            RaiseHostError(kErrHostUnsupported, "pictures of format %s cannot be turned",
                           av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?");
        converted = NewAVFrame();
        converted->format = turnable;
        converted->width = src->width;
        converted->height = src->height;
        FFCheck(av_frame_get_buffer(converted.get(), 0), "av_frame_get_buffer");
        CFrameScaler scaler(CFrameScaler::Threads::kOne);
        scaler.Scale(src, converted.get());
        FFCheck(av_frame_copy_props(converted.get(), src), "av_frame_copy_props");
        from = converted.get();
    }
    AVFramePtr turned = NewAVFrame();
    turned->format = from->format;
    turned->width = odd ? from->height : from->width;
    turned->height = odd ? from->width : from->height;
    FFCheck(av_frame_get_buffer(turned.get(), 0), "av_frame_get_buffer");
    FFCheck(av_frame_copy_props(turned.get(), from), "av_frame_copy_props");
    if (odd && from->sample_aspect_ratio.num > 0 && from->sample_aspect_ratio.den > 0)
        turned->sample_aspect_ratio =
            AVRational{from->sample_aspect_ratio.den, from->sample_aspect_ratio.num};
    for (int p = 0; p < planes; ++p)
    {
        const PlaneShape& s = shapes[p];
        const int dst_w = odd ? s.height : s.width;
        const int dst_h = odd ? s.width : s.height;
        const auto turn = s.element == 1   ? &TurnPlane<1>
                          : s.element == 2 ? &TurnPlane<2>
                          : s.element == 4 ? &TurnPlane<4>
                                           : &TurnPlane<0>;
        turn(from->data[p], from->linesize[p], s.width, s.height, turned->data[p],
             turned->linesize[p], dst_w, dst_h, turns, s.element);
    }
    return turned;
}

} // namespace Zentro
