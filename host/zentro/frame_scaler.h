// CFrameScaler: swscale between two pictures. The contexts of the two geometries (input and
// output formats and sizes) used last are kept, so a timeline alternating between two sources
// does not set up a context and its threads at every cut. Large pictures are scaled by swscale's
// own slice threads (unless the scaler is made for one thread), which give the same picture as
// one thread does.
#pragma once

#include <array>
#include <cstddef>

#include "host/zentro/av_handles.h"

namespace Zentro
{

class CFrameScaler
{
public:
    enum class Threads
    {
        kSlices, // swscale's slice threads for large pictures
        kOne,    // the caller's thread only
    };
    explicit CFrameScaler(Threads threads = Threads::kSlices) : threads_(threads) {}

    // Scales and converts all of src into all of dst (both with buffers). The source's colour
    // range and matrix (BT.601 unless it says BT.709) are honoured; throws on failure.
    // Bicubic with full chroma interpolation; conversions that keep the size also round
    // accurately, so that flat colours come out exact.
    void Scale(const AVFrame* src, AVFrame* dst);

private:
    struct Geometry
    {
        int src_width = 0, src_height = 0, src_format = -1;
        int dst_width = 0, dst_height = 0, dst_format = -1;
        int flags = 0;
        bool operator==(const Geometry& other) const;
    };
    // A context for the geometry with its threads; null when swscale refuses it.
    SwsContext* MakeContext(const Geometry& geometry) const;

    static constexpr size_t kKeptContexts = 2;
    struct Kept
    {
        Geometry geometry;
        SwsContextPtr context; // null: swscale refused the geometry
    };
    // The context for the geometry, made if it is not kept; the one used last comes first.
    SwsContext* ContextFor(const Geometry& geometry);

    Threads threads_;
    std::array<Kept, kKeptContexts> kept_;
    size_t kept_count_ = 0;
};

// A swscale context from src to dst with the flags and that many slice threads, or null when
// swscale refuses it. YUVJ formats are given to swscale as their YUV twins in full range.
SwsContext* MakeSwsContext(int src_width, int src_height, AVPixelFormat src_format, int dst_width,
                           int dst_height, AVPixelFormat dst_format, int flags, int threads = 1);

// The range Scale gives pictures of that format: limited for YUV other than YUVJ, full
// otherwise (RGB, grey, YUVJ).
AVColorRange ScaledRange(AVPixelFormat format);

// Whether a picture holds full-range luma (a YUVJ format or a frame marked JPEG range).
bool IsFullRange(const AVFrame* frame);

} // namespace Zentro
