// The container and codecs of a render, chosen from the output file's extension and the
// --vcodec/--acodec/--crf/--preset/--vbitrate/--abitrate/--pix-fmt options.
#pragma once

#include <cstdint>
#include <string>

extern "C"
{
#include <libavcodec/avcodec.h>
}

namespace Crix
{

struct OutputFormat
{
    std::string muxer;         // libavformat short name ("mp4", "matroska", "wav", ...)
    bool holds_video = false;  // the container takes a video stream
    bool holds_audio = false;  // the container takes an audio stream
    std::string video_codec;   // encoder or codec name ("libx264", "h264"); empty without video
    std::string audio_codec;   // encoder or codec name ("aac", "mp3"); empty without audio
    int crf = -1;              // -1: the encoder's default
    std::string preset;        // the encoder's "preset" option; empty: its default
    int64_t video_bitrate = 0; // bits per second; 0: the encoder's default
    int64_t audio_bitrate = 0; // bits per second; 0: the encoder's default
    std::string pix_fmt;       // FFmpeg's name of the video encoder's input; empty: chosen
    // Pictures (image2): a name with a frame number pattern ("o%03d.png") is a sequence of
    // files; any other name holds one picture, the first frame rendered.
    bool image_sequence = false;
    bool single_picture = false;
};

// The output "-": standard output.
constexpr char kStandardOutput[] = "-";

// The format for path, or for the container named by forced (-f: a libavformat name, "y4m" or
// "mp4"; required for standard output): .mp4 .mkv .mov (H.264 + AAC), .m4a (AAC), .wav (16-bit
// PCM), .flac, .y4m (raw video), nut (raw video + 16-bit PCM); any other name as libavformat
// guesses it, with its default codecs (.ts, .webm, ...). Throws UsageError when neither tells
// a container.
OutputFormat OutputFormatForPath(const std::string& path, const std::string& forced = "");

// "128000", "128k" or "1.5M" as bits per second; throws UsageError naming `what` otherwise.
int64_t ParseBitrate(const std::string& text, const std::string& what);

// The encoder FFmpeg would use for name, as ffmpeg takes -c: an encoder's name ("libx264"), or
// a codec's ("h264", "mp3"), for which FFmpeg's preferred encoder stands; an experimental
// encoder of that name gives way to a stable one of its codec. Throws CommandError when there
// is none, or when it encodes another kind (video, audio) than wanted; `option` names the
// option in the message.
const AVCodec* FindEncoder(const std::string& name, AVMediaType wanted, const char* option);

// The file an output writes first: the path itself, or the first file of an image sequence.
std::string FirstOutputFile(const OutputFormat& format, const std::string& path);

} // namespace Crix
