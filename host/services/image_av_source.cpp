// A still picture played as video.
#include "host/services/image_av_source.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

constexpr const char* kWhere = "ImageSource";

char* CopyText(const std::string& text)
{
    // The extra byte takes the terminating zero, which the copy below includes.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

void DescribeStill(const AVFrame* picture, const std::string& codec_name, Zentro::AVMovieInfo* info)
{
    info->format_name = CopyText("image");
    // calloc leaves every stream field not set below at zero.
    info->streams =
        static_cast<Zentro::AVStreamInfo*>(std::calloc(1, sizeof(Zentro::AVStreamInfo)));
    if (!info->streams)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    // Set only once the array exists, so a failed allocation does not leave a count without
    // streams.
    info->stream_count = 1;
    Zentro::AVStreamInfo& s = info->streams[0];
    s.kind = Zentro::kStreamVideo;
    s.id = 0;
    s.codec_name = CopyText(codec_name);
    s.width = static_cast<uint32_t>(picture->width);
    s.height = static_cast<uint32_t>(picture->height);
    // The rate is a fraction: 1000 / 40 gives 25 frames a second. It describes the default frame
    // duration and does not follow a later change of property 3.
    s.rate_den = CImageAVSource::kDefaultFrameMs;
    s.rate_num = 1000;
    // Width to height in thousandths, rounded down: 1920 x 1080 gives 1777. A height of zero gives
    // 0 instead of a division by zero.
    s.aspect = s.height ? s.width * 1000 / s.height : 0;
    s.duration = 0.0; // no length of its own: an item's trim gives it one
}

CImageAVSource::CImageAVSource(FramePtr picture, const std::string& codec_name)
    : picture_(std::move(picture))
{
    // The description is read from the member, because the parameter is empty after the move.
    DescribeStill(picture_.get(), codec_name, &movie_.info);
}

// The casts matter: with several base classes each interface may lie at its own address within the
// object, and a void pointer can only be turned back into the type it was made from.
void* CImageAVSource::QueryInterface(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "IAVSourceSetProperty") == 0)
        return static_cast<Zentro::IAVSourcePropertySet*>(this);
    if (std::strcmp(name, "avsourceextinterface") == 0)
        return static_cast<Zentro::IAVSourceExt*>(this);
    return nullptr;
}

void CImageAVSource::Release()
{
    delete this;
}

bool CImageAVSource::Seek(uint32_t ms)
{
    // Frames handed out by the last read end here, not only at the next read.
    delivery_.Clear();
    // The first frame shown at or after ms.
    next_frame_ = (static_cast<uint64_t>(ms) + frame_ms_ - 1) / frame_ms_;
    // Until the next read the position is the time asked for, even between frames; ReadFrame then
    // replaces it with the start of the frame it gives. After Seek(50) with 40 ms frames it goes
    // from 50 to 80, as (50 + 39) / 40 is frame 2.
    position_ms_ = ms;
    end_ = false;
    // A target past the end succeeds too; the next ReadFrame finds no frame there and sets end_.
    return true;
}

bool CImageAVSource::ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t)
{
    return Zentro::HostGuarded(
        false, kWhere,
        [&]
        {
            if (!result)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            // The old frame is dropped and the result emptied before the checks below, so a
            // refused kind or the end leaves no stale pointer in result.
            delivery_.Clear();
            result->frame = nullptr;
            result->kind = 0;
            if (wanted_kind != 0 && wanted_kind != static_cast<int32_t>(Zentro::kStreamVideo))
                Zentro::RaiseHostError(Zentro::kErrHostNoStream, "a still has no stream of kind %d",
                                       wanted_kind);
            // Compared in 64 bits, before the cast. End is at most INT32_MAX, so a time that
            // passes fits both the uint32_t and the int32_t below.
            if (FrameTime(next_frame_) >= End())
            {
                end_ = true;
                return false;
            }
            const uint32_t time = static_cast<uint32_t>(FrameTime(next_frame_));
            // The last frame is cut at the end: a length of 100 ms with 40 ms frames gives 40, 40
            // and 20.
            const uint32_t duration = std::min(frame_ms_, End() - time);
            result->frame = delivery_.Video(Zentro::RefAVFrame(picture_.get()),
                                            static_cast<int32_t>(time), duration);
            result->kind = Zentro::kStreamVideo;
            result->stream_index = 0;
            result->data_flag = 0;
            result->start_marks = 0xFFFF0000u; // video delivered, never any audio
            ++next_frame_;
            position_ms_ = time;
            return true;
        });
}

uint32_t CImageAVSource::End() const
{
    return length_ms_ != 0 ? length_ms_ : static_cast<uint32_t>(INT32_MAX);
}

void CImageAVSource::GetStreams(uint32_t* has_video, uint32_t* has_audio)
{
    if (has_video)
        *has_video = 1;
    if (has_audio)
        *has_audio = 0;
}

bool CImageAVSource::SetProperty(int32_t id, int32_t value)
{
    // Zero is refused as well as negative values: a frame duration of 0 would divide by zero in
    // Seek, and a length of 0 means that none is set.
    if ((id != kPropertyLength && id != kPropertyFrameDuration) || value <= 0)
    {
        Zentro::SetHostError(Zentro::kErrHostUnsupported,
                             "still picture property " + std::to_string(id) + " = " +
                                 std::to_string(value) + " is not supported",
                             kWhere);
        return false;
    }
    // Both take effect from the next read or seek. next_frame_ is an index, not a time, so a new
    // frame duration moves it: frame 3 is due at 120 ms with 40 ms frames but at 300 ms with 100
    // ms frames.
    if (id == kPropertyLength)
        length_ms_ = static_cast<uint32_t>(value);
    else
        frame_ms_ = static_cast<uint32_t>(value);
    return true;
}

// value is the position of a selection and only 0 exists. The result tells whether it was found;
// the stream id goes to out, which may be null here but not in the next two methods.
uint32_t CImageAVSource::GetSelectedStreamId(uint32_t value, int32_t* out)
{
    if (value != 0)
        return 0;
    if (out)
        *out = 0;
    return 1;
}

bool CImageAVSource::GetSelectionKind(uint32_t value, int32_t* out)
{
    if (value != 0 || !out)
        return false;
    *out = static_cast<int32_t>(Zentro::kStreamVideo);
    return true;
}

bool CImageAVSource::GetSelectionPosition(uint32_t value, int32_t* out)
{
    if (value != 0 || !out)
        return false;
    *out = static_cast<int32_t>(position_ms_);
    return true;
}

// The count is both returned and stored, whatever the first argument is.
uint32_t CImageAVSource::GetSelectionCount(uint32_t, int32_t* out)
{
    if (out)
        *out = 1;
    return 1;
}

} // namespace HostServices
