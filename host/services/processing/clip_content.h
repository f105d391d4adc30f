// A clip watermark: the frames of a movie file, picked by the time since the watermark
// appeared, repeated from the start when `loop` is set.
#pragma once

#include <memory>
#include <string>

#include "host/services/processing/media_decoder.h"
#include "host/services/processing/watermark_content.h"

namespace HostServices
{

class CClipContent : public IWatermarkContent
{
public:
    // Opens the clip (under rules); throws as CMediaDecoder does, or when it has no frame at all.
    CClipContent(const std::string& path, bool loop, const Zentro::MediaInputRules& rules);

    const Tevlin::RgbaPicture* PictureAt(int64_t ms, int32_t canvas_w, int32_t canvas_h,
                                         bool* past_end) override;
    uint64_t Generation() const override { return generation_; }
    void* QueryInterface(const char*) override { return nullptr; }
    void SetParam(const char*, const char*) override {}

private:
    // Decodes forward until the frame shown at ms is current.
    void AdvanceTo(int64_t ms);
    // Decodes the frame after the current one into pending_ (none at the end).
    void FetchPending();
    void Restart();

    CMediaDecoder decoder_;
    bool loop_;
    int64_t length_ms_ = 0; // known once the end was reached
    Tevlin::RgbaPicture current_;
    int64_t current_ms_ = -1;       // time of current_, -1 before the first frame
    int64_t last_duration_ms_ = 40; // how long current_ is shown
    bool have_interval_ = false;    // last_duration_ms_ was measured between two frames
    FramePtr pending_;              // decoded frame after current_, not yet shown
    int64_t pending_ms_ = 0;
    bool ended_ = false; // no frame after current_
    uint64_t generation_ = 0;
};

} // namespace HostServices
