// What a media file holds, as libavformat reads it (container, streams, durations, rates,
// sizes, formats, rotation) and as the reference host's importer sees it (the importer chosen
// for the file, the movies and streams it describes, the streams it plays by default). For
// crix probe, and for crix info on a file that is no project.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/crix/host_session.h"

namespace Crix
{

struct ProbedStream
{
    int index = 0;
    std::string kind; // "video", "audio", "subtitle", "data", "attachment"
    std::string codec;
    std::string profile;
    int64_t duration_ms = -1; // -1: not known
    int64_t start_ms = 0;
    int64_t bit_rate = 0;
    std::string language;
    // video
    int width = 0;
    int height = 0;
    std::string pix_fmt;
    int rate_num = 0; // average frame rate, lowest terms; 0: not known
    int rate_den = 0;
    int sar_num = 0;
    int sar_den = 0;
    int rotation = 0;   // degrees clockwise a player turns the picture by (display matrix)
    bool still = false; // an attached picture (cover art)
    // audio
    int sample_rate = 0;
    int channels = 0;
    std::string channel_layout;
    std::string sample_fmt;
};

// A stream as the host's importer describes it (AVStreamInfo).
struct HostStream
{
    std::string kind;
    int32_t id = 0;
    std::string codec;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rate_num = 0; // lowest terms
    uint32_t rate_den = 0;
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    int64_t duration_ms = 0;
};

struct HostMovie
{
    int32_t movie_id = 0;
    std::vector<HostStream> streams;
};

struct HostView
{
    bool opens = false;
    uint32_t code = 0; // why not
    std::string message;
    std::string importer;
    std::vector<HostMovie> movies;
    int32_t video_id = -1; // the streams OpenSource plays by default (-1: none)
    int32_t audio_id = -1;
};

struct MediaProbe
{
    std::string path;
    std::string format; // libavformat's name
    std::string format_long;
    int64_t size_bytes = -1;
    int64_t duration_ms = -1;
    int64_t start_ms = 0;
    int64_t bit_rate = 0;
    std::vector<ProbedStream> streams;
    HostView host;
};

// Reads path as media under the host's rules for local files (no playlists and the like).
// Throws CommandError with FFmpeg's reason when libavformat does not open it or finds no
// stream in it.
MediaProbe ProbeMedia(HostSession& session, const std::string& path);

// The text and JSON forms crix probe prints.
std::string ProbeText(const MediaProbe& probe);
std::string ProbeJson(const MediaProbe& probe);

// "1 channel", "2 channels"
std::string ChannelCount(uint32_t count);

} // namespace Crix
