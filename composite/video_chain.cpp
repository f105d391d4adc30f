#include "composite/video_chain.h"

#include "base/base_exception.h"
#include "zentro/error_codes.h"
#include "zentro/pixel_formats.h"
#include "zentro/zentro.h"

namespace Zentro
{

namespace
{

// The frame the host call gives; a null one raises what the call recorded, or a reason naming
// the stage.
template <typename Call> IRawVideoFrame* Checked(const char* stage, Call&& call)
{
    const CHostErrorMark mark;
    IRawVideoFrame* frame = call();
    if (!frame)
        RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral, "%s gave no frame", stage);
    return frame;
}

// In place when the frame may be changed, otherwise into the object's own new frame.
IRawVideoFrame* Draw(IAVVideoObject* object, const PlacementBlock& block, int32_t time_ms,
                     IRawVideoFrame* frame, const char* stage)
{
    if (frame->IsWritable())
    {
        object->ApplyInPlace(&block, time_ms, frame);
        return frame;
    }
    return Checked(stage, [&] { return object->Apply(&block, time_ms, frame); });
}

// A size as the compositor expects it: a signed 16-bit value, 0 when negative.
uint16_t PlacementSize(uint32_t frame_size)
{
    const int16_t size = static_cast<int16_t>(static_cast<uint16_t>(frame_size));
    return size < 0 ? 0 : static_cast<uint16_t>(size);
}

} // namespace

CVideoChain::CVideoChain(Variant variant, int32_t pix_fmt, uint16_t width, uint16_t height)
    : variant_(variant), width_(width), height_(height), deinterlacer_(CreateImageDeinterlace())
{
    if (pix_fmt != kPixNone)
    {
        const CHostErrorMark mark;
        output_converter_.reset(CreateImageConverterEx(pix_fmt, width, height, 0));
        if (!output_converter_)
            RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                             "cannot create the converter to pixel format %d", pix_fmt);
    }
}

void CVideoChain::Reset()
{
    output_converter_.reset();
    format_converter_.reset();
    size_converter_.reset();
    deinterlacer_.reset();
}

IRawVideoFrame* CVideoChain::Normalise(TimeLineItem& item, IRawVideoFrame* frame)
{
    const int32_t format = frame->GetPixelFormat();
    if (output_converter_)
    {
        // The output converter takes any format; only the geometry stages need one they know.
        if ((item.deinterlace == 0 && !item.crop_pan) || IsPassThroughPixelFormat(format))
            return frame;
    }
    else if (!format_converter_)
    {
        const bool convert = format != last_pixel_format_ && !IsPassThroughPixelFormat(format);
        last_pixel_format_ = format;
        if (!convert)
            return frame;
    }
    if (!format_converter_)
    {
        const CHostErrorMark mark;
        format_converter_.reset(CreateImageConverter(0));
        if (!format_converter_)
            RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                             "cannot create an image converter for pixel format %d", format);
    }
    return Checked("image converter", [&] { return format_converter_->Convert(frame); });
}

IRawVideoFrame* CVideoChain::Resize(IRawVideoFrame* frame)
{
    if (width_ == 0 || height_ == 0)
        return frame;
    uint32_t width = 0, height = 0;
    frame->GetSize(&width, &height);
    if (width == width_ && height == height_)
        return frame;
    // The movie announces this size: the frame keeps its pixel format, not its size.
    const int32_t format = frame->GetPixelFormat();
    if (!size_converter_ || size_format_ != format)
    {
        const CHostErrorMark mark;
        size_converter_.reset(CreateImageConverterEx(format, width_, height_, 0));
        if (!size_converter_)
            RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                             "cannot create the converter to %ux%u for pixel format %d",
                             unsigned{width_}, unsigned{height_}, format);
        size_format_ = format;
    }
    return Checked("size converter", [&] { return size_converter_->Convert(frame); });
}

IRawVideoFrame* CVideoChain::Process(TimeLineItem& item, IRawVideoFrame* frame, int32_t clip_ms)
{
    frame = Normalise(item, frame);

    if (item.deinterlace != 0)
    {
        if (!deinterlacer_)
            RaiseHostErrorOr(CLIPROW_MODULE, __LINE__, kErrGeneral, "no deinterlacer is available");
        if (frame->IsWritable())
            deinterlacer_->DeinterlaceInPlace(frame);
        else
            frame = Checked("deinterlacer", [&] { return deinterlacer_->Deinterlace(frame); });
    }

    if (item.crop_pan)
        frame = Checked("crop/pad", [&] { return item.crop_pan->Apply(frame); });
    if (variant_ == Variant::PassThrough)
        frame->SetFlags(1);

    if (output_converter_)
        frame = Checked("output converter", [&] { return output_converter_->Convert(frame); });
    else
        frame = Resize(frame);

    frame = ApplyEffects(item, frame, clip_ms);
    return ApplyWatermarks(item, frame, clip_ms);
}

IRawVideoFrame* CVideoChain::ApplyEffects(TimeLineItem& item, IRawVideoFrame* frame,
                                          int32_t clip_ms)
{
    const PlacementBlock block = {};
    for (const ClipEffect& effect : item.clip_effects)
    {
        // The unsigned window makes a duration of -1 last to the clip's end.
        if (effect.start > clip_ms)
            continue;
        const uint32_t since_start =
            static_cast<uint32_t>(static_cast<int64_t>(clip_ms) - effect.start);
        if (since_start > effect.duration)
            continue;
        const int32_t time_ms =
            variant_ == Variant::PassThrough ? static_cast<int32_t>(since_start) : clip_ms;
        frame = Draw(effect.object, block, time_ms, frame, "video effect");
    }
    return frame;
}

IRawVideoFrame* CVideoChain::ApplyWatermarks(TimeLineItem& item, IRawVideoFrame* frame,
                                             int32_t clip_ms)
{
    if (!item.watermark_compositor)
        return frame;
    uint16_t w = 0;
    uint16_t h = 0;
    if (item.crop_pan)
    {
        uint32_t fw = 0;
        uint32_t fh = 0;
        // The frame has been cropped and padded already, so its size is the picture the
        // watermarks are placed on; taking the margins off it again would shrink the canvas
        // twice.
        frame->GetSize(&fw, &fh);
        w = PlacementSize(fw);
        h = PlacementSize(fh);
    }
    const PlacementBlock block = {{0, 0, 0, 0, 3, 0, w, h}};
    const int32_t time_ms = variant_ == Variant::PassThrough ? INT32_MIN : clip_ms;
    return Draw(item.watermark_compositor, block, time_ms, frame, "watermark compositor");
}

} // namespace Zentro
