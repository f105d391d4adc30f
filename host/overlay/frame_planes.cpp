/*
 * Turns a frame's pixel format into a pointer, pitch and step per component, using FFmpeg's format
 * descriptor. Map must succeed before anything else is used; LimitTo may then shrink the sizes
 * without moving the pointers.
 */
#include "host/overlay/frame_planes.h"

#include <algorithm>

extern "C"
{
#include <libavutil/pixdesc.h>
}

#include "host/zentro/pixel_format_map.h"

namespace Tevlin
{

bool CFramePlanes::Map(Zentro::IRawVideoFrame* frame)
{
    // Stays 0 until every component is mapped, so a failed Map leaves no components to walk,
    // though sizes and flags may already have changed.
    count_ = 0;
    if (!frame)
        return false;
    const AVPixelFormat format = Zentro::PixelFormatToAV(frame->GetPixelFormat());
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Palette indices, samples not aligned to bytes, hardware surfaces and floats cannot be
    // blended as plain bytes.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                 AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT)))
        return false;
    uint32_t w = 0, h = 0;
    frame->GetSize(&w, &h);
    av_format_ = format;
    width_ = int32_t(w);
    height_ = int32_t(h);
    shift_x_ = desc->log2_chroma_w;
    shift_y_ = desc->log2_chroma_h;
    rgb_ = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    alpha_ = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    full_range_ = rgb_ || desc->nb_components < 3 || format == AV_PIX_FMT_YUVJ420P ||
                  format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
                  format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
    for (int i = 0; i < desc->nb_components; ++i)
    {
        const AVComponentDescriptor& c = desc->comp[i];
        // Each sample must fill one whole byte, which rules out 10-bit and 5-6-5 layouts.
        if (c.depth != 8 || c.shift != 0)
            return false;
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        uint8_t* data = frame->GetPlaneInfo(uint32_t(c.plane), &row_bytes, &pitch, &rows);
        if (!data)
            return false;
        const bool chroma = !rgb_ && (i == 1 || i == 2);
        // Components may share a plane: in NV12, U and V both sit in plane 1 with step 2, at
        // offsets 0 and 1.
        comp_[i].data = data + c.offset;
        comp_[i].pitch = int32_t(pitch);
        comp_[i].step = c.step;
        // Negating around the shift rounds up, so an odd width keeps its last chroma column: 1919
        // with shift 1 gives 960, not 959.
        comp_[i].width = chroma ? -((-width_) >> shift_x_) : width_;
        comp_[i].height = chroma ? -((-height_) >> shift_y_) : height_;
    }
    count_ = desc->nb_components;
    return true;
}

void CFramePlanes::LimitTo(int32_t w, int32_t h)
{
    // One oversized dimension does not block the other: 1280 x 2000 on a 1920 x 1080 frame narrows
    // it to 1280 x 1080.
    if (w <= 0 || h <= 0 || (w >= width_ && h >= height_))
        return;
    width_ = std::min(width_, w);
    height_ = std::min(height_, h);
    for (int i = 0; i < count_; ++i)
    {
        const bool chroma = !rgb_ && (i == 1 || i == 2);
        comp_[i].width = chroma ? -((-width_) >> shift_x_) : width_;
        comp_[i].height = chroma ? -((-height_) >> shift_y_) : height_;
    }
}

} // namespace Tevlin
