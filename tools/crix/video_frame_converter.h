// Brings the video frames a source delivers to one pixel format and size (libzentro's
// converter does the work) and hands the result out as an FFmpeg frame the caller owns: a new
// reference to the host's picture (pixels only), or a copy of a picture of another kind.
#pragma once

#include <cstdint>

#include "host/zentro/boundary_ptr.h"
#include "tools/crix/av_check.h"
#include "zentro/host.h"

namespace Crix
{

class VideoFrameConverter
{
public:
    // pix_fmt: kPixYUV420P or kPixRGB24 (pixel_formats.h). Throws CommandError when the
    // converter cannot be made.
    VideoFrameConverter(int32_t pix_fmt, uint32_t width, uint32_t height);

    // A frame of the target format and size holding the picture of `frame` (which stays the
    // caller's), valid after the source's next read; its pixels are shared and must not be
    // written. Throws CommandError when conversion fails.
    AvFramePtr Convert(Zentro::IRawVideoFrame* frame);

    AVPixelFormat Format() const { return av_format_; }

private:
    struct ConverterRelease
    {
        void operator()(Zentro::IImageConverter* converter) const;
    };

    int32_t pix_fmt_;
    AVPixelFormat av_format_;
    uint32_t width_;
    uint32_t height_;
    std::unique_ptr<Zentro::IImageConverter, ConverterRelease> converter_;
};

// Copies the rows of each plane (without the padding) of a frame in a known format into
// an allocated FFmpeg frame of the same format and size.
void CopyPlanes(Zentro::IRawVideoFrame* frame, AVFrame* out);

} // namespace Crix
