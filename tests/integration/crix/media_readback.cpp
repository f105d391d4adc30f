#include "media_readback.h"

#include <algorithm>
#include <memory>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "host/zentro/av_handles.h"

namespace CrixTest
{

namespace
{

using CodecPtr = Zentro::CodecContextPtr;

CodecPtr OpenDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// Counts frames (video) or samples (audio) that come out of the decoder.
void Receive(AVCodecContext* codec, AVFrame* frame, bool video, ReadBack& result)
{
    while (avcodec_receive_frame(codec, frame) >= 0)
    {
        if (video)
            ++result.video_frames;
        else
            result.audio_samples += frame->nb_samples;
        av_frame_unref(frame);
    }
}

} // namespace

ReadBack ReadMedia(const std::string& path)
{
    ReadBack result;
    AVFormatContext* raw = nullptr;
    int error = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (error < 0)
    {
        char text[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(error, text, sizeof(text));
        result.error = text;
        return result;
    }
    Zentro::InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
    {
        result.error = "no stream info";
        return result;
    }
    result.opened = true;
    const int video_index =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio_index =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    CodecPtr video;
    CodecPtr audio;
    if (video_index >= 0)
    {
        const AVStream* stream = input->streams[video_index];
        result.has_video = true;
        result.video_codec = avcodec_get_name(stream->codecpar->codec_id);
        result.width = stream->codecpar->width;
        result.height = stream->codecpar->height;
        result.frame_rate = av_q2d(stream->avg_frame_rate);
        video = OpenDecoder(stream);
    }
    if (audio_index >= 0)
    {
        const AVStream* stream = input->streams[audio_index];
        result.has_audio = true;
        result.audio_codec = avcodec_get_name(stream->codecpar->codec_id);
        result.sample_rate = stream->codecpar->sample_rate;
        result.channels = stream->codecpar->ch_layout.nb_channels;
        audio = OpenDecoder(stream);
    }

    Zentro::PacketPtr packet(av_packet_alloc());
    Zentro::AVFramePtr frame(av_frame_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0)
    {
        AVCodecContext* codec = nullptr;
        if (packet->stream_index == video_index)
            codec = video.get();
        else if (packet->stream_index == audio_index)
            codec = audio.get();
        if (codec && avcodec_send_packet(codec, packet.get()) >= 0)
            Receive(codec, frame.get(), codec == video.get(), result);
        av_packet_unref(packet.get());
    }
    for (AVCodecContext* codec : {video.get(), audio.get()})
    {
        if (!codec)
            continue;
        avcodec_send_packet(codec, nullptr);
        Receive(codec, frame.get(), codec == video.get(), result);
    }
    const double video_seconds =
        result.frame_rate > 0.0 ? result.video_frames / result.frame_rate : 0.0;
    const double audio_seconds =
        result.sample_rate > 0 ? static_cast<double>(result.audio_samples) / result.sample_rate
                               : 0.0;
    result.duration = std::max(video_seconds, audio_seconds);
    return result;
}

} // namespace CrixTest
