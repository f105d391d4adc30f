// CFrameScaler: swscale between two pictures, with one context kept and reused while the
// input and output formats and sizes stay the same.
#pragma once

#include "host/zentro/av_handles.h"

namespace Zentro
{

class CFrameScaler
{
public:
    // Scales and converts all of src into all of dst (both with buffers). The source's colour
    // range and matrix (BT.601 unless it says BT.709) are honoured; throws on failure.
    // Bicubic with full chroma interpolation; conversions that keep the size also round
    // accurately, so that flat colours come out exact.
    void Scale(const AVFrame* src, AVFrame* dst);

private:
    SwsContextPtr context_;
};

// The range Scale gives pictures of that format: limited for YUV other than YUVJ, full
// otherwise (RGB, grey, YUVJ).
AVColorRange ScaledRange(AVPixelFormat format);

// Whether a picture holds full-range luma (a YUVJ format or a frame marked JPEG range).
bool IsFullRange(const AVFrame* frame);

} // namespace Zentro
