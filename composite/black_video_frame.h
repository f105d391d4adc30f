// CBlackVideoFrame: a black picture of the plug-in's own (YUV 4:2:0, limited range: luma 16,
// chroma 128), for the share of an item whose clip cannot be played. Copies share the pixels,
// which are never written: the frame is not writable, so stages that draw make their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zentro/interfaces.h"

namespace Zentro
{

class CBlackVideoFrame final : public IRawVideoFrame
{
public:
    // The largest picture made, as the reference host's limit: 8192 x 8192 pixels.
    static constexpr uint64_t kMaxPixels = uint64_t{8192} * 8192;

    // A black picture of width x height at time_ms lasting duration_ms; null when the size is
    // 0 or larger than kMaxPixels. Released with Release.
    static CBlackVideoFrame* Create(uint32_t width, uint32_t height, int32_t time_ms,
                                    uint32_t duration_ms);

    int32_t GetPixelFormat() override;
    void GetSize(uint32_t* width, uint32_t* height) override;
    int32_t GetTime() override { return time_; }
    void SetTime(int32_t ms) override { time_ = ms; }
    uint32_t GetRepeatCount() override { return repeat_count_; }
    uint32_t GetRepeatDuration() override { return repeat_ms_; }
    uint32_t GetPlaneCount() override { return 3; }
    bool IsInterlaced(bool* top_field_first) override;
    uint8_t* GetPlaneInfo(uint32_t plane, uint32_t* row_bytes, uint32_t* pitch,
                          uint32_t* rows) override;
    void GetSampleAspect(uint32_t* num, uint32_t* den) override;
    uint32_t GetFlags() override { return flags_; }
    void Release() override { delete this; }
    uint32_t GetFrameDuration() override { return duration_; }
    void SetDuration(uint32_t ms) override { duration_ = ms; }
    uint8_t* GetPlaneData(uint32_t plane) override;
    void SetRepeat(uint32_t count, uint32_t ms) override;
    IRawVideoFrame* Clone() override;
    bool IsWritable() override { return false; }
    void SetFlags(uint32_t flags) override { flags_ = flags; }

private:
    struct Pixels
    {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> planes[3];
        uint32_t row_bytes[3] = {0, 0, 0};
        uint32_t rows[3] = {0, 0, 0};
    };

    explicit CBlackVideoFrame(std::shared_ptr<Pixels> pixels) : pixels_(std::move(pixels)) {}
    CBlackVideoFrame(const CBlackVideoFrame&) = default;
    CBlackVideoFrame& operator=(const CBlackVideoFrame&) = delete;
    ~CBlackVideoFrame() = default;

    std::shared_ptr<Pixels> pixels_;
    int32_t time_ = 0;
    uint32_t duration_ = 0;
    uint32_t repeat_count_ = 1;
    uint32_t repeat_ms_ = 0;
    uint32_t flags_ = 0;
};

} // namespace Zentro
