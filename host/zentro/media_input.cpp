#include "host/zentro/media_input.h"

#include <cstring>

#include "host/zentro/host_error.h"
#include "host/zentro/regular_file.h"
#include "zentro/error_codes.h"

namespace Zentro
{

namespace
{

// Demuxers whose content names what they read: playlists and manifests (segments, other
// playlists, keys), concatenation lists, session descriptions (network streams), compositions
// of asset files, and scripts run by a frame server.
constexpr const char* kReferringDemuxers[] = {"hls",  "dash", "concat",   "sdp",
                                              "rtsp", "imf",  "avisynth", "vapoursynth"};

bool IsReferring(const std::string& alias)
{
    for (const char* name : kReferringDemuxers)
        if (alias == name)
            return true;
    return false;
}

// Every demuxer of the linked FFmpeg but the referring ones, as a format_whitelist.
const std::string& MediaDemuxers()
{
    static const std::string list = []
    {
        std::string names;
        void* iterator = nullptr;
        while (const AVInputFormat* demuxer = av_demuxer_iterate(&iterator))
        {
            if (!demuxer->name || NamesOtherResources(demuxer->name))
                continue;
            if (!names.empty())
                names += ',';
            names += demuxer->name;
        }
        return names;
    }();
    return list;
}

// The demuxer FFmpeg would choose for the local file name, when it is a referring one.
const AVInputFormat* ReferringContainer(const std::string& name)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext* io = nullptr;
    const int opened = avio_open2(&io, name.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    const AVInputFormat* format = nullptr;
    const int probed = av_probe_input_buffer2(io, &format, name.c_str(), nullptr, 0, 0);
    avio_closep(&io);
    return probed >= 0 && format && format->name && NamesOtherResources(format->name) ? format
                                                                                      : nullptr;
}

} // namespace

bool NamesOtherResources(const char* demuxer_name)
{
    if (!demuxer_name)
        return false;
    const char* alias = demuxer_name;
    for (;;)
    {
        const char* end = std::strchr(alias, ',');
        if (IsReferring(end ? std::string(alias, end) : std::string(alias)))
            return true;
        if (!end)
            return false;
        alias = end + 1;
    }
}

int OpenMediaInput(AVFormatContext** format, const std::string& target,
                   const AVInputFormat* demuxer)
{
    const std::string name = FFmpegInputName(target);
    if (!IsLocalPath(target))
        return avformat_open_input(format, name.c_str(), demuxer, nullptr);

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", MediaDemuxers().c_str(), 0);
    const int ret = avformat_open_input(format, name.c_str(), demuxer, &options);
    av_dict_free(&options);
    // FFmpeg refuses a container that is not on the list before it reads anything the container
    // names, with EINVAL; the message says which kind of file it is.
    if (ret == AVERROR(EINVAL))
        if (const AVInputFormat* referring = ReferringContainer(name))
            RaiseHostError(kErrHostOpenFailed,
                           "%s names other files (%s): only media files are played", target.c_str(),
                           referring->long_name ? referring->long_name : referring->name);
    return ret;
}

} // namespace Zentro
