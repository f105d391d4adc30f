// CAVVideoFrame: the host's decoded picture, an IRawVideoFrame over a referenced AVFrame.
//
// The pixels are the AVFrame's; time (ms), duration, repeat count and duration and the flags
// live in the wrapper, because the chain retimes frames without touching pixels. Clone makes
// a new reference to the same buffers (no pixels are copied), owned by the caller; writers
// call MakeWritable first, which copies only when the buffers are shared. A frame whose
// decoder format has no code of its own reports kPixOther and keeps the AVFrame's format.
#pragma once

#include <cstdint>
#include <memory>

#include "host/zentro/av_handles.h"
#include "host/zentro/conversion_ahead.h"
#include "host/zentro/frame_owner.h"
#include "zentro/interfaces.h"

extern "C"
{
#include <libavutil/pixfmt.h>
}

namespace Zentro
{

class CAVVideoFrame : public IRawVideoFrame
{
public:
    // Takes the reference `frame` (not null, with a picture of a known size). Times start as
    // kNoFrameTime, duration 0, repeat 1 x 0 ms, flags 0.
    explicit CAVVideoFrame(AVFramePtr frame, FrameOwner owner = FrameOwner::kHolder);
    virtual ~CAVVideoFrame() = default;

    CAVVideoFrame(const CAVVideoFrame&) = delete;
    CAVVideoFrame& operator=(const CAVVideoFrame&) = delete;

    int32_t GetPixelFormat() override;
    void GetSize(uint32_t* width, uint32_t* height) override;
    int32_t GetTime() override { return time_; }
    void SetTime(int32_t ms) override { time_ = ms; }
    uint32_t GetRepeatCount() override { return repeat_count_; }
    uint32_t GetRepeatDuration() override { return repeat_duration_; }
    uint32_t GetPlaneCount() override;
    bool IsInterlaced(bool* top_field_first) override;
    uint8_t* GetPlaneInfo(uint32_t plane, uint32_t* row_bytes, uint32_t* pitch,
                          uint32_t* rows) override;
    void GetSampleAspect(uint32_t* num, uint32_t* den) override;
    uint32_t GetFlags() override { return flags_; }
    void Release() override;
    uint32_t GetFrameDuration() override { return duration_; }
    void SetDuration(uint32_t ms) override { duration_ = ms; }
    uint8_t* GetPlaneData(uint32_t plane) override;
    void SetRepeat(uint32_t count, uint32_t ms) override;
    IRawVideoFrame* Clone() override;
    bool IsWritable() override;
    void SetFlags(uint32_t flags) override { flags_ = flags; }

    // ---- for host code -------------------------------------------------------------------
    AVFrame* av() { return frame_.get(); }
    const AVFrame* av() const { return frame_.get(); }

    // Replaces the picture by `frame` (same rules as the constructor); timing stays, a prepared
    // conversion goes.
    void Reset(AVFramePtr frame);
    // The conversion its source prepared for this picture (null: none), which goes with it.
    void AttachPrepared(std::unique_ptr<CPreparedPicture> prepared);
    CPreparedPicture* Prepared() { return prepared_.get(); }
    // Makes the buffers exclusive to this frame (copying them only when shared); throws.
    void MakeWritable();
    // Copies time, duration, repeat and flags of another frame (any implementation).
    void CopyTimingFrom(IRawVideoFrame* other);

    // A new picture buffer of that format and size (pixels not initialised); throws
    // kErrHostUnsupported for an unmapped code or bad size.
    static AVFramePtr Allocate(int32_t code, int width, int height);
    static AVFramePtr AllocateAV(AVPixelFormat format, int width, int height);

    // Rows of a plane of `frame`: chroma planes have height >> chroma shift, rounded up so an
    // odd height keeps its last row.
    static int PlaneRows(const AVFrame* frame, int plane);

    // The host's own frame behind a boundary frame; null for another implementation's (a
    // plug-in's, a test's). This is the one place the host tells its own frames from others,
    // by their dynamic type: the boundary's frame table has no slot that could say who made a
    // frame, and its order is frozen. Those who ask only skip work that any frame allows:
    // referencing the pixels instead of copying them, taking the picture its source converted
    // ahead (CPreparedPicture), writing the pixels in place.
    static CAVVideoFrame* Own(IRawVideoFrame* frame);

    // A reference to the pixels of any IRawVideoFrame: a new reference when it is a
    // CAVVideoFrame, else a copy made through its plane table. Throws on a frame without
    // picture or with a format that has no FFmpeg equivalent.
    static AVFramePtr ReferencePixels(IRawVideoFrame* frame);

private:
    CAVVideoFrame* MakeClone();

    AVFramePtr frame_;
    FrameOwner owner_;
    int32_t time_;
    uint32_t duration_ = 0;
    uint32_t repeat_count_ = 1;
    uint32_t repeat_duration_ = 0;
    uint32_t flags_ = 0;
    std::unique_ptr<CPreparedPicture> prepared_;
};

} // namespace Zentro
