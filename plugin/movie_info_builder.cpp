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

constexpr uint32_t kDefaultWidth = 640;
constexpr uint32_t kDefaultHeight = 480;
constexpr uint32_t kDefaultRateDen = 1;
constexpr uint32_t kDefaultRateNum = 30;

// What the first item that knows its frame size says about the picture.
struct ReferencePicture
{
    uint32_t width = kDefaultWidth;
    uint32_t height = kDefaultHeight;
    uint32_t rate_den = kDefaultRateDen;
    uint32_t rate_num = kDefaultRateNum;
    uint32_t aspect = 0;
};

ReferencePicture FindReferencePicture(const CCliprowTimeLine& timeline)
{
    ReferencePicture picture;
    for (const std::unique_ptr<TimeLineItem>& owned : timeline.items)
    {
        const TimeLineItem& item = *owned;
        if (item.info.org_width == 0 || item.info.org_height == 0)
            continue;
        // Signed arithmetic: margins that eat the whole picture must not wrap to a huge size.
        const int64_t width = int64_t{item.info.org_width} - item.crop_left - item.crop_right +
                              item.pad_left + item.pad_right;
        const int64_t height = int64_t{item.info.org_height} - item.crop_top - item.crop_bottom +
                               item.pad_top + item.pad_bottom;
        picture.aspect = item.info.org_aspect;
        if (width > 0 && height > 0)
        {
            picture.width = static_cast<uint32_t>(width);
            picture.height = static_cast<uint32_t>(height);
            picture.rate_den = FrameRateDen(item.info.org_framerate);
            picture.rate_num = FrameRateNum(item.info.org_framerate);
        }
        break;
    }
    return picture;
}

char* CopyText(const char* text)
{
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
    ReferencePicture reference;
    if (!size_set || !rate_set)
        reference = FindReferencePicture(timeline);
    stream->width = size_set ? timeline.width : reference.width;
    stream->height = size_set ? timeline.height : reference.height;
    if (rate_set)
    {
        stream->rate_den = 1001;
        stream->rate_num = static_cast<uint32_t>(rate.grid_rate());
    }
    else
    {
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

void BuildMovieInfo(const CCliprowTimeLine& timeline, AVMovieInfo* info)
{
    const bool has_video = WantsVideo(timeline.mode);
    const bool has_audio = WantsAudio(timeline.mode);
    const uint32_t count = (has_video ? 1u : 0u) + (has_audio ? 1u : 0u);

    info->format_name = CopyText("crix");
    info->streams = static_cast<AVStreamInfo*>(std::calloc(count, sizeof(AVStreamInfo)));
    if (!info->streams)
        CLIPROW_RAISE(kErrNoMemory, "No enough memory");
    info->stream_count = count;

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
        audio->id = static_cast<int32_t>(next++);
        audio->duration = seconds;
        FillAudio(timeline, audio);
    }
}

} // namespace Zentro
