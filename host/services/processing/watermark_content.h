// What a watermark shows: a still picture, the frames of a clip, or a rendered text. The
// watermark places, masks and blends whatever picture its content gives for a moment.
#pragma once

#include <cstdint>

#include "host/overlay/rgba_picture.h"

namespace HostServices
{

class IWatermarkContent
{
public:
    virtual ~IWatermarkContent() = default;

    // The picture `ms` after the watermark appeared, for a canvas of canvas_w x canvas_h
    // (texts are laid out for it). Null when there is nothing to draw at that moment.
    // *past_end is set when the content itself has run out (a clip without loop past its last
    // frame: the picture is then that last frame). The picture stays valid until the next call.
    virtual const Tevlin::RgbaPicture* PictureAt(int64_t ms, int32_t canvas_w, int32_t canvas_h,
                                                 bool* past_end) = 0;
    // Increases whenever PictureAt starts handing out a different picture, so that scaled
    // and masked copies can be kept until it changes.
    virtual uint64_t Generation() const = 0;
    // The interfaces of the watermark's object ("ISimpleHTMLRender", ...); null when none.
    virtual void* QueryInterface(const char* name) = 0;
    // A parameter set on the watermark's object.
    virtual void SetParam(const char* name, const char* value) = 0;
};

} // namespace HostServices
