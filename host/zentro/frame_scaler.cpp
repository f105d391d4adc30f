#include "host/zentro/frame_scaler.h"

#include <algorithm>

#include "host/zentro/host_error.h"
#include "host/zentro/pixel_format_map.h"
#include "host/zentro/scaler_code_path.h"
#include "host/zentro/usable_cores.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/opt.h>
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

// The YUV format of the same layout as a YUVJ one (the format itself for others).
AVPixelFormat WithoutJpegRange(AVPixelFormat format)
{
    switch (format)
    {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

bool IsYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
}

// Slice threads pay off from about a 720p picture on either side; at most this many.
constexpr int kMaxScaleThreads = 8;
constexpr int64_t kThreadedPixels = 1280 * 720;

} // namespace

bool CFrameScaler::Geometry::operator==(const Geometry& other) const
{
    return src_width == other.src_width && src_height == other.src_height &&
           src_format == other.src_format && dst_width == other.dst_width &&
           dst_height == other.dst_height && dst_format == other.dst_format && flags == other.flags;
}

SwsContext* MakeSwsContext(int src_width, int src_height, AVPixelFormat src_format, int dst_width,
                           int dst_height, AVPixelFormat dst_format, int flags, int threads)
{
    PreferGatherFreeScaling();
    SwsContextPtr context(sws_alloc_context());
    if (!context)
        return nullptr;
    SwsContext* c = context.get();
    // A YUVJ format is given as its YUV twin with the full range set, which is what swscale
    // makes of it itself, only without its "deprecated pixel format used" warning.
    const bool set = av_opt_set_int(c, "srcw", src_width, 0) >= 0 &&
                     av_opt_set_int(c, "srch", src_height, 0) >= 0 &&
                     av_opt_set_int(c, "src_format", WithoutJpegRange(src_format), 0) >= 0 &&
                     av_opt_set_int(c, "src_range", IsJpegFormat(src_format) ? 1 : 0, 0) >= 0 &&
                     av_opt_set_int(c, "dstw", dst_width, 0) >= 0 &&
                     av_opt_set_int(c, "dsth", dst_height, 0) >= 0 &&
                     av_opt_set_int(c, "dst_format", WithoutJpegRange(dst_format), 0) >= 0 &&
                     av_opt_set_int(c, "dst_range", IsJpegFormat(dst_format) ? 1 : 0, 0) >= 0 &&
                     av_opt_set_int(c, "sws_flags", flags, 0) >= 0 &&
                     av_opt_set_int(c, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(c, nullptr, nullptr) < 0)
        return nullptr;
    return context.release();
}

SwsContext* CFrameScaler::MakeContext(const Geometry& g) const
{
    const int64_t pixels =
        std::max(int64_t{g.src_width} * g.src_height, int64_t{g.dst_width} * g.dst_height);
    const int cores = UsableCores();
    const int threads = threads_ == Threads::kSlices && pixels >= kThreadedPixels
                            ? std::clamp(cores, 1, kMaxScaleThreads)
                            : 1;
    return MakeSwsContext(g.src_width, g.src_height, AVPixelFormat(g.src_format), g.dst_width,
                          g.dst_height, AVPixelFormat(g.dst_format), g.flags, threads);
}

SwsContext* CFrameScaler::ContextFor(const Geometry& wanted)
{
    size_t i = 0;
    while (i < kept_count_ && !(kept_[i].geometry == wanted))
        ++i;
    if (i == kept_count_)
    {
        // Not kept: the least recently used one makes room.
        if (kept_count_ < kKeptContexts)
            ++kept_count_;
        i = kept_count_ - 1;
        kept_[i].context.reset(MakeContext(wanted));
        kept_[i].geometry = wanted;
    }
    std::rotate(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(i),
                kept_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return kept_[0].context.get();
}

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
    const Geometry wanted{src->width,  src->height, src_format, dst->width,
                          dst->height, dst_format,  flags};
    SwsContext* context = ContextFor(wanted);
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
    // The frame interface is the one that runs swscale's threads.
    FFCheck(sws_scale_frame(context, dst, src), "sws_scale_frame");
}

} // namespace Zentro
