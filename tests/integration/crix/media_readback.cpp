#include "media_readback.h"

#include <algorithm>
#include <exception>

#include "support/media_reader.h"
#include "tests/media/test_media.h"

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace CrixTest
{

ReadBack ReadMedia(const std::string& path)
{
    ReadBack result;
    try
    {
        TestSupport::MediaReader reader(path);
        result.opened = true;
        if (const AVStream* stream = reader.VideoStream())
        {
            result.has_video = true;
            result.video_codec = avcodec_get_name(stream->codecpar->codec_id);
            result.width = stream->codecpar->width;
            result.height = stream->codecpar->height;
            result.frame_rate = av_q2d(stream->avg_frame_rate);
            result.rate_num = stream->avg_frame_rate.num;
            result.rate_den = stream->avg_frame_rate.den;
            const char* format =
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
            result.pixel_format = format ? format : "";
            result.full_range = stream->codecpar->color_range == AVCOL_RANGE_JPEG;
            result.time_base_num = stream->time_base.num;
            result.time_base_den = stream->time_base.den;
        }
        if (const AVStream* stream = reader.AudioStream())
        {
            result.has_audio = true;
            result.audio_codec = avcodec_get_name(stream->codecpar->codec_id);
            result.sample_rate = stream->codecpar->sample_rate;
            result.channels = stream->codecpar->ch_layout.nb_channels;
        }
        reader.Decode(
            [&](const AVStream& stream, AVFrame& frame)
            {
                if (&stream == reader.VideoStream())
                    ++result.video_frames;
                else
                    result.audio_samples += frame.nb_samples;
                return true;
            });
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
        return result;
    }
    const double video_seconds =
        result.frame_rate > 0.0 ? result.video_frames / result.frame_rate : 0.0;
    const double audio_seconds =
        result.sample_rate > 0 ? static_cast<double>(result.audio_samples) / result.sample_rate
                               : 0.0;
    result.duration = std::max(video_seconds, audio_seconds);
    return result;
}

namespace
{

std::string PictureMd5(const AVFrame& frame)
{
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame.format));
    for (int p = 0; p < planes; ++p)
    {
        const int row_bytes =
            av_image_get_linesize(static_cast<AVPixelFormat>(frame.format), frame.width, p);
        const bool chroma = p == 1 || p == 2;
        const int rows =
            chroma ? AV_CEIL_RSHIFT(frame.height, format->log2_chroma_h) : frame.height;
        for (int y = 0; y < rows; ++y)
            av_md5_update(md5, frame.data[p] + static_cast<ptrdiff_t>(y) * frame.linesize[p],
                          static_cast<size_t>(row_bytes));
    }
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

void AppendSamples(const AVFrame& frame, DecodedTracks* tracks)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int bytes = av_get_bytes_per_sample(format);
    const int channels = frame.ch_layout.nb_channels;
    tracks->sample_bytes = bytes * channels;
    if (!av_sample_fmt_is_planar(format))
    {
        tracks->samples.insert(tracks->samples.end(), frame.data[0],
                               frame.data[0] +
                                   static_cast<size_t>(frame.nb_samples) * bytes * channels);
        return;
    }
    for (int s = 0; s < frame.nb_samples; ++s)
        for (int c = 0; c < channels; ++c)
            tracks->samples.insert(tracks->samples.end(), frame.extended_data[c] + s * bytes,
                                   frame.extended_data[c] + (s + 1) * bytes);
}

} // namespace

DecodedTracks DecodeTracks(const std::string& path)
{
    DecodedTracks tracks;
    try
    {
        TestSupport::MediaReader reader(path);
        tracks.opened = true;
        reader.Decode(
            [&](const AVStream& stream, AVFrame& frame)
            {
                if (&stream == reader.VideoStream())
                {
                    tracks.pictures.push_back(PictureMd5(frame));
                    tracks.picture_pts.push_back(frame.pts);
                    tracks.picture_numbers.push_back(TestMedia::ReadFrameNumber(
                        frame.data[0], static_cast<uint32_t>(frame.linesize[0]),
                        static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height)));
                }
                else
                    AppendSamples(frame, &tracks);
                return true;
            });
    }
    catch (const std::exception& error)
    {
        tracks.opened = false;
        tracks.error = error.what();
    }
    return tracks;
}

bool StartsWithKeyFrame(const std::string& path)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool key = false;
    const int video = avformat_find_stream_info(input, nullptr) >= 0
                          ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && packet && av_read_frame(input, packet) >= 0)
    {
        const bool found = packet->stream_index == video;
        key = found && (packet->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(packet);
        if (found)
            break;
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return key;
}

} // namespace CrixTest
