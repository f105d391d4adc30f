// Reads a media file back with libavformat/libavcodec, straight through: the check of what crix
// rendered.
#pragma once

#include <functional>
#include <string>

#include "host/zentro/av_handles.h"

namespace TestSupport
{

class MediaReader
{
public:
    // Opens path and a decoder for its best video stream and, unless video_only, its best audio
    // stream (decoder_threads for each; a stream without a decoder is not decoded). Throws
    // Zentro::CHostError when the file does not open or a decoder does not start.
    explicit MediaReader(const std::string& path, bool video_only = false, int decoder_threads = 1);

    // The streams read; null when the file has none of that kind.
    const AVStream* VideoStream() const { return video_stream_; }
    const AVStream* AudioStream() const { return audio_stream_; }

    // Hands every decoded frame of the streams read to on_frame, then those the decoders hold at
    // the end. on_frame returns false to stop at once; the frame is the reader's.
    using FrameSink = std::function<bool(const AVStream& stream, AVFrame& frame)>;
    void Decode(const FrameSink& on_frame);

private:
    Zentro::InputPtr input_;
    const AVStream* video_stream_ = nullptr;
    const AVStream* audio_stream_ = nullptr;
    Zentro::CodecContextPtr video_;
    Zentro::CodecContextPtr audio_;
};

} // namespace TestSupport
