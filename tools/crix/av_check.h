// FFmpeg ownership and return-code checking for the crix command.
#pragma once

#include <memory>
#include <string>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace Crix
{

// Throws CommandError (host code "FFmpeg call failed") with the call's name and FFmpeg's
// text for a negative return value; returns the value otherwise.
int CheckAv(int result, const char* call);

// FFmpeg's text for an error code.
std::string AvErrorText(int error);

struct AvFrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AvCodecContextFree
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AvInputClose
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct SwrFree
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct SwsFree
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct AudioFifoFree
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputClose>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;

// An allocated frame or packet; throws CommandError when memory runs out.
AvFramePtr AllocFrame();
AvPacketPtr AllocPacket();

} // namespace Crix
