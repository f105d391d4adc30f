/*
 * Brings a picture from the render's working format to the one the encoder takes. The constructor
 * makes the whole decision once: it picks the working format from the target, and builds a swscale
 * context only when the layout or the range has to change. Convert then looks at nothing but that
 * context, and either relabels the frame it was given or scales it into a new one. Frames must
 * therefore arrive in WorkingFormat() and at the size given to the constructor.
 */
#include "tools/crix/encoder_picture.h"

#include "host/zentro/frame_scaler.h"
#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Crix
{

namespace
{

bool IsRgbOrPalette(AVPixelFormat format)
{
    // The lookup gives null for a format FFmpeg does not know, AV_PIX_FMT_NONE for one; that
    // counts as not RGB, so the working format becomes yuv420p.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

// The same layout and range as the YUVJ twin of format, so MakeSwsContext converts to full
// range.
AVPixelFormat FullRangeTwin(AVPixelFormat format)
{
    switch (format)
    {
    case AV_PIX_FMT_YUV420P:
        return AV_PIX_FMT_YUVJ420P;
    case AV_PIX_FMT_YUV422P:
        return AV_PIX_FMT_YUVJ422P;
    case AV_PIX_FMT_YUV444P:
        return AV_PIX_FMT_YUVJ444P;
    case AV_PIX_FMT_YUV440P:
        return AV_PIX_FMT_YUVJ440P;
    case AV_PIX_FMT_YUV411P:
        return AV_PIX_FMT_YUVJ411P;
    default:
        // Coming back unchanged is how the constructor learns that a format has no twin.
        return format;
    }
}

} // namespace

EncoderPicture::EncoderPicture(int width, int height, AVPixelFormat target, AVColorRange range)
    : width_(width), height_(height), target_(target), range_(range),
      working_(IsRgbOrPalette(target) ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P)
{
    // Range matters only on the YUV path. A yuv420p target in full range equals the working format
    // but still needs a context, to stretch the samples; an rgb24 target returns below without
    // one, whatever its range.
    const bool full = range == AVCOL_RANGE_JPEG && working_ == AV_PIX_FMT_YUV420P;
    if (target == working_ && !full)
        return;
    const AVPixelFormat made = full ? FullRangeTwin(target) : target;
    // yuv420p10le, for example, has no twin, so full range in it is refused here instead of being
    // converted without the full-range request.
    if (full && made == target)
        throw CommandError(Zentro::kErrHostUnsupported,
                           std::string("cannot make full-range ") + av_get_pix_fmt_name(target));
    sws_.reset(Zentro::MakeSwsContext(width, height, working_, width, height, made,
                                      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT));
    if (!sws_)
        throw CommandError(Zentro::kErrHostUnsupported, std::string("cannot convert pictures to ") +
                                                            av_get_pix_fmt_name(target) +
                                                            " for the encoder");
}

AvFramePtr EncoderPicture::Convert(AvFramePtr frame) const
{
    if (!sws_)
    {
        // Only the range label is written; the samples stay as they are and ownership passes
        // straight through to the caller.
        frame->color_range = range_;
        return frame;
    }
    AvFramePtr out = NewAVFrame();
    // av_frame_get_buffer sizes the planes from format, width and height, so these come first. The
    // format is target_ and not the YUVJ twin the context was made with: both share one layout,
    // and color_range carries the difference.
    out->format = target_;
    out->width = width_;
    out->height = height_;
    out->color_range = range_;
    FFCheck(av_frame_get_buffer(out.get(), 0), "av_frame_get_buffer");
    FFCheck(sws_scale_frame(sws_.get(), out.get(), frame.get()), "sws_scale_frame");
    return out;
}

} // namespace Crix
