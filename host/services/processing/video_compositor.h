// "VideoComposite": the watermark compositor of a clip (kind 1), answering "IAVComposite"
// (AddWatermark, GetWatermarkObject) and "IAVCompositeClipEffect" (AddEffect,
// GetEffectParams). Placement, timing and transparency of each watermark: watermark.h;
// watermark effects: watermark_effect.h; text watermarks: text_content.h.
//
// AddWatermark(source, desc): source is a source description string "[scheme://]path[?query]";
// the scheme (an importer name) and query are not needed to open the file. An empty path makes
// a text watermark whose text comes from ISimpleHTMLRender / ISimpleSubtitleRender and whose
// style comes from the query pairs. A path that libavformat reads as a single image (PNG,
// JPEG, BMP...) is a still picture with its alpha; any other media file is a clip, played
// from its start when the watermark appears and repeated when desc->loop is set. A missing or
// undecodable file, or mask picture, gives -1 with the reason in the error object.
//
// Apply / ApplyInPlace(block, time, frame): time is the frame's clip time in ms; INT32_MIN
// takes the frame's own time, or the position given to SetPosition when the frame has none.
// block->value[6] x block->value[7] is the canvas watermarks are placed on (the picture after
// crop and pad; 0 x 0 = the whole frame), at the frame's top-left corner and limited to the
// frame. Every pass-through pixel format is drawn on. ApplyInPlace needs a writable frame.
// SetParam: none are known (ignored).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/overlay/ass_renderer.h"
#include "host/services/host_settings.h"
#include "host/services/processing/owned_frame.h"
#include "host/services/processing/video_object_base.h"
#include "host/services/processing/watermark.h"
#include "zentro/host.h"

namespace HostServices
{

class CVideoCompositor : public CVideoObjectBase,
                         public Zentro::IAVComposite,
                         public Zentro::IAVCompositeClipEffect
{
public:
    // The host's settings, which outlive it (null: the defaults): texts are drawn with the
    // fontconfig file of mkvFontConfigPath when it is set, media open under InputRulesOf them.
    explicit CVideoCompositor(const HostSettings* settings);
    ~CVideoCompositor() override;

    // IAVVideoObject
    void* QueryInterface(const char* name) override;
    int32_t GetKind() override { return 1; }
    void SetParam(const char*, const char*) override {}
    void SetPosition(int32_t ms) override { position_ms_ = ms; }
    Zentro::IRawVideoFrame* Apply(const Zentro::PlacementBlock* block, int32_t time_ms,
                                  Zentro::IRawVideoFrame* frame) override;
    void ApplyInPlace(const Zentro::PlacementBlock* block, int32_t time_ms,
                      Zentro::IRawVideoFrame* frame) override;

    // IAVComposite
    int32_t AddWatermark(const char* source, const Zentro::WatermarkDesc* desc) override;
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Reserved7() override {}
    void Reserved8() override {}
    Zentro::IAVVideoObject* GetWatermarkObject(int32_t index) override;

    // IAVCompositeClipEffect
    void Reserved0() override {}
    int32_t AddEffect(int32_t watermark, const char* name, int32_t start,
                      int32_t duration) override;
    Zentro::IAVVideoObject* GetEffectParams(int32_t watermark, int32_t effect) override;

private:
    std::unique_ptr<IWatermarkContent> OpenContent(const std::string& source,
                                                   const Zentro::WatermarkDesc& desc);
    std::shared_ptr<Tevlin::CAssRenderer> TextRenderer();
    void Draw(const Zentro::PlacementBlock* block, int32_t time_ms, Zentro::IRawVideoFrame* frame);
    CWatermark* Find(int32_t index) const;

    const HostSettings* settings_;
    std::vector<std::unique_ptr<CWatermark>> watermarks_;
    std::vector<CWatermark*> draw_order_;
    std::shared_ptr<Tevlin::CAssRenderer> text_renderer_;
    COwnedFrame result_;
    int32_t position_ms_ = 0;
};

} // namespace HostServices
