// Owners of FFmpeg objects for the host side (the A/V base library, the host services, crix,
// and the test and benchmark programs): each object is freed by its own function once.
#pragma once

#include <memory>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libavutil/md5.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "host/zentro/filter_library.h"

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
    void operator()(AVFilterGraph* g) const { Filters().avfilter_graph_free(&g); }
};

struct FilterInOutFree
{
    void operator()(AVFilterInOut* io) const { Filters().avfilter_inout_free(&io); }
};
// A demuxer's context, with the reading context OpenMediaInput gave it (media_input.h).
struct InputClose
{
    void operator()(AVFormatContext* c) const;
};
// A muxer's context: its file is closed (when the format has one, and it is not the caller's:
// AVFMT_FLAG_CUSTOM_IO) before the context is freed.
struct OutputClose
{
    void operator()(AVFormatContext* c) const
    {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE) && !(c->flags & AVFMT_FLAG_CUSTOM_IO))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecContextFree
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// For subtitles decoded into a record allocated with new.
struct SubtitleFree
{
    void operator()(AVSubtitle* s) const
    {
        avsubtitle_free(s);
        delete s;
    }
};
struct AudioFifoFree
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct Md5Free
{
    void operator()(AVMD5* md5) const { av_free(md5); }
};

using AVFramePtr = std::unique_ptr<AVFrame, AVFrameFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputClose>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SubtitlePtr = std::unique_ptr<AVSubtitle, SubtitleFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using Md5Ptr = std::unique_ptr<AVMD5, Md5Free>;

// An empty frame; throws kErrNoMemory when FFmpeg cannot allocate one.
AVFramePtr NewAVFrame();

// An empty packet; throws kErrNoMemory when FFmpeg cannot allocate one.
PacketPtr NewPacket();

// A new reference to src's buffers and properties; throws on failure.
AVFramePtr RefAVFrame(const AVFrame* src);

// A new frame over the same picture buffers (format, size, planes) without src's properties.
AVFramePtr ShareVideoBuffers(const AVFrame* src);

} // namespace Zentro
