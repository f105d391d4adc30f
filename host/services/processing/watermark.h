// One watermark of the compositor: where, when, how large and how transparent its content is
// drawn. Units and codes (all times in ms):
//
// Time: the compositor's time t is the clip time of the frame. The watermark's own time is
//   e = t - watermark_item_offset - start; it is shown for 0 <= e < duration. duration -1:
//   until the clip ends; -2 (the project default): as long as its content lasts (a clip without
//   loop disappears after its last frame; pictures and texts last to the clip's end); other
//   negative values act as -1. Motion, transparency and effects are measured in e.
// Placement on the canvas (the compositor's w x h): xAlign 0 left, 1 centre, 2 right; yAlign 0
//   top, 1 centre, 2 bottom, 3 bottom (the project default, so that a watermark without
//   placement shows in the bottom left corner); other codes act as 0. x and y are pixels from the
//   aligned edge towards the inside (for centre: a shift right / down). width and height are
//   pixels; 65535 (or 0) is the content's natural size, and when only one is given the other
//   keeps the content's aspect ratio.
// Motion: from (x, y) to (x_end, y_end) (-1: that coordinate does not move) between
//   run_start_time (-1: 0) and run_end_time (-1: the end of a known duration, otherwise no
//   motion); before the run the watermark is at the start, after it at the end.
// Transparency: percent, 0 opaque to 100 invisible, from watermark_transparent_begin to
//   watermark_transparent_end over the same run (-1 begin: 0; -1 end: the begin value).
// Stacking: watermarks are drawn in ascending zIndex (-1 lowest), equal ones in the order
//   they were added.
// Masks: any_shape_watermark_mask_path and any_shape_watermark_mask_ring_path name grayscale
//   pictures, scaled to the watermark's size, whose levels multiply its alpha (white keeps,
//   black removes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/overlay/frame_planes.h"
#include "host/services/processing/media_decoder.h"
#include "host/services/processing/parameter_object.h"
#include "host/services/processing/watermark_content.h"
#include "host/services/processing/watermark_effect.h"
#include "zentro/records.h"

namespace HostServices
{

class CWatermark : public CParameterObject
{
public:
    // masks: the loaded mask pictures (empty ones are not used).
    CWatermark(const Zentro::WatermarkDesc& desc, std::unique_ptr<IWatermarkContent> content,
               std::vector<GrayPicture> masks);

    int32_t ZIndex() const { return desc_.zIndex; }

    // Draws the watermark at clip time t onto frame, on a canvas of canvas_w x canvas_h at
    // the frame's top-left corner.
    void Draw(const Tevlin::CFramePlanes& frame, int32_t canvas_w, int32_t canvas_h, int64_t t);

    // Adds an effect; -1 for an unknown name.
    int32_t AddEffect(const char* name, int32_t start, int32_t duration);
    CWatermarkEffect* Effect(int32_t index) const;

    // The watermark's object: QueryInterface answers the content's interfaces, SetParam goes
    // to the content.
    void* QueryInterface(const char* name) override { return content_->QueryInterface(name); }
    void SetParam(const char* name, const char* value) override;

private:
    // Progress 0..1 through the motion/transparency run at e; false when there is no run.
    bool RunProgress(int64_t e, double* progress) const;
    // The content's picture at its drawn size with the masks applied (cached).
    const Tevlin::RgbaPicture* Prepare(const Tevlin::RgbaPicture& source);
    uint32_t OpacityAt(int64_t e) const;

    Zentro::WatermarkDesc desc_;
    std::unique_ptr<IWatermarkContent> content_;
    std::vector<GrayPicture> masks_;
    std::vector<std::unique_ptr<CWatermarkEffect>> effects_;

    Tevlin::RgbaPicture prepared_;
    uint64_t prepared_generation_ = 0;
    const Tevlin::RgbaPicture* prepared_source_ = nullptr;
};

} // namespace HostServices
