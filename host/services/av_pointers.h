// Owners of the FFmpeg objects of the host services: each is freed by its own function once.
// Frames use the A/V base library's owner (Zentro::AVFramePtr).
#pragma once

#include <memory>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{

struct InputClose
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextFree
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SubtitleFree
{
    void operator()(AVSubtitle* s) const
    {
        avsubtitle_free(s);
        delete s;
    }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = Zentro::AVFramePtr;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SubtitlePtr = std::unique_ptr<AVSubtitle, SubtitleFree>;

// An empty packet; raises kErrNoMemory when FFmpeg cannot allocate one.
inline PacketPtr NewPacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    return packet;
}

} // namespace HostServices
