// A text watermark drawn with libass.
//
// ISimpleHTMLRender SetText: plain text (lines broken at '\n'), shown for the whole time the
// watermark is. ISimpleSubtitleRender SetText: a subtitle document (SRT, or an ASS/SSA
// script) whose cues are shown at their times, measured from the moment the watermark
// appeared and shifted by SetOffset; a text that holds no cue is shown as plain text.
//
// Parameters (from the watermark source's query, e.g. "?size=48&color=FFFF00", or SetParam on
// the watermark object): "font" family name (default "DejaVu Sans"), "size" in pixels
// (default 32), "color" RRGGBB hex with or without '#' (default FFFFFF), "outline" black
// border width in pixels (default 2). The natural size of the watermark is the text's
// bounding box.
#pragma once

#include <memory>
#include <string>

#include "host/overlay/ass_renderer.h"
#include "host/services/processing/watermark_content.h"
#include "zentro/host.h"

namespace HostServices
{

class CTextContent : public IWatermarkContent
{
public:
    explicit CTextContent(std::shared_ptr<Tevlin::CAssRenderer> renderer);

    const Tevlin::RgbaPicture* PictureAt(int64_t ms, int32_t canvas_w, int32_t canvas_h,
                                         bool* past_end) override;
    uint64_t Generation() const override { return generation_; }
    void* QueryInterface(const char* name) override;
    void SetParam(const char* name, const char* value) override;

    void SetPlainText(const char* text);
    void SetSubtitleText(const char* text);
    void SetOffset(int32_t ms);

private:
    // The two interfaces both start with SetText, so each is a view of its own.
    class CHtmlView : public Zentro::ISimpleHTMLRender
    {
    public:
        explicit CHtmlView(CTextContent* owner) : owner_(owner) {}
        void SetText(const char* text) override { owner_->SetPlainText(text); }

    private:
        CTextContent* owner_;
    };
    class CSubtitleView : public Zentro::ISimpleSubtitleRender
    {
    public:
        explicit CSubtitleView(CTextContent* owner) : owner_(owner) {}
        void SetText(const char* text) override { owner_->SetSubtitleText(text); }
        void SetOffset(int32_t ms) override { owner_->SetOffset(ms); }

    private:
        CTextContent* owner_;
    };

    void Invalidate();

    CHtmlView html_view_{this};
    CSubtitleView subtitle_view_{this};
    std::shared_ptr<Tevlin::CAssRenderer> renderer_;
    Tevlin::SubtitleStyle style_;
    std::string text_;
    bool timed_ = false; // text_ is a subtitle document with cues
    int32_t offset_ms_ = 0;

    Tevlin::AssTrackPtr track_;
    int32_t track_w_ = 0;
    int32_t track_h_ = 0;
    Tevlin::RgbaPicture picture_;
    bool rendered_ = false;
    uint64_t generation_ = 0;
};

} // namespace HostServices
