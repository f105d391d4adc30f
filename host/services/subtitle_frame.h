// CSubtitleFrame: one subtitle cue delivered by a host source as a kind 3 frame. The frame
// belongs to the source that delivered it; Release gives nothing up.
#pragma once

#include <cstdint>
#include <string>

#include "zentro/interfaces.h"

namespace HostServices
{

class CSubtitleFrame final : public Zentro::IAVSubtitleFrame
{
public:
    CSubtitleFrame(std::string text, int32_t time_ms, uint32_t duration_ms, int32_t stream_id)
        : text_(std::move(text)), time_(time_ms), duration_(duration_ms), stream_id_(stream_id)
    {
    }

    void Release() override {}
    const char* GetText() override { return text_.c_str(); }
    int32_t GetTime() override { return time_; }
    uint32_t GetDuration() override { return duration_; }
    int32_t GetStreamId() override { return stream_id_; }
    void SetTime(int32_t ms) override { time_ = ms; }

private:
    std::string text_;
    int32_t time_;
    uint32_t duration_;
    int32_t stream_id_;
};

} // namespace HostServices
