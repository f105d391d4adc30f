// The container and codecs of a render, chosen from the output file's extension and the
// --vcodec/--acodec/--crf/--abitrate options.
#pragma once

#include <cstdint>
#include <string>

namespace Crix
{

struct OutputFormat
{
    std::string muxer;         // libavformat short name ("mp4", "matroska", "wav", ...)
    bool holds_video = false;  // the container takes a video stream
    bool holds_audio = false;  // the container takes an audio stream
    std::string video_codec;   // encoder name ("libx264"); empty without video
    std::string audio_codec;   // encoder name ("aac"); empty without audio
    int crf = -1;              // -1: the encoder's default
    int64_t audio_bitrate = 0; // bits per second; 0: the encoder's default
};

// The output "-": standard output.
constexpr char kStandardOutput[] = "-";

// The format for path, or for the container named by forced (-f: a libavformat name, "y4m" or
// "mp4"; required for standard output): .mp4 .mkv .mov (H.264 + AAC), .m4a (AAC), .wav (16-bit
// PCM), .flac, .y4m (raw video), nut (raw video + 16-bit PCM); any other name as libavformat
// guesses it, with its default codecs (.ts, .webm, ...). Throws UsageError when neither tells
// a container.
OutputFormat OutputFormatForPath(const std::string& path, const std::string& forced = "");

// "128000", "128k" or "1.5M" as bits per second; throws UsageError otherwise.
int64_t ParseBitrate(const std::string& text);

} // namespace Crix
