// CVideoChain: the per-frame video chain of a clip (format normalisation, deinterlacing, crop
// and pad, the conversion to the timeline's output format and size, video effects and
// watermarks). It owns the objects that outlive the clips: the converters and the
// deinterlacer. The per-clip objects (crop/pad, effects, compositor) are the item's.
#pragma once

#include <cstdint>

#include "composite/host_object_ptr.h"
#include "timeline/timeline_item.h"
#include "zentro/pixel_formats.h"

namespace Zentro
{

class CVideoChain
{
public:
    // How the extended composite source runs the chain: the frame is marked as cropped and
    // padded (flag 1) after that stage, effects get the time since their own start, and the
    // compositor gets no time (INT32_MIN).
    enum class Variant
    {
        Sequential,
        PassThrough
    };

    // Creates the deinterlacer. With pix_fmt other than -1 also the converter to exactly that
    // format and size (raising the host's error, else 10021008, when it cannot be made). With
    // pix_fmt -1 and a size, frames of another size are scaled to it in their own format.
    CVideoChain(Variant variant, int32_t pix_fmt, uint16_t width, uint16_t height);

    // Runs frame through the chain for item at clip time clip_ms (ms from the clip's start,
    // or the source time for the pass-through variant) and returns the frame to deliver: the
    // frame itself or one owned by a stage, valid until that stage's next call. A stage that
    // gives no frame raises (the host's error, else 10021008).
    //
    // Without an output format, frames of a format the chain does not pass through create the
    // normalising converter, and from then on every frame goes through it. With an output
    // format the conversion to it runs after deinterlacing and crop/pad, so the margins are
    // in source pixels and every frame leaves with the output size; frames are normalised
    // first only when they are of a foreign format and deinterlacing or crop/pad must handle
    // them.
    IRawVideoFrame* Process(TimeLineItem& item, IRawVideoFrame* frame, int32_t clip_ms);

    // Releases the converters and the deinterlacer.
    void Reset();

private:
    IRawVideoFrame* Normalise(TimeLineItem& item, IRawVideoFrame* frame);
    IRawVideoFrame* Resize(IRawVideoFrame* frame);
    IRawVideoFrame* ApplyEffects(TimeLineItem& item, IRawVideoFrame* frame, int32_t clip_ms);
    IRawVideoFrame* ApplyWatermarks(TimeLineItem& item, IRawVideoFrame* frame, int32_t clip_ms);

    Variant variant_;
    ImageConverterPtr output_converter_;
    ImageConverterPtr format_converter_;
    int32_t last_pixel_format_ = -1;
    // The output size without an output format, and the converter to it for frames of
    // size_format_ (made again when the frames' format changes).
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    ImageConverterPtr size_converter_;
    int32_t size_format_ = kPixNone;
    DeinterlacePtr deinterlacer_;
};

} // namespace Zentro
