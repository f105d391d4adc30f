// Owners of the FFmpeg objects of the A/V base library: each is freed by its own function once.
#pragma once

#include <memory>

extern "C"
{
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace Zentro
{

struct AVFrameFree
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsContextFree
{
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrContextFree
{
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FilterGraphFree
{
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

using AVFramePtr = std::unique_ptr<AVFrame, AVFrameFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;

// An empty frame; throws kErrNoMemory when FFmpeg cannot allocate one.
AVFramePtr NewAVFrame();

// A new reference to src's buffers and properties; throws on failure.
AVFramePtr RefAVFrame(const AVFrame* src);

// A new frame over the same picture buffers (format, size, planes) without src's properties.
AVFramePtr ShareVideoBuffers(const AVFrame* src);

} // namespace Zentro
