#include "tools/crix/output_format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"

namespace Crix
{

namespace
{

struct ContainerEntry
{
    const char* extension;
    const char* muxer;
    const char* video_codec; // null: no video
    const char* audio_codec; // null: no audio
};

const ContainerEntry kContainers[] = {
    {".mp4", "mp4", "libx264", "aac"},
    {".mkv", "matroska", "libx264", "aac"},
    {".mov", "mov", "libx264", "aac"},
    {".m4a", "ipod", nullptr, "aac"},
    {".wav", "wav", nullptr, "pcm_s16le"},
    {".flac", "flac", nullptr, "flac"},
    // yuv4mpegpipe takes frames as they are, through the wrapped-frame "encoder".
    {".y4m", "yuv4mpegpipe", "wrapped_avframe", nullptr},
};

} // namespace

OutputFormat OutputFormatForPath(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                ? ""
                                : path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ContainerEntry& entry : kContainers)
    {
        if (extension != entry.extension)
            continue;
        OutputFormat format;
        format.muxer = entry.muxer;
        format.holds_video = entry.video_codec != nullptr;
        format.holds_audio = entry.audio_codec != nullptr;
        format.video_codec = entry.video_codec ? entry.video_codec : "";
        format.audio_codec = entry.audio_codec ? entry.audio_codec : "";
        return format;
    }
    throw UsageError("cannot tell the container from '" + path +
                     "'; use .mp4, .mkv, .mov, .m4a, .wav, .flac or .y4m");
}

int64_t ParseBitrate(const std::string& text)
{
    double scale = 1.0;
    std::string number = text;
    if (!number.empty() && (number.back() == 'k' || number.back() == 'K'))
        scale = 1000.0;
    else if (!number.empty() && (number.back() == 'm' || number.back() == 'M'))
        scale = 1000000.0;
    if (scale != 1.0)
        number.pop_back();
    double value = ParseDouble(number, "--abitrate") * scale;
    if (value <= 0.0)
        throw UsageError("--abitrate: '" + text + "' is not a positive bit rate");
    return static_cast<int64_t>(value);
}

} // namespace Crix
