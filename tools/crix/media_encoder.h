// Writes a video and/or audio stream into a container file with libavcodec/libavformat.
// Video frames come with a frame index on a constant-rate grid; audio frames are cut to the
// encoder's frame size by the caller and carry no times (they follow each other).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/crix/av_check.h"
#include "tools/crix/output_format.h"
#include "tools/crix/pipe_output.h"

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
    // The container's metadata pairs.
    std::vector<std::pair<std::string, std::string>> metadata;
    // A part that another file is joined from: the video starts with a key frame and its GOPs
    // are closed (stream copy can put parts one after another), and the file is the same bytes
    // on every run (no random ids, no version texts).
    bool joinable = false;
    // Instead of encoding video: a video stream of these parameters (the stream's time base
    // 1 / frame rate), whose packets come through WriteVideoPacket.
    const AVCodecParameters* copied_video = nullptr;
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

    // The video encoder's input format and range (full for JPEG, limited for other YUV).
    AVPixelFormat VideoFormat() const { return video_format_; }
    AVColorRange VideoRange() const { return video_range_; }
    // Encodes frame as grid frame `index` (the frame stays the caller's).
    void WriteVideo(AVFrame* frame, int64_t index);
    // Writes a packet of the copied video stream whose times are grid frames.
    void WriteVideoPacket(AVPacket* packet);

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
    void AddCopiedVideo(const EncoderSettings& settings);
    void OpenAudio(const EncoderSettings& settings);
    void Drain(AVCodecContext* codec, AVStream* stream);

    std::unique_ptr<PipeOutput> pipe_; // standard output's, outliving the muxer that writes in it
    Zentro::OutputPtr output_;
    AvCodecContextPtr video_;
    AVStream* video_stream_ = nullptr;
    AVRational copied_time_base_{1, 1}; // of the packets WriteVideoPacket takes
    AVPixelFormat video_format_ = AV_PIX_FMT_NONE;
    AVColorRange video_range_ = AVCOL_RANGE_UNSPECIFIED;
    AvCodecContextPtr audio_;
    AVStream* audio_stream_ = nullptr;
    int audio_frame_size_ = 1024;
    int64_t audio_samples_ = 0;
    AvPacketPtr packet_;
    bool header_written_ = false;
    bool finished_ = false;
    bool trailer_attempted_ = false; // av_write_trailer frees the muxer's state, failing or not
};

} // namespace Crix
