/*
 * Brings a picture to a target format and size, reusing work and memory between calls.
 * ConvertFrame settles the target, then tries the cheapest way first: the input itself, a picture
 * prepared by its source, and last a scale into a buffer. output_ holds the result and its memory
 * may serve the next conversion, so calls on one converter must not overlap.
 */
#include "host/zentro/image_converter.h"

#include "host/zentro/host_error.h"
#include "host/zentro/pixel_format_map.h"
#include "zentro/error_codes.h"

namespace Zentro
{

CImageConverter::CImageConverter() : exact_(false), format_(AV_PIX_FMT_NONE), width_(0), height_(0)
{
}

// The size counts only when both sides are positive: with 1280 and 0, a 1920x1080 input stays
// 1920x1080.
CImageConverter::CImageConverter(AVPixelFormat format, int width, int height)
    : exact_(true), format_(format), width_(width), height_(height)
{
}

IRawVideoFrame* CImageConverter::Convert(IRawVideoFrame* frame)
{
    return HostGuarded<IRawVideoFrame*>(nullptr, [&] { return ConvertFrame(frame); });
}

IRawVideoFrame* CImageConverter::ConvertFrame(IRawVideoFrame* frame)
{
    if (!frame)
        throw CHostError(kErrBadPointer, "Bad pointer");
    AVFramePtr input = CAVVideoFrame::ReferencePixels(frame);
    const auto in_format = AVPixelFormat(input->format);
    AVPixelFormat format = format_;
    int width = input->width;
    int height = input->height;
    if (!exact_)
        format = PassThroughFormatFor(in_format, IsFullRange(input.get()));
    else if (width_ > 0 && height_ > 0)
    {
        width = width_;
        height = height_;
    }
    if (format == AV_PIX_FMT_NONE)
        RaiseHostError(kErrHostUnsupported, "no pass-through format for %s",
                       PixelFormatName(in_format));
    // Only format and size are compared, so a picture handed back here keeps its own colour range
    // mark.
    if (format == in_format && width == input->width && height == input->height)
        return frame;

    // A picture its source had converted ahead is taken as it is.
    AVFramePtr picture;
    CAVVideoFrame* own = CAVVideoFrame::Own(frame);
    if (CPreparedPicture* prepared = own ? own->Prepared() : nullptr)
        picture = prepared->Take(input.get(), ConversionTarget{format, width, height});
    if (!picture)
    {
        picture = TakeOutputBuffer(format, width, height);
        scaler_.Scale(input.get(), picture.get());
    }
    // The copied properties include the input's colour range, so the range is set afterwards:
    // full-range YUV420P scaled to YUV422P comes out limited and must be marked so.
    FFCheck(av_frame_copy_props(picture.get(), input.get()), "av_frame_copy_props");
    picture->color_range = ScaledRange(format);
    if (!output_)
        output_.reset(new CAVVideoFrame(std::move(picture)));
    else
        output_->Reset(std::move(picture));
    output_->CopyTimingFrom(frame);
    return output_.get();
}

AVFramePtr CImageConverter::TakeOutputBuffer(AVPixelFormat format, int width, int height)
{
    if (output_)
    {
        // Writability is tested before sharing, because the second reference would itself make the
        // test fail.
        AVFrame* last = output_->av();
        // A consumer's Clone shares the buffers: then a new picture is made, the clone keeps its.
        if (last->format == format && last->width == width && last->height == height &&
            av_frame_is_writable(last))
        {
            // The other reference is output_'s own, dropped when the new picture replaces it.
            return ShareVideoBuffers(last);
        }
    }
    return CAVVideoFrame::AllocateAV(format, width, height);
}

} // namespace Zentro
