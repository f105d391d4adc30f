/*
 * Works out, for each plane of a frame, the subsampling, the bytes per sample position and the
 * byte pattern of one black position. DescribePlanes first has Supported turn away layouts that
 * cannot be handled as whole bytes, then walks the components of each plane and writes their
 * BlackValue into the pattern. Code that crops or pads can then move and fill pixels without
 * knowing the format.
 */
#include "host/zentro/plane_layout.h"

#include <cstring>

#include "host/zentro/frame_scaler.h"
#include "host/zentro/host_error.h"
#include "host/zentro/pixel_format_map.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Zentro
{
namespace
{

bool Supported(const AVPixFmtDescriptor* desc)
{
    const uint64_t refused = AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE |
                             AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT;
    if (desc->flags & refused)
        return false;
    // Packed 4:2:2 (YUYV, UYVY) mixes luma and chroma positions inside one plane.
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    if (!rgb && desc->nb_components >= 3 && desc->comp[1].plane == desc->comp[0].plane &&
        desc->log2_chroma_w > 0)
        return false;
    for (int c = 0; c < desc->nb_components; ++c)
    {
        // A shifted component has to fit the two bytes written for it. P010 just does: depth 10
        // plus shift 6 is 16.
        if (desc->comp[c].depth > 16 || desc->comp[c].shift + desc->comp[c].depth > 16)
            return false;
    }
    return true;
}

uint32_t BlackValue(const AVPixFmtDescriptor* desc, int component, bool full_range)
{
    const int depth = desc->comp[component].depth;
    const bool alpha =
        (desc->flags & AV_PIX_FMT_FLAG_ALPHA) && component == desc->nb_components - 1;
    if (alpha)
        return (1u << depth) - 1;
    if (desc->flags & AV_PIX_FMT_FLAG_RGB)
        return 0;
    // Limited-range black scales with the depth: 16 at 8 bits, 16 << 2 = 64 at 10 bits. Neutral
    // chroma below is half the range, 128 or 512.
    if (component == 0)
        return full_range ? 0 : 16u << (depth - 8);
    return 1u << (depth - 1);
}

} // namespace

int DescribePlanes(const AVFrame* frame, PlaneLayout layouts[4])
{
    const auto format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || !Supported(desc))
        RaiseHostError(kErrHostUnsupported, "pixel format %s cannot be cropped or padded",
                       PixelFormatName(format));
    // Grey pictures count as full range unless marked otherwise (as swscale treats them).
    const bool grey = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components <= 2;
    const bool full_range = grey ? frame->color_range != AVCOL_RANGE_MPEG : IsFullRange(frame);

    int steps[4] = {};
    // The step counts the bytes of all components sharing a plane: NV12 gives 1 for luma and 2 for
    // its interleaved chroma.
    av_image_fill_max_pixsteps(steps, nullptr, desc);
    const int planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planes; ++p)
    {
        PlaneLayout& layout = layouts[p];
        layout = PlaneLayout();
        std::memset(layout.black, 0, sizeof(layout.black));
        layout.step = steps[p];
        // The pattern has room for 8 bytes, which is four 16-bit components as in RGBA64.
        if (layout.step <= 0 || layout.step > int(sizeof(layout.black)))
            RaiseHostError(kErrHostUnsupported, "pixel format %s cannot be cropped or padded",
                           PixelFormatName(format));
        for (int c = 0; c < desc->nb_components; ++c)
        {
            const AVComponentDescriptor& comp = desc->comp[c];
            if (comp.plane != p)
                continue;
            // In grey with alpha, component 1 is the alpha and also lands here; that format has no
            // subsampling, so its shifts stay 0.
            const bool chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (c == 1 || c == 2);
            if (chroma)
            {
                layout.h_shift = desc->log2_chroma_w;
                layout.v_shift = desc->log2_chroma_h;
            }
            layout.word = comp.depth > 8 ? 2 : 1;
            // Limited-range P010 luma: 64 << 6 = 0x1000, stored low byte first as 00 10.
            const uint32_t value = BlackValue(desc, c, full_range) << comp.shift;
            layout.black[comp.offset] = uint8_t(value);
            if (layout.word == 2)
                layout.black[comp.offset + 1] = uint8_t(value >> 8);
        }
    }
    return planes;
}

} // namespace Zentro
