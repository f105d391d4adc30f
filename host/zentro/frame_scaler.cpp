#include "host/zentro/frame_scaler.h"

#include "host/zentro/host_error.h"
#include "host/zentro/pixel_format_map.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/pixdesc.h>
}

namespace Zentro
{
namespace
{

bool IsJpegFormat(AVPixelFormat format)
{
    switch (format)
    {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

bool IsYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
}

} // namespace

bool IsFullRange(const AVFrame* frame)
{
    return IsJpegFormat(AVPixelFormat(frame->format)) || frame->color_range == AVCOL_RANGE_JPEG;
}

AVColorRange ScaledRange(AVPixelFormat format)
{
    return IsYuv(format) && !IsJpegFormat(format) ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
}

void CFrameScaler::Scale(const AVFrame* src, AVFrame* dst)
{
    const auto src_format = AVPixelFormat(src->format);
    const auto dst_format = AVPixelFormat(dst->format);
    // A conversion that keeps the size must keep flat colours exact: the frame fingerprints of
    // frame-accurate trims are read from such pictures, so it rounds accurately. A resized
    // picture is resampled anyway; there the accurate vertical filter would take about a seventh
    // of a whole playback's time for a difference of one code value, so it is left out.
    const bool resized = src->width != dst->width || src->height != dst->height;
    const int flags =
        SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | (resized ? 0 : SWS_ACCURATE_RND);
    SwsContext* context =
        sws_getCachedContext(context_.release(), src->width, src->height, src_format, dst->width,
                             dst->height, dst_format, flags, nullptr, nullptr, nullptr);
    context_.reset(context);
    if (!context)
        RaiseHostError(kErrHostUnsupported, "cannot convert %s %dx%d to %s %dx%d",
                       PixelFormatName(src_format), src->width, src->height,
                       PixelFormatName(dst_format), dst->width, dst->height);

    // YUVJ formats carry their range themselves; for the others the frame's marks decide.
    if (IsYuv(src_format) && !IsJpegFormat(src_format))
    {
        const int matrix = src->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        const int src_range = src->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const int dst_range = ScaledRange(dst_format) == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(context, sws_getCoefficients(matrix), src_range,
                                 sws_getCoefficients(matrix), dst_range, 0, 1 << 16, 1 << 16);
    }
    FFCheck(sws_scale(context, src->data, src->linesize, 0, src->height, dst->data, dst->linesize),
            "sws_scale");
}

} // namespace Zentro
