// The subtitle overlay of libtevlin: an IAVCaptionOverlay that burns the cues of an SRT, ASS
// or SSA file into frames with libass.
//
// States: kOverlayIdle until a file is opened (and after Reset), kOverlayReady once one was
// loaded, kOverlayFailed when the last Open could not read or parse its file (the reason is
// logged; nothing is drawn). Overlay(frame) draws the cues active at the frame's time
// (GetTime, ms; a frame without time is returned untouched) at the frame's size; SRT cues use
// DejaVu Sans at 18/288 of the frame height, white with a black border, bottom centre. A
// writable frame is drawn in place and returned; otherwise a copy owned by the overlay is
// returned (valid until the next Overlay, Reset or Release). Every pass-through pixel format
// is drawn on; null (with the reason in the error object) for a format that is not.
#pragma once

#include <memory>
#include <string>

#include "host/overlay/ass_renderer.h"
#include "host/zentro/video_frame.h"
#include "zentro/host.h"

namespace Tevlin
{

class CCaptionOverlay : public Zentro::IAVCaptionOverlay
{
public:
    // font_config: a fontconfig file, or "" for the system configuration. Throws when libass
    // cannot be set up.
    explicit CCaptionOverlay(const std::string& font_config);
    virtual ~CCaptionOverlay() = default;

    void Release() override { delete this; }
    int32_t GetState() override { return state_; }
    void Open(const char* path) override;
    void Reserved3() override {}
    void Reserved4() override {}
    void Reset() override;
    Zentro::IRawVideoFrame* Overlay(Zentro::IRawVideoFrame* frame) override;

private:
    void Fail(const std::string& reason);

    CAssRenderer renderer_;
    AssTrackPtr track_;
    int32_t state_ = Zentro::kOverlayIdle;
    std::unique_ptr<Zentro::CAVVideoFrame> copy_;
};

} // namespace Tevlin
