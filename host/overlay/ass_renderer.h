// libass behind RAII: one library and renderer with the fonts set up, tracks built from
// subtitle documents, and rendered cues turned into RGBA pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C"
{
#include <ass/ass.h>
}

#include "host/overlay/rgba_picture.h"
#include "host/overlay/subtitle_script.h"

namespace Tevlin
{

// The style SRT cues and plain texts are drawn in. Sizes are pixels of the play resolution.
struct SubtitleStyle
{
    std::string font = "DejaVu Sans";
    int32_t size = 18;
    uint32_t colour = 0xFFFFFF; // 0xRRGGBB
    int32_t outline = 1;        // border width; the border is black
    int32_t alignment = 2;      // ASS numpad alignment: 2 bottom centre, 7 top left
    int32_t margin = 10;        // left, right and vertical margin
    bool wrap = true;           // false: lines break only at explicit line breaks
};

struct AssTrackFree
{
    void operator()(ASS_Track* track) const { ass_free_track(track); }
};
using AssTrackPtr = std::unique_ptr<ASS_Track, AssTrackFree>;

class CAssRenderer
{
public:
    // font_config: a fontconfig file, or "" for the system configuration. Throws when libass
    // cannot be initialised.
    explicit CAssRenderer(const std::string& font_config);
    ~CAssRenderer();
    CAssRenderer(const CAssRenderer&) = delete;
    CAssRenderer& operator=(const CAssRenderer&) = delete;

    // A track for the document: an ASS/SSA script as written, SRT cues with `style` at a play
    // resolution of play_w x play_h. Null when libass refuses the script.
    AssTrackPtr BuildTrack(const CSubtitleScript& script, const SubtitleStyle& style,
                           int32_t play_w, int32_t play_h);

    // The images of the cues active at ms on a w x h frame; valid until the next Render.
    // *changed (optional) tells whether they differ from the previous call's.
    ASS_Image* Render(ASS_Track* track, int32_t w, int32_t h, int64_t ms, bool* changed);

    // The images composed into one picture cropped to their bounding box; (*x, *y) receive its
    // position on the frame. Empty when there is nothing to draw.
    static RgbaPicture Compose(const ASS_Image* images, int32_t* x, int32_t* y);

private:
    // The picture cut to its non-transparent pixels; (*x, *y) move with its corner.
    static RgbaPicture TrimTransparent(const RgbaPicture& picture, int32_t* x, int32_t* y);

    ASS_Library* library_ = nullptr;
    ASS_Renderer* renderer_ = nullptr;
};

} // namespace Tevlin
