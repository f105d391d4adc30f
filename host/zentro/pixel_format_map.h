// Pixel format codes (zentro/pixel_formats.h) and FFmpeg's pixel formats.
#pragma once

#include <cstdint>

extern "C"
{
#include <libavutil/pixfmt.h>
}

namespace Zentro
{

// The FFmpeg format of a code; AV_PIX_FMT_NONE for kPixNone, kPixOther and unknown codes.
AVPixelFormat PixelFormatToAV(int32_t code);

// The code of an FFmpeg format; kPixOther when it has none (kPixNone for AV_PIX_FMT_NONE).
int32_t PixelFormatFromAV(AVPixelFormat format);

// The pass-through format that a picture of `format` is turned into so every stage of the
// video chain accepts it: the format itself when it already is one; alpha kept (BGRA or RGBA
// by component order); other RGB to BGRA/RGBA; grey to GRAY8; 8-bit 4:2:0 semi-planar to NV12;
// other YUV by chroma subsampling to YUV420P (YUVJ420P when full range), YUV422P or YUV444P.
AVPixelFormat PassThroughFormatFor(AVPixelFormat format, bool full_range);

// Short FFmpeg name of a format for messages ("none" when unknown).
const char* PixelFormatName(AVPixelFormat format);

} // namespace Zentro
