/*
 * Turns each frame a source delivers into an AVFrame of one fixed format and size, by way of the
 * host's image converter. The constructor makes that converter once. Convert runs a frame through
 * it, checks what came back, and then either takes a reference to the picture's buffers or, for a
 * picture of another class or layout, has CopyPlanes copy it into a pooled frame. Failures leave
 * as exceptions, so a returned frame has passed the format and size check.
 */
#include "tools/crix/video_frame_converter.h"

#include <algorithm>
#include <cstring>

#include "host/zentro/picture_buffers.h"
#include "host/zentro/video_frame.h"
#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"
#include "zentro/pixel_formats.h"
#include "zentro/zentro.h"

extern "C"
{
#include <libavutil/pixdesc.h>
}

namespace Crix
{

void VideoFrameConverter::ConverterRelease::operator()(Zentro::IImageConverter* converter) const
{
    if (converter)
        converter->Release();
}

VideoFrameConverter::VideoFrameConverter(int32_t pix_fmt, uint32_t width, uint32_t height)
    : pix_fmt_(pix_fmt),
      av_format_(pix_fmt == Zentro::kPixRGB24 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P),
      width_(width), height_(height),
      converter_(CreateImageConverterEx(pix_fmt, static_cast<int32_t>(width),
                                        static_cast<int32_t>(height), 0))
{
    // The initializer list maps every format but RGB24 to YUV420P, so this check keeps a third
    // format from passing under the wrong AVFrame format. A converter already made for it is
    // released by converter_ when the constructor throws.
    if (pix_fmt != Zentro::kPixRGB24 && pix_fmt != Zentro::kPixYUV420P)
        throw CommandError(Zentro::kErrHostUnsupported,
                           "no encoder input for pixel format " + std::to_string(pix_fmt));
    if (!converter_)
        RaiseFromErrorObject("", Zentro::kErrHostUnsupported,
                             "cannot create an image converter to " + std::to_string(width) + "x" +
                                 std::to_string(height));
}

AvFramePtr VideoFrameConverter::Convert(Zentro::IRawVideoFrame* frame)
{
    Zentro::IRawVideoFrame* converted = converter_->Convert(frame);
    if (!converted)
        RaiseFromErrorObject("", Zentro::kErrHostUnsupported, "the image converter failed");
    uint32_t width = 0;
    uint32_t height = 0;
    converted->GetSize(&width, &height);
    // CopyPlanes takes its plane layout from the output frame alone, so a picture of another
    // format has to stop here.
    if (converted->GetPixelFormat() != pix_fmt_ || width != width_ || height != height_)
        throw CommandError(Zentro::kErrHostUnsupported,
                           "the image converter gave " + std::to_string(width) + "x" +
                               std::to_string(height) + " format " +
                               std::to_string(converted->GetPixelFormat()));
    // The host's pictures are shared, not copied: their buffers are reference-counted and
    // nobody writes into a shared one, so what the frame shows now it shows for as long as the
    // reference is kept. Only the pixels go with it, none of the decoder's properties (its
    // picture type would steer an encoder).
    if (auto* own = dynamic_cast<Zentro::CAVVideoFrame*>(converted))
    {
        // The class alone does not settle the layout: the AVFrame inside is compared too, and a
        // mismatch falls through to the copy below.
        const AVFrame* av = own->av();
        if (av->format == av_format_ && av->width == static_cast<int>(width_) &&
            av->height == static_cast<int>(height_))
            return Zentro::ShareVideoBuffers(av);
    }
    AvFramePtr out =
        Zentro::PooledPicture(av_format_, static_cast<int>(width_), static_cast<int>(height_));
    CopyPlanes(converted, out.get());
    return out;
}

void CopyPlanes(Zentro::IRawVideoFrame* frame, AVFrame* out)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(out->format));
    const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(out->format));
    for (int p = 0; p < planes; ++p)
    {
        uint32_t row_bytes = 0;
        uint32_t pitch = 0;
        uint32_t rows = 0;
        const uint8_t* data =
            frame->GetPlaneInfo(static_cast<uint32_t>(p), &row_bytes, &pitch, &rows);
        if (!data)
            throw CommandError(Zentro::kErrHostUnsupported,
                               "video frame without plane " + std::to_string(p));
        const bool chroma = (p == 1 || p == 2) && desc->nb_components > 2;
        // Subsampled rows round up: in YUV420P a height of 1081 has 541 chroma rows, where a plain
        // shift would lose the last one.
        const int out_rows =
            chroma ? AV_CEIL_RSHIFT(out->height, desc->log2_chroma_h) : out->height;
        // Pitch and linesize can differ by their padding, so rows are copied one at a time, and
        // the smaller row length and row count bound the copy.
        const size_t copy = std::min<size_t>(row_bytes, static_cast<size_t>(out->linesize[p]));
        const int copy_rows = std::min<int>(static_cast<int>(rows), out_rows);
        for (int y = 0; y < copy_rows; ++y)
            std::memcpy(out->data[p] + static_cast<size_t>(y) * out->linesize[p],
                        data + static_cast<size_t>(y) * pitch, copy);
    }
}

} // namespace Crix
