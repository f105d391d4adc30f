/*
 * Opens a file through the media reader, copies out its stream parameters, then decodes it to
 * count frames and samples. The duration comes from those counts and not from what the container
 * claims. Standard exceptions end here as text in the result.
 */
#include "media_readback.h"

#include <algorithm>
#include <exception>

#include "tests/support/media/media_reader.h"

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
        }
        if (const AVStream* stream = reader.AudioStream())
        {
            result.has_audio = true;
            result.audio_codec = avcodec_get_name(stream->codecpar->codec_id);
            result.sample_rate = stream->codecpar->sample_rate;
            result.channels = stream->codecpar->ch_layout.nb_channels;
        }
        // A frame not from the video stream counts as audio. nb_samples is per channel, so stereo
        // does not double the length.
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
        // A throw while decoding leaves opened true, the counts reached so far and a duration of
        // 0.
        result.error = error.what();
        return result;
    }
    // 50 frames at 25 fps give 2.0 seconds. The test also turns away the NaN av_q2d makes of a 0/0
    // rate.
    const double video_seconds =
        result.frame_rate > 0.0 ? result.video_frames / result.frame_rate : 0.0;
    const double audio_seconds =
        result.sample_rate > 0 ? static_cast<double>(result.audio_samples) / result.sample_rate
                               : 0.0;
    result.duration = std::max(video_seconds, audio_seconds);
    return result;
}

} // namespace CrixTest
