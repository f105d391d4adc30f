/*
 * Describes a timeline to the host as a movie of up to two raw streams, video before audio,
 * depending on the timeline's mode. BuildMovieInfo allocates the record's parts and sets what both
 * kinds share, then FillVideo and FillAudio add the format. Settings of the timeline win; a
 * missing frame rate comes from a reference picture.
 */
#include "plugin/movie_info_builder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/base_exception.h"
#include "utils/frame_rate.h"
#include "zentro/error_codes.h"

namespace Zentro
{

namespace
{

char* CopyText(const char* text)
{
    // The extra byte carries the terminating zero along in the copy.
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (!copy)
        CLIPROW_RAISE(kErrNoMemory, "No enough memory");
    std::memcpy(copy, text, size);
    return copy;
}

void FillVideo(const CCliprowTimeLine& timeline, AVStreamInfo* stream)
{
    stream->codec_name = CopyText("rawvideo");
    const bool size_set = timeline.width != 0 && timeline.height != 0;
    const CFrameRate rate = CFrameRate::FromFps(timeline.fps);
    const bool rate_set = rate.IsSet();
    // A timeline that sets both takes nothing from its items' pictures.
    const ReferencePicture reference =
        size_set && rate_set ? ReferencePicture{} : timeline.GetReferencePicture();
    timeline.GetMovieFrameSize(&stream->width, &stream->height);
    if (rate_set)
    {
        // The rate is a fraction over a fixed 1001: a grid rate of 30000 would read as 30000/1001,
        // about 29.97 frames per second.
        stream->rate_den = 1001;
        stream->rate_num = static_cast<uint32_t>(rate.grid_rate());
    }
    else
    {
        // With no rate set, the condition above has fetched the timeline's reference picture, so
        // this is never the empty default.
        stream->rate_den = reference.rate_den;
        stream->rate_num = reference.rate_num;
    }
    stream->aspect = reference.aspect;
}

void FillAudio(const CCliprowTimeLine& timeline, AVStreamInfo* stream)
{
    timeline.GetMovieAudioFormat(&stream->sample_rate, &stream->channels);
}

} // namespace

// info must have been reset, since its pointers are overwritten without being freed.
void BuildMovieInfo(const CCliprowTimeLine& timeline, AVMovieInfo* info)
{
    const bool has_video = WantsVideo(timeline.mode);
    const bool has_audio = WantsAudio(timeline.mode);
    const uint32_t count = (has_video ? 1u : 0u) + (has_audio ? 1u : 0u);

    info->format_name = CopyText("crix");
    info->streams = static_cast<AVStreamInfo*>(std::calloc(count, sizeof(AVStreamInfo)));
    if (!info->streams)
        CLIPROW_RAISE(kErrNoMemory, "No enough memory");
    // Set before the streams are filled, so that if CopyText raises, the count already matches the
    // zeroed array.
    info->stream_count = count;

    // Dividing by 1000.0 keeps the fraction: 2500 becomes 2.5 seconds.
    const double seconds = timeline.GetPlayableDuration() / 1000.0;
    uint32_t next = 0;
    if (has_video)
    {
        AVStreamInfo* video = &info->streams[next];
        video->kind = kStreamVideo;
        video->id = static_cast<int32_t>(next++);
        video->duration = seconds;
        FillVideo(timeline, video);
    }
    if (has_audio)
    {
        AVStreamInfo* audio = &info->streams[next];
        audio->kind = kStreamAudio;
        // The id equals the index in the array: audio is 1 after a video stream and 0 when alone.
        audio->id = static_cast<int32_t>(next++);
        audio->duration = seconds;
        FillAudio(timeline, audio);
    }
}

} // namespace Zentro
