/*
 * Turns one text into a picture through libass and caches both the built track and the last
 * composed picture. The setters store text, style or offset and drop only what that makes stale;
 * the work is left to PictureAt, which rebuilds the track if it was dropped or the canvas size
 * changed, renders it, and composes a picture if needed. Plain text becomes a single very long
 * cue, so it takes the same path as a subtitle document.
 */
#include "host/services/processing/text_content.h"

#include <algorithm>
#include <cstring>

#include "host/overlay/subtitle_script.h"

namespace HostServices
{
namespace
{

// Plain text as one ASS event: braces would start override blocks, so they are escaped, and
// line breaks become \N.
std::string PlainToAss(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        // Skipping '\r' makes "\r\n" and "\n" both give a single \N.
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\\N";
        else if (c == '{' || c == '}')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

// 2^40 ms is about 34 years; the shift is done on int64_t because the value does not fit in 32
// bits.
constexpr int64_t kForever = int64_t(1) << 40;

} // namespace

CTextContent::CTextContent(std::shared_ptr<Tevlin::CAssRenderer> renderer)
    : renderer_(std::move(renderer))
{
    style_.size = 32;
    style_.outline = 2;
    style_.alignment = 7;
    style_.margin = 0;
    style_.wrap = false;
}

void* CTextContent::QueryInterface(const char* name)
{
    if (!name)
        return nullptr;
    // The caller gets a void pointer, so it must hold the address of exactly the interface named;
    // hence the cast to the interface before the conversion.
    if (std::strcmp(name, "ISimpleHTMLRender") == 0)
        return static_cast<Zentro::ISimpleHTMLRender*>(&html_view_);
    if (std::strcmp(name, "ISimpleSubtitleRender") == 0)
        return static_cast<Zentro::ISimpleSubtitleRender*>(&subtitle_view_);
    return nullptr;
}

void CTextContent::SetParam(const char* name, const char* value)
{
    if (!name || !value)
        return;
    const std::string key = name;
    if (key == "font" && *value)
        style_.font = value;
    else if (key == "size" && std::atoi(value) > 0)
        style_.size = std::atoi(value);
    else if (key == "outline" && std::atoi(value) >= 0)
        style_.outline = std::atoi(value);
    else if (key == "color")
    {
        const char* hex = value[0] == '#' ? value + 1 : value;
        char* end = nullptr;
        const unsigned long rgb = std::strtoul(hex, &end, 16);
        // Only six characters that are all read as hex are taken: "#FFFF00" gives 0xFFFF00, while
        // "FFF" keeps the previous colour.
        if (std::strlen(hex) == 6 && end && *end == '\0')
            style_.colour = uint32_t(rgb);
    }
    else
        return;
    Invalidate();
}

void CTextContent::SetPlainText(const char* text)
{
    text_ = text ? text : "";
    timed_ = false;
    Invalidate();
}

void CTextContent::SetSubtitleText(const char* text)
{
    text_ = text ? text : "";
    Tevlin::CSubtitleScript script;
    timed_ = script.Parse(text_);
    Invalidate();
}

void CTextContent::SetOffset(int32_t ms)
{
    // The offset shifts only the time asked of the track, so the track itself is kept.
    offset_ms_ = ms;
    rendered_ = false;
}

void CTextContent::Invalidate()
{
    track_.reset();
    rendered_ = false;
}

const Tevlin::RgbaPicture* CTextContent::PictureAt(int64_t ms, int32_t canvas_w, int32_t canvas_h,
                                                   bool* past_end)
{
    *past_end = false;
    if (text_.empty() || canvas_w <= 0 || canvas_h <= 0)
        return nullptr;
    if (!track_ || track_w_ != canvas_w || track_h_ != canvas_h)
    {
        // The play resolution is the canvas, so sizes are canvas pixels.
        Tevlin::CSubtitleScript script;
        if (!timed_ || !script.Parse(text_))
            script.SetCues({{0, kForever, PlainToAss(text_)}}); // as long as any watermark lasts
        // Text taller than the canvas cannot be seen whole, and glyphs are rasterised at the
        // size asked for: the canvas bounds both the size and the outline.
        Tevlin::SubtitleStyle style = style_;
        // The size is limited first because the outline is then held to the limited size: size 200
        // and outline 300 on a canvas 120 high become 120 and 120.
        style.size = std::min(style.size, canvas_h);
        style.outline = std::min(style.outline, style.size);
        track_ = renderer_->BuildTrack(script, style, canvas_w, canvas_h);
        if (!track_)
            return nullptr;
        track_w_ = canvas_w;
        track_h_ = canvas_h;
        rendered_ = false;
    }
    // Plain text looks the same at any time, so its picture is reused without asking the renderer.
    if (!timed_ && rendered_)
        return picture_.Empty() ? nullptr : &picture_;

    bool changed = false;
    // A positive offset delays the cues: with offset 2000, a cue timed at 3000 appears at ms 5000.
    const int64_t at = timed_ ? ms - offset_ms_ : 0;
    const ASS_Image* images = renderer_->Render(track_.get(), canvas_w, canvas_h, at, &changed);
    // After an invalidation the picture must be composed even if the renderer reports no change.
    if (changed || !rendered_)
    {
        int32_t x = 0, y = 0;
        picture_ = Tevlin::CAssRenderer::Compose(images, &x, &y);
        rendered_ = true;
        ++generation_;
    }
    return picture_.Empty() ? nullptr : &picture_;
}

} // namespace HostServices
