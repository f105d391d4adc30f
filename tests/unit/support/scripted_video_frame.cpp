/*
 * Builds video frames whose picture carries a chosen number: plane 0 is zero except for diagonal
 * bytes that sum to the spec's feature, and FrameFeature computes that number from a frame's plane
 * 0. The constructor rejects a number the picture cannot hold before it lays out the planes.
 * Copies keep the origin serial, pixels and marks, so a test can trace a frame through cloning and
 * processing. Constructors and destructor keep the live counts in step, with caller-owned frames
 * also counted apart.
 */
#include "unit/support/scripted_video_frame.h"

#include <algorithm>
#include <stdexcept>

#include "unit/support/live_objects.h"
#include "unit/support/scripted_frame_ownership.h"
#include "utils/frame_fingerprint.h"

namespace cliprow_test
{

namespace
{

uint64_t NextSerial()
{
    static uint64_t serial = 0;
    // Serials start at 1, so 0 never names a frame.
    return ++serial;
}

uint32_t DiagonalLength(uint32_t rows)
{
    return std::min<uint32_t>(300, rows);
}

// The diagonal bytes data[i * pitch + i] that lie inside a plane of rows x pitch bytes.
uint32_t DiagonalInPlane(uint32_t pitch, uint32_t rows)
{
    uint32_t n = 0;
    // Offsets past a row's end wrap into the next row and still count: pitch 4 with 6 rows gives
    // 0, 5, 10, 15 and 20 inside 24 bytes, so 5. The size_t casts keep the products from wrapping
    // at 32 bits.
    while (n < DiagonalLength(rows) &&
           static_cast<size_t>(n) * pitch + n < static_cast<size_t>(pitch) * rows)
        ++n;
    return n;
}

} // namespace

int32_t FrameFeature(Zentro::IRawVideoFrame* frame)
{
    if (!frame)
        return -1;
    uint32_t row_bytes = 0, pitch = 0, rows = 0;
    const uint8_t* data = frame->GetPlaneInfo(0, &row_bytes, &pitch, &rows);
    if (!data)
        return -1;
    return static_cast<int32_t>(Zentro::PlaneFingerprint(data, pitch, rows));
}

ScriptedVideoFrame::ScriptedVideoFrame(const VideoFrameSpec& frame_spec, Owner owner)
    : spec_(frame_spec), owner_(owner), origin_(NextSerial())
{
    // A 64x48 picture has 48 diagonal bytes and so holds at most 12240. The throw comes before the
    // live counts rise, which matters because no destructor runs for a frame that failed to
    // construct.
    const int64_t capacity =
        255 * static_cast<int64_t>(DiagonalInPlane(frame_spec.width, frame_spec.height));
    if (frame_spec.feature < 0 || frame_spec.feature > capacity)
        throw std::invalid_argument("frame feature does not fit the picture's diagonal");
    LayOutPlanes();
    ++Live().video_frames;
    if (owner_ == Owner::Caller)
        ++Live().video_clones;
}

// The planes are copied in full, so writing to one frame's pixels leaves the other's alone.
ScriptedVideoFrame::ScriptedVideoFrame(const ScriptedVideoFrame& other, Owner owner)
    : spec_(other.spec_), owner_(owner), origin_(other.origin_), repeat_count_(other.repeat_count_),
      repeat_ms_(other.repeat_ms_), flags_(other.flags_), planes_(other.planes_),
      marks_(other.marks_)
{
    // The scripted failure belongs to the original only; the copy can be cloned.
    spec_.clone_fails = false;
    ++Live().video_frames;
    if (owner_ == Owner::Caller)
        ++Live().video_clones;
}

ScriptedVideoFrame::~ScriptedVideoFrame()
{
    --Live().video_frames;
    // owner_ is set only at construction, so this undoes exactly what the constructor counted.
    if (owner_ == Owner::Caller)
        --Live().video_clones;
}

ScriptedVideoFrame* ScriptedVideoFrame::From(Zentro::IRawVideoFrame* frame)
{
    return dynamic_cast<ScriptedVideoFrame*>(frame);
}

void ScriptedVideoFrame::LayOutPlanes()
{
    planes_.clear();
    // The pitch is the row's width, as a host lays out a tight plane: on a picture narrower
    // than it is tall the diagonal leaves the plane, and the feature is held by the part
    // inside it.
    Plane luma;
    luma.row_bytes = spec_.width;
    luma.pitch = spec_.width;
    luma.rows = spec_.height;
    luma.data.assign(static_cast<size_t>(luma.pitch) * luma.rows, 0);
    int32_t remaining = spec_.feature;
    // Fills each byte to 255 before moving on: a feature of 600 becomes 255, 255, 90.
    for (uint32_t i = 0; i < DiagonalInPlane(luma.pitch, luma.rows) && remaining > 0; ++i)
    {
        const int32_t value = std::min(remaining, 255);
        luma.data[static_cast<size_t>(i) * luma.pitch + i] = static_cast<uint8_t>(value);
        remaining -= value;
    }
    planes_.push_back(std::move(luma));

    uint32_t chroma_planes = 0;
    // Halves are rounded up, so a width of 65 gives 33 chroma columns.
    uint32_t chroma_w = (spec_.width + 1) / 2, chroma_h = (spec_.height + 1) / 2;
    switch (spec_.pixel_format)
    {
    case Zentro::kPixYUV420P:
    case Zentro::kPixYUVJ420P:
        chroma_planes = 2;
        break;
    case Zentro::kPixYUV422P:
        chroma_planes = 2;
        chroma_h = spec_.height;
        break;
    case Zentro::kPixYUV444P:
        chroma_planes = 2;
        chroma_w = spec_.width;
        chroma_h = spec_.height;
        break;
    // The two chroma components share one plane of full width and half height: 64x24 for a 64x48
    // picture.
    case Zentro::kPixNV12:
        chroma_planes = 1;
        chroma_w = spec_.width;
        break;
    // Other formats get plane 0 alone.
    default:
        break;
    }
    for (uint32_t p = 0; p < chroma_planes; ++p)
    {
        Plane chroma;
        chroma.row_bytes = chroma.pitch = chroma_w;
        chroma.rows = chroma_h;
        chroma.data.assign(static_cast<size_t>(chroma_w) * chroma_h, 128);
        planes_.push_back(std::move(chroma));
    }
}

void ScriptedVideoFrame::Reshape(int32_t pixel_format, uint32_t width, uint32_t height)
{
    spec_.pixel_format = pixel_format;
    spec_.width = width;
    spec_.height = height;
    spec_.feature =
        std::min<int32_t>(spec_.feature, 255 * static_cast<int32_t>(DiagonalLength(height)));
    // The planes are replaced, so pointers obtained earlier from GetPlaneInfo become invalid and
    // pixels written through them are lost.
    LayOutPlanes();
}

void ScriptedVideoFrame::GetSize(uint32_t* width, uint32_t* height)
{
    if (width)
        *width = spec_.width;
    if (height)
        *height = spec_.height;
}

// One flag answers both questions: an interlaced frame always reports top field first.
bool ScriptedVideoFrame::IsInterlaced(bool* top_field_first)
{
    if (top_field_first)
        *top_field_first = spec_.interlaced;
    return spec_.interlaced;
}

uint8_t* ScriptedVideoFrame::GetPlaneInfo(uint32_t plane, uint32_t* row_bytes, uint32_t* pitch,
                                          uint32_t* rows)
{
    // On null the out values stay untouched. GetPlaneCount still reports the planes of a frame
    // without a picture.
    if (!spec_.has_picture || plane >= planes_.size())
        return nullptr;
    Plane& p = planes_[plane];
    if (row_bytes)
        *row_bytes = p.row_bytes;
    if (pitch)
        *pitch = p.pitch;
    if (rows)
        *rows = p.rows;
    return p.data.data();
}

void ScriptedVideoFrame::GetSampleAspect(uint32_t* num, uint32_t* den)
{
    if (num)
        *num = 1;
    if (den)
        *den = 1;
}

uint8_t* ScriptedVideoFrame::GetPlaneData(uint32_t plane)
{
    return GetPlaneInfo(plane, nullptr, nullptr, nullptr);
}

void ScriptedVideoFrame::SetRepeat(uint32_t count, uint32_t ms)
{
    repeat_count_ = count;
    repeat_ms_ = ms;
}

void ScriptedVideoFrame::Release()
{
    ReleaseScriptedFrame(this);
}

Zentro::IRawVideoFrame* ScriptedVideoFrame::Clone()
{
    return CloneScriptedFrame(*this, "scripted_video_frame");
}

} // namespace cliprow_test
