#include "host/zentro/pixel_format_map.h"

#include <iterator>

#include "zentro/pixel_formats.h"

extern "C"
{
#include <libavutil/pixdesc.h>
}

namespace Zentro
{
namespace
{

// One row pairs a code with its FFmpeg format. Each code and each format occurs in a single row,
// so the order of the rows does not affect either lookup.
struct CodeEntry
{
    int32_t code;
    AVPixelFormat format;
};

// Every code of pixel_formats.h; multi-byte formats are the little-endian variants.
const CodeEntry kCodes[] = {
    {kPixYUV420P, AV_PIX_FMT_YUV420P},
    {kPixYUYV422, AV_PIX_FMT_YUYV422},
    {kPixRGB24, AV_PIX_FMT_RGB24},
    {kPixBGR24, AV_PIX_FMT_BGR24},
    {kPixYUV422P, AV_PIX_FMT_YUV422P},
    {kPixYUV444P, AV_PIX_FMT_YUV444P},
    {kPixNV12, AV_PIX_FMT_NV12},
    {kPixGRAY8, AV_PIX_FMT_GRAY8},
    {kPixUYVY422, AV_PIX_FMT_UYVY422},
    {kPixYUV420P10, AV_PIX_FMT_YUV420P10LE},
    {kPixYUV422P10, AV_PIX_FMT_YUV422P10LE},
    {kPixYUV444P10, AV_PIX_FMT_YUV444P10LE},
    {kPixNV21, AV_PIX_FMT_NV21},
    {kPixYUVA420P, AV_PIX_FMT_YUVA420P},
    {kPixRGB48, AV_PIX_FMT_RGB48LE},
    {kPixARGB, AV_PIX_FMT_ARGB},
    {kPixABGR, AV_PIX_FMT_ABGR},
    {kPixBGR0, AV_PIX_FMT_BGR0},
    {kPixRGB0, AV_PIX_FMT_RGB0},
    {kPixYUV440P, AV_PIX_FMT_YUV440P},
    {kPixYUV411P, AV_PIX_FMT_YUV411P},
    {kPixBGRA, AV_PIX_FMT_BGRA},
    {kPixRGBA, AV_PIX_FMT_RGBA},
    {kPixYUVJ420P, AV_PIX_FMT_YUVJ420P},
};

// RGBA when red comes before blue in memory, BGRA otherwise.
AVPixelFormat FourByteRGB(const AVPixFmtDescriptor* desc)
{
    // Component 0 is red and component 2 is blue for RGB formats. RGB24 has red at offset 0 and
    // blue at 2, giving RGBA; BGR24 is the reverse, giving BGRA. Planar GBRP is decided by plane
    // number: red in plane 2, blue in plane 1, so BGRA.
    const bool red_first =
        desc->comp[0].plane < desc->comp[2].plane ||
        (desc->comp[0].plane == desc->comp[2].plane && desc->comp[0].offset < desc->comp[2].offset);
    return red_first ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
}

} // namespace

AVPixelFormat PixelFormatToAV(int32_t code)
{
    for (const CodeEntry& e : kCodes)
    {
        if (e.code == code)
            return e.format;
    }
    return AV_PIX_FMT_NONE;
}

int32_t PixelFormatFromAV(AVPixelFormat format)
{
    // Tested before the search because the table has no row for it and the fallback would report
    // kPixOther.
    if (format == AV_PIX_FMT_NONE)
        return kPixNone;
    for (const CodeEntry& e : kCodes)
    {
        if (e.format == format)
            return e.code;
    }
    return kPixOther;
}

AVPixelFormat PassThroughFormatFor(AVPixelFormat format, bool full_range)
{
    const int32_t code = PixelFormatFromAV(format);
    if (IsPassThroughPixelFormat(code))
        return format;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc)
        return AV_PIX_FMT_NONE;
    const bool rgb = (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
    // Alpha is tested before grey and chroma layout, whose branches return formats without
    // transparency: YUVA444P becomes BGRA here instead of losing its alpha as YUV444P.
    if (desc->flags & AV_PIX_FMT_FLAG_ALPHA)
        return rgb ? FourByteRGB(desc) : AV_PIX_FMT_BGRA;
    if (rgb)
        return (desc->flags & AV_PIX_FMT_FLAG_PAL) ? AV_PIX_FMT_BGRA : FourByteRGB(desc);
    if (desc->nb_components == 1)
        return AV_PIX_FMT_GRAY8;
    // Semi-planar 8-bit 4:2:0 (NV21) only needs its chroma bytes swapped to become NV12.
    const bool semi_planar = desc->nb_components == 3 && desc->comp[1].plane == desc->comp[2].plane;
    // The depth test keeps 10-bit P010 out of this branch; it goes on to the planar 4:2:0 choice
    // below.
    if (semi_planar && desc->comp[0].depth == 8 && desc->log2_chroma_w == 1 &&
        desc->log2_chroma_h == 1)
        return AV_PIX_FMT_NV12;
    if (desc->log2_chroma_w == 1 && desc->log2_chroma_h == 1)
        return full_range ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (desc->log2_chroma_w == 1 && desc->log2_chroma_h == 0)
        return AV_PIX_FMT_YUV422P;
    // 4:4:4, 4:4:0, 4:1:1, 4:1:0: no chroma is thrown away.
    return AV_PIX_FMT_YUV444P;
}

const char* PixelFormatName(AVPixelFormat format)
{
    const char* name = av_get_pix_fmt_name(format);
    // Callers pass the result to a %s conversion, so a null must not get out.
    return name ? name : "none";
}

} // namespace Zentro
