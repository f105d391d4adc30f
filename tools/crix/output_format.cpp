/*
 * Turns an output path or a forced container name into an OutputFormat, and resolves bit-rate text
 * and encoder names for the settings around it. OutputFormatForPath ends either in a row of
 * kContainers, which fixes the codecs, or in FromMuxer, which asks libavformat for its defaults. A
 * container name or bit rate that cannot be used is a UsageError, while a codec that FFmpeg cannot
 * encode is a CommandError from FindEncoder. FirstOutputFile relies on the image_sequence flag
 * that FromMuxer sets, so the format has to be chosen first.
 */
#include "tools/crix/output_format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"
#include "zentro/error_codes.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Crix
{

namespace
{

struct ContainerEntry
{
    // Lower case and with its dot, because it is compared with a lowered extension that keeps the
    // dot.
    const char* extension;
    // Must be libavformat's exact short name: FromMuxer finds the row by comparing it with the
    // muxer's name.
    const char* muxer;
    const char* video_codec; // null: no video
    const char* audio_codec; // null: no audio
};

// Searched by extension for a path and by muxer name for -f, so "-f matroska" gets the same codecs
// as "movie.mkv". The first matching row wins.
const ContainerEntry kContainers[] = {
    {".mp4", "mp4", "libx264", "aac"},
    {".mkv", "matroska", "libx264", "aac"},
    {".mov", "mov", "libx264", "aac"},
    {".m4a", "ipod", nullptr, "aac"},
    {".wav", "wav", nullptr, "pcm_s16le"},
    {".flac", "flac", nullptr, "flac"},
    // yuv4mpegpipe takes frames as they are, through the wrapped-frame "encoder".
    {".y4m", "yuv4mpegpipe", "wrapped_avframe", nullptr},
    // Uncompressed, for pipes into players.
    {".nut", "nut", "rawvideo", "pcm_s16le"},
};

OutputFormat FromEntry(const ContainerEntry& entry)
{
    OutputFormat format;
    format.muxer = entry.muxer;
    format.holds_video = entry.video_codec != nullptr;
    format.holds_audio = entry.audio_codec != nullptr;
    // A std::string cannot be built from a null pointer, so a missing codec becomes an empty name
    // here.
    format.video_codec = entry.video_codec ? entry.video_codec : "";
    format.audio_codec = entry.audio_codec ? entry.audio_codec : "";
    return format;
}

// The encoder FFmpeg has for a codec, by name ("" for none).
std::string EncoderName(AVCodecID id)
{
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    return codec ? codec->name : "";
}

// A picture codec an audio container takes as cover art (mp3, flac), not as video.
bool IsCoverArt(AVCodecID video, AVCodecID audio)
{
    // The audio test keeps real picture containers: image2 has no audio codec, so its PNG stays a
    // video stream instead of being dropped as a cover.
    return audio != AV_CODEC_ID_NONE &&
           (video == AV_CODEC_ID_PNG || video == AV_CODEC_ID_MJPEG || video == AV_CODEC_ID_BMP ||
            video == AV_CODEC_ID_GIF || video == AV_CODEC_ID_TIFF || video == AV_CODEC_ID_WEBP);
}

// A container as libavformat knows it, with its default codecs: the ones ffmpeg picks for the
// name (a picture file's codec follows its extension).
OutputFormat FromMuxer(const AVOutputFormat* muxer, const std::string& path)
{
    // The table goes before libavformat's defaults, so a container listed there gets the same
    // codecs however it was named.
    for (const ContainerEntry& entry : kContainers)
        if (std::string(entry.muxer) == muxer->name)
            return FromEntry(entry);
    OutputFormat format;
    format.muxer = muxer->name;
    // "-" is no file name to guess from; with a null name the muxer's own default codecs are
    // taken, and the two picture flags below stay false.
    const char* name = path == kStandardOutput ? nullptr : path.c_str();
    AVCodecID video = av_guess_codec(muxer, nullptr, name, nullptr, AVMEDIA_TYPE_VIDEO);
    const AVCodecID audio = av_guess_codec(muxer, nullptr, name, nullptr, AVMEDIA_TYPE_AUDIO);
    if (IsCoverArt(video, audio))
        video = AV_CODEC_ID_NONE; // the movie's pictures are no cover art: audio only
    format.video_codec = EncoderName(video);
    format.audio_codec = EncoderName(audio);
    // What the container holds is judged by the encoders found, not by the muxer: a default codec
    // without an encoder in this FFmpeg counts as a missing stream.
    format.holds_video = !format.video_codec.empty();
    format.holds_audio = !format.audio_codec.empty();
    if (format.muxer == "image2" && name)
    {
        format.image_sequence = av_filename_number_test(name) != 0;
        format.single_picture = !format.image_sequence;
    }
    if (!format.holds_video && !format.holds_audio)
        throw UsageError(std::string("the ") + muxer->name +
                         " container holds neither video nor "
                         "audio that crix can encode");
    return format;
}

} // namespace

OutputFormat OutputFormatForPath(const std::string& path, const std::string& forced)
{
    if (!forced.empty())
    {
        // libavformat does not know the usual short form as a muxer name, so it is translated
        // before the lookup.
        const std::string name = forced == "y4m" ? "yuv4mpegpipe" : forced;
        const AVOutputFormat* muxer = av_guess_format(name.c_str(), nullptr, nullptr);
        // av_guess_format ignores case, so the second test insists on the muxer's own spelling:
        // "mp4" passes, "MP4" is refused.
        if (!muxer || name != muxer->name)
            throw UsageError("-f: no container format named '" + forced +
                             "' (e.g. y4m, nut, matroska, mp4, mpegts, webm)");
        return FromMuxer(muxer, path);
    }
    if (path == kStandardOutput)
        throw UsageError("writing to standard output (-) needs -f FORMAT, e.g. -f nut, -f y4m, "
                         "-f matroska or -f mp4");
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: in "out.d/movie" the dot is at 3 and the
    // slash at 5, so there is no extension.
    std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                ? ""
                                : path.substr(dot);
    // Makes ".MP4" match ".mp4". The parameter is unsigned char because tolower is undefined for
    // negative char values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ContainerEntry& entry : kContainers)
        if (extension == entry.extension)
            return FromEntry(entry);
    // The whole path is passed, not just the extension, so that libavformat can see a number
    // pattern such as "o%03d.png". A name without an extension is refused even if a muxer is
    // guessed for it.
    if (const AVOutputFormat* muxer = av_guess_format(nullptr, path.c_str(), nullptr))
        if (!extension.empty())
            return FromMuxer(muxer, path);
    throw UsageError("cannot tell the container from '" + path +
                     "'; use .mp4, .mkv, .mov, .m4a, .wav, .flac, .y4m, .nut, another "
                     "extension FFmpeg knows, or -f FORMAT");
}

int64_t ParseBitrate(const std::string& text, const std::string& what)
{
    double scale = 1.0;
    std::string number = text;
    if (!number.empty() && (number.back() == 'k' || number.back() == 'K'))
        scale = 1000.0;
    else if (!number.empty() && (number.back() == 'm' || number.back() == 'M'))
        scale = 1000000.0;
    // ParseDouble rejects trailing text, so the suffix has to go first: "1.5M" is read as 1.5 and
    // scaled to 1500000.
    if (scale != 1.0)
        number.pop_back();
    double value = ParseDouble(number, what) * scale;
    if (value <= 0.0 || value > 1e12)
        throw UsageError(what + ": '" + text + "' is not a positive bit rate");
    return static_cast<int64_t>(value);
}

const AVCodec* FindEncoder(const std::string& name, AVMediaType wanted, const char* option)
{
    // The name is tried as an encoder first, then as a codec. "h264" is no encoder's name, so its
    // descriptor leads to the preferred H.264 encoder.
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    const AVCodecDescriptor* descriptor =
        codec ? avcodec_descriptor_get(codec->id) : avcodec_descriptor_get_by_name(name.c_str());
    // avcodec_find_encoder passes over experimental encoders (the native "opus" one).
    if (descriptor && (!codec || (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL)))
        if (const AVCodec* stable = avcodec_find_encoder(descriptor->id))
            codec = stable;
    // A known codec without an encoder gets its own message, to tell it from a misspelt name.
    if (!codec && descriptor)
        throw CommandError(Zentro::kErrHostUnsupported,
                           std::string(option) + ": FFmpeg has no encoder for the codec '" + name +
                               "'");
    if (!codec)
        throw CommandError(Zentro::kErrHostUnsupported, "no encoder named '" + name + "'");
    if (codec->type != wanted)
        throw CommandError(Zentro::kErrHostUnsupported,
                           std::string(option) + ": " + codec->name + " encodes " +
                               (codec->type == AVMEDIA_TYPE_VIDEO   ? "video"
                                : codec->type == AVMEDIA_TYPE_AUDIO ? "audio"
                                                                    : "neither video nor audio") +
                               ", not " + (wanted == AVMEDIA_TYPE_VIDEO ? "video" : "audio"));
    return codec;
}

std::string FirstOutputFile(const OutputFormat& format, const std::string& path)
{
    if (!format.image_sequence)
        return path;
    // When the pattern cannot be expanded or the result does not fit the buffer, the path itself
    // is returned. "o%03d.png" gives "o001.png".
    char first[4096];
    // The image muxer numbers its files from 1.
    if (av_get_frame_filename2(first, sizeof(first), path.c_str(), 1, 0) < 0)
        return path;
    return first;
}

} // namespace Crix
