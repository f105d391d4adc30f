/*
 * Wraps a reference-counted AVFrame as a boundary video frame, and turns boundary frames back into
 * AVFrames for host code. A picture is checked when it enters, at construction or in Reset, so the
 * getters can read format, size and planes without checking again. Timing lives beside the picture
 * and is carried over separately, which lets clones share pixels and still be retimed.
 * ReferencePixels is the way in for frames of any implementation: the host's own are shared by
 * reference, others are copied plane by plane into a newly allocated picture.
 */
#include "host/zentro/video_frame.h"

#include <algorithm>

#include "host/zentro/host_error.h"
#include "host/zentro/picture_buffers.h"
#include "host/zentro/pixel_format_map.h"
#include "zentro/error_codes.h"
#include "zentro/pixel_formats.h"

extern "C"
{
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Zentro
{
namespace
{

// Later code uses the format's descriptor without a null test, so a format FFmpeg has no
// descriptor for must be refused here along with empty sizes.
void CheckPicture(const AVFrame* frame)
{
    if (!frame)
        throw CHostError(kErrBadPointer, "Bad pointer");
    if (frame->width <= 0 || frame->height <= 0 ||
        !av_pix_fmt_desc_get(AVPixelFormat(frame->format)))
        RaiseHostError(kErrBadValue, "video frame without a picture (%dx%d, format %d)",
                       frame->width, frame->height, frame->format);
}

// Lets callers pass null for each result they do not need.
template <typename T> void Put(T* out, T value)
{
    if (out)
        *out = value;
}

} // namespace

// With 4:2:0 (shift 1) and a height of 5, planes 1 and 2 have 3 rows, while luma and an alpha
// plane 3 keep 5. RGB planes 1 and 2 are colour planes, not chroma, and keep the full height. The
// frame's format must be a known one.
int CAVVideoFrame::PlaneRows(const AVFrame* frame, int plane)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool chroma = (plane == 1 || plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    return chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
}

CAVVideoFrame::CAVVideoFrame(AVFramePtr frame, FrameOwner owner)
    : frame_(std::move(frame)), owner_(owner), time_(kNoFrameTime)
{
    CheckPicture(frame_.get());
}

void CAVVideoFrame::Reset(AVFramePtr frame)
{
    // Checked before anything changes, so a refused frame leaves the old picture and its prepared
    // conversion in place.
    CheckPicture(frame.get());
    prepared_.reset();
    frame_ = std::move(frame);
}

void CAVVideoFrame::AttachPrepared(std::unique_ptr<CPreparedPicture> prepared)
{
    prepared_ = std::move(prepared);
}

int32_t CAVVideoFrame::GetPixelFormat()
{
    return PixelFormatFromAV(AVPixelFormat(frame_->format));
}

void CAVVideoFrame::GetSize(uint32_t* width, uint32_t* height)
{
    Put(width, uint32_t(frame_->width));
    Put(height, uint32_t(frame_->height));
}

uint32_t CAVVideoFrame::GetPlaneCount()
{
    // FFmpeg answers an unknown format with a negative error code, which would become a huge count
    // when cast to unsigned.
    return uint32_t(std::max(0, av_pix_fmt_count_planes(AVPixelFormat(frame_->format))));
}

bool CAVVideoFrame::IsInterlaced(bool* top_field_first)
{
    Put(top_field_first, frame_->top_field_first != 0);
    return frame_->interlaced_frame != 0;
}

uint8_t* CAVVideoFrame::GetPlaneInfo(uint32_t plane, uint32_t* row_bytes, uint32_t* pitch,
                                     uint32_t* rows)
{
    // Cleared first, so a caller that ignores the null return for a bad plane reads zeros, not
    // leftover values.
    Put(row_bytes, 0u);
    Put(pitch, 0u);
    Put(rows, 0u);
    uint8_t* data = GetPlaneData(plane);
    if (!data)
        return nullptr;
    const int bytes =
        av_image_get_linesize(AVPixelFormat(frame_->format), frame_->width, int(plane));
    Put(row_bytes, uint32_t(std::max(0, bytes)));
    Put(pitch, uint32_t(frame_->linesize[plane]));
    Put(rows, uint32_t(PlaneRows(frame_.get(), int(plane))));
    return data;
}

void CAVVideoFrame::GetSampleAspect(uint32_t* num, uint32_t* den)
{
    const AVRational sar = frame_->sample_aspect_ratio;
    const bool known = sar.num > 0 && sar.den > 0;
    // An unknown aspect, such as FFmpeg's 0/1, is reported as 0 and 0, never as half a ratio.
    Put(num, known ? uint32_t(sar.num) : 0u);
    Put(den, known ? uint32_t(sar.den) : 0u);
}

void CAVVideoFrame::Release()
{
    // For any other owner this does nothing: the holder destroys the frame itself, and deleting
    // here would free it twice.
    if (owner_ == FrameOwner::kCaller)
        delete this;
}

uint8_t* CAVVideoFrame::GetPlaneData(uint32_t plane)
{
    if (plane >= GetPlaneCount() || plane >= AV_NUM_DATA_POINTERS)
        return nullptr;
    return frame_->data[plane];
}

void CAVVideoFrame::SetRepeat(uint32_t count, uint32_t ms)
{
    repeat_count_ = count;
    repeat_duration_ = ms;
}

IRawVideoFrame* CAVVideoFrame::Clone()
{
    return HostGuarded<IRawVideoFrame*>(nullptr, [&] { return MakeClone(); });
}

CAVVideoFrame* CAVVideoFrame::MakeClone()
{
    // The clone shares its buffers with this frame, so neither is writable until the other
    // reference goes or MakeWritable copies. The prepared conversion is not passed on.
    auto copy = new CAVVideoFrame(RefAVFrame(frame_.get()), FrameOwner::kCaller);
    copy->CopyTimingFrom(this);
    return copy;
}

bool CAVVideoFrame::IsWritable()
{
    return av_frame_is_writable(frame_.get()) != 0;
}

void CAVVideoFrame::MakeWritable()
{
    // When the buffers are shared this moves the frame to new ones, so plane pointers fetched
    // earlier must be fetched again.
    FFCheck(av_frame_make_writable(frame_.get()), "av_frame_make_writable");
}

void CAVVideoFrame::CopyTimingFrom(IRawVideoFrame* other)
{
    time_ = other->GetTime();
    duration_ = other->GetFrameDuration();
    repeat_count_ = other->GetRepeatCount();
    repeat_duration_ = other->GetRepeatDuration();
    flags_ = other->GetFlags();
}

AVFramePtr CAVVideoFrame::Allocate(int32_t code, int width, int height)
{
    const AVPixelFormat format = PixelFormatToAV(code);
    if (format == AV_PIX_FMT_NONE)
        RaiseHostError(kErrHostUnsupported, "pixel format code %d is not supported", code);
    return AllocateAV(format, width, height);
}

AVFramePtr CAVVideoFrame::AllocateAV(AVPixelFormat format, int width, int height)
{
    if (!av_pix_fmt_desc_get(format))
        RaiseHostError(kErrHostUnsupported, "pixel format %d is not supported", int(format));
    // Sizes from a foreign frame arrive here cast from unsigned, so one above the int range shows
    // up as negative and is refused.
    if (width <= 0 || height <= 0 ||
        av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
        RaiseHostError(kErrBadValue, "bad picture size %dx%d", width, height);
    return PooledPicture(format, width, height);
}

CAVVideoFrame* CAVVideoFrame::Own(IRawVideoFrame* frame)
{
    return dynamic_cast<CAVVideoFrame*>(frame);
}

AVFramePtr CAVVideoFrame::ReferencePixels(IRawVideoFrame* frame)
{
    if (!frame)
        throw CHostError(kErrBadPointer, "Bad pointer");
    // No pixels are copied here, so the result must be made writable before it is drawn on.
    if (CAVVideoFrame* own = Own(frame))
        return RefAVFrame(own->av());
    uint32_t width = 0;
    uint32_t height = 0;
    frame->GetSize(&width, &height);
    const int32_t code = frame->GetPixelFormat();
    AVFramePtr copy = Allocate(code, int(width), int(height));
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(copy->format));
    for (int p = 0; p < planes; ++p)
    {
        uint32_t row_bytes = 0;
        uint32_t pitch = 0;
        uint32_t rows = 0;
        const uint8_t* data = frame->GetPlaneInfo(uint32_t(p), &row_bytes, &pitch, &rows);
        if (!data)
            RaiseHostError(kErrBadValue, "video frame holds no picture in plane %d", p);
        const int own_bytes = av_image_get_linesize(AVPixelFormat(copy->format), copy->width, p);
        const int own_rows = PlaneRows(copy.get(), p);
        // The foreign table may describe its planes differently; never read past what it gave.
        const int copy_bytes = std::min<int64_t>(own_bytes, std::min<int64_t>(row_bytes, pitch));
        // The minimum is taken in 64 bits because a large unsigned row count would turn negative
        // as an int; the result fits since it never exceeds own_rows. With 540 own rows and 538
        // offered, 538 are copied.
        const int copy_rows = std::min<int64_t>(own_rows, rows);
        av_image_copy_plane(copy->data[p], copy->linesize[p], data, int(pitch), copy_bytes,
                            copy_rows);
    }
    return copy;
}

} // namespace Zentro
