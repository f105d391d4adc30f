// Writes a video and/or audio stream into a container file with libavcodec/libavformat.
// Video frames come with a frame index on a constant-rate grid; audio frames are cut to the
// encoder's frame size by the caller and carry no times (they follow each other).
#pragma once

#include <cstdint>
#include <string>

#include "tools/crix/av_check.h"
#include "tools/crix/output_format.h"

namespace Crix
{

struct EncoderSettings
{
    std::string path;
    OutputFormat format;
    bool video = false;
    int width = 0;
    int height = 0;
    int rate_num = 0; // frames per second = rate_num / rate_den
    int rate_den = 1;
    bool audio = false;
    int sample_rate = 0;
    int channels = 0;
};

class MediaEncoder
{
public:
    // Creates the file and writes the header. Throws CommandError (with FFmpeg's text) when
    // an encoder is unknown or does not open, or the file cannot be created.
    explicit MediaEncoder(const EncoderSettings& settings);
    // Finalises the file when Finish was not called (an interrupted or failed render still
    // leaves a readable file); never throws.
    ~MediaEncoder();
    MediaEncoder(const MediaEncoder&) = delete;
    MediaEncoder& operator=(const MediaEncoder&) = delete;

    // The video encoder's input format (always yuv420p here).
    AVPixelFormat VideoFormat() const { return AV_PIX_FMT_YUV420P; }
    // Encodes frame as grid frame `index` (the frame stays the caller's).
    void WriteVideo(AVFrame* frame, int64_t index);

    // The audio encoder's input: sample format, rate, channel count, samples per frame.
    AVSampleFormat AudioFormat() const;
    int AudioRate() const;
    int AudioChannels() const;
    int AudioFrameSize() const;
    // Encodes the next audio frame (nb_samples ≤ AudioFrameSize; only the last may be short).
    void WriteAudio(AVFrame* frame);

    // Drains the encoders, writes the trailer and closes the file; throws CommandError when
    // any write failed.
    void Finish();

private:
    void OpenVideo(const EncoderSettings& settings);
    void OpenAudio(const EncoderSettings& settings);
    void Drain(AVCodecContext* codec, AVStream* stream);

    Zentro::OutputPtr output_;
    AvCodecContextPtr video_;
    AVStream* video_stream_ = nullptr;
    AvCodecContextPtr audio_;
    AVStream* audio_stream_ = nullptr;
    int audio_frame_size_ = 1024;
    int64_t audio_samples_ = 0;
    AvPacketPtr packet_;
    bool header_written_ = false;
    bool finished_ = false;
};

} // namespace Crix
