// ScriptedVideoFrame: a host video frame whose every property a test chooses, with a picture
// whose first-plane diagonal sums to a chosen frame feature.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zentro/interfaces.h"
#include "zentro/pixel_formats.h"

namespace cliprow_test
{

struct VideoFrameSpec
{
    int32_t pixel_format = Zentro::kPixYUV420P;
    uint32_t width = 64;
    uint32_t height = 48;
    int32_t time = 0;       // ms; Zentro::kNoFrameTime for a frame without time
    uint32_t duration = 40; // ms
    // Sum of plane 0's bytes data[i * pitch + i], i < min(300, rows). Must lie within
    // 0 .. 255 * min(300, height); the constructor throws std::invalid_argument otherwise.
    int32_t feature = 0;
    bool writable = true;
    bool interlaced = false;
    bool has_picture = true;  // false: GetPlaneData/GetPlaneInfo give null
    bool clone_fails = false; // Clone returns null and records 10021007 in the error object
};

// The frame feature as the plug-in computes it, from any frame (-1 without a picture).
int32_t FrameFeature(Zentro::IRawVideoFrame* frame);

class ScriptedVideoFrame : public Zentro::IRawVideoFrame
{
public:
    // Source: the frame stays with whoever made it (a source or a processing object); Release
    // on it is a reader's mistake and only counted (LiveObjects::owned_frame_releases).
    // Caller: a clone; Release deletes it.
    enum class Owner
    {
        Source,
        Caller
    };

    ScriptedVideoFrame(const VideoFrameSpec& frame_spec, Owner owner);
    ScriptedVideoFrame(const ScriptedVideoFrame& other, Owner owner);
    ScriptedVideoFrame& operator=(const ScriptedVideoFrame&) = delete;
    virtual ~ScriptedVideoFrame();

    // The scripted frame behind a boundary pointer, or null for a frame of another kind.
    static ScriptedVideoFrame* From(Zentro::IRawVideoFrame* frame);

    int32_t GetPixelFormat() override { return spec_.pixel_format; }
    void GetSize(uint32_t* width, uint32_t* height) override;
    int32_t GetTime() override { return spec_.time; }
    void SetTime(int32_t ms) override { spec_.time = ms; }
    uint32_t GetRepeatCount() override { return repeat_count_; }
    uint32_t GetRepeatDuration() override { return repeat_ms_; }
    uint32_t GetPlaneCount() override { return static_cast<uint32_t>(planes_.size()); }
    bool IsInterlaced(bool* top_field_first) override;
    uint8_t* GetPlaneInfo(uint32_t plane, uint32_t* row_bytes, uint32_t* pitch,
                          uint32_t* rows) override;
    void GetSampleAspect(uint32_t* num, uint32_t* den) override;
    uint32_t GetFlags() override { return flags_; }
    void Release() override;
    uint32_t GetFrameDuration() override { return spec_.duration; }
    void SetDuration(uint32_t ms) override { spec_.duration = ms; }
    uint8_t* GetPlaneData(uint32_t plane) override;
    void SetRepeat(uint32_t count, uint32_t ms) override;
    Zentro::IRawVideoFrame* Clone() override;
    bool IsWritable() override { return spec_.writable; }
    void SetFlags(uint32_t flags) override { flags_ = flags; }

    // Test side.
    const VideoFrameSpec& frame_spec() const { return spec_; }
    Owner owner() const { return owner_; }
    // Serial number of the scripted frame this one was first made as (clones keep it).
    uint64_t origin() const { return origin_; }
    // Names of the processing steps applied to this frame or its ancestors, in order.
    const std::vector<std::string>& marks() const { return marks_; }
    void AddMark(const std::string& mark) { marks_.push_back(mark); }
    // Changes format and size; the picture is laid out again with the same feature (capped at
    // what the new size can carry).
    void Reshape(int32_t pixel_format, uint32_t width, uint32_t height);
    void SetInterlaced(bool interlaced) { spec_.interlaced = interlaced; }

private:
    struct Plane
    {
        std::vector<uint8_t> data;
        uint32_t row_bytes = 0;
        uint32_t pitch = 0;
        uint32_t rows = 0;
    };

    void LayOutPlanes();

    VideoFrameSpec spec_;
    Owner owner_;
    uint64_t origin_;
    uint32_t repeat_count_ = 1;
    uint32_t repeat_ms_ = 0;
    uint32_t flags_ = 0;
    std::vector<Plane> planes_;
    std::vector<std::string> marks_;
};

} // namespace cliprow_test
