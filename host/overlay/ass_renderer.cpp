/*
 * Turns subtitle scripts into libass tracks and their rendered images into RGBA pictures.
 * BuildTrack loads an ASS script as it is, or makes a header from the style and adds the cues of
 * other scripts as events. Render then yields libass's list of one-colour masks for a time, and
 * Compose blends that list into one picture, trimmed to its visible pixels. The library and
 * renderer handles live as long as the object and are shared by its calls.
 */
#include "host/overlay/ass_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/overlay/subtitle_limits.h"
#include "zentro/kglobal.h"

namespace Tevlin
{
namespace
{

// libass talks a lot at its default level; only its errors and warnings are worth a line.
void AssLog(int level, const char* format, va_list args, void* /*data*/)
{
    if (level > 2)
        return;
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    // Errors and warnings alike are logged as 2, the logger's warning level; text beyond 511
    // characters is cut off.
    GetKeltoLogger()->Log(2, "libass", text, 0, 0);
}

// ASS writes colours as alpha, blue, green, red, with alpha 00 meaning opaque. The input has red
// in its high byte, so 0xFF8000 becomes "&H000080FF".
std::string AssColour(uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof(text), "&H00%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    return text;
}

// Font size, outline and margins are in units of the play_w by play_h script canvas, which libass
// scales to the frame. The text ends after the Events format line because BuildTrack adds the cues
// itself.
std::string SrtHeader(const SubtitleStyle& style, int32_t play_w, int32_t play_h)
{
    std::string h = "[Script Info]\nScriptType: v4.00+\n";
    h += "PlayResX: " + std::to_string(play_w) + "\nPlayResY: " + std::to_string(play_h) + "\n";
    h += "ScaledBorderAndShadow: yes\nWrapStyle: " + std::string(style.wrap ? "0" : "2") + "\n\n";
    h += "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
         "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
         "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
         "Encoding\n";
    h += "Style: Default," + style.font + "," + std::to_string(style.size) + "," +
         AssColour(style.colour) + ",&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," +
         std::to_string(style.outline) + ",0," + std::to_string(style.alignment) + "," +
         std::to_string(style.margin) + "," + std::to_string(style.margin) + "," +
         std::to_string(style.margin) + ",1\n\n";
    h += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
         "Text\n";
    return h;
}

AssTrackPtr ReadScript(ASS_Library* library, const std::string& text)
{
    // ass_read_memory takes a non-const buffer, so it gets a copy; the added NUL is not counted in
    // the size passed.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return AssTrackPtr(ass_read_memory(library, buffer.data(), text.size(), nullptr));
}

} // namespace

CAssRenderer::CAssRenderer(const std::string& font_config)
{
    library_ = ass_library_init();
    if (!library_)
        throw std::runtime_error("ass_library_init failed");
    ass_set_message_cb(library_, AssLog, nullptr);
    ass_set_extract_fonts(library_, 1);
    renderer_ = ass_renderer_init(library_);
    if (!renderer_)
    {
        // The destructor does not run when a constructor throws, so the library has to be released
        // here.
        ass_library_done(library_);
        throw std::runtime_error("ass_renderer_init failed");
    }
    // Bounded caches: glyphs and bitmaps of one script cannot grow without end.
    ass_set_cache_limits(renderer_, 1024, 64);
    // "DejaVu Sans" is the fallback family for when a script's font is not found. An empty
    // font_config leaves the choice of configuration file to fontconfig.
    ass_set_fonts(renderer_, nullptr, "DejaVu Sans", ASS_FONTPROVIDER_AUTODETECT,
                  font_config.empty() ? nullptr : font_config.c_str(), 1);
}

CAssRenderer::~CAssRenderer()
{
    // The renderer was made from the library and must go first.
    ass_renderer_done(renderer_);
    ass_library_done(library_);
}

AssTrackPtr CAssRenderer::BuildTrack(const CSubtitleScript& script, const SubtitleStyle& style,
                                     int32_t play_w, int32_t play_h)
{
    if (script.IsAss())
    {
        AssTrackPtr track = ReadScript(library_, script.AssScript());
        LimitTrack(track.get());
        return track;
    }

    AssTrackPtr track = ReadScript(library_, SrtHeader(style, play_w, play_h));
    if (!track)
        return track;
    // The loop has no break, so the last style called "Default" wins. That matters because libass
    // may place a built-in style of the same name ahead of the one from the header.
    int style_index = 0;
    for (int i = 0; i < track->n_styles; ++i)
        if (track->styles[i].Name && std::strcmp(track->styles[i].Name, "Default") == 0)
            style_index = i;
    // Cues go in as events with their exact millisecond times; a Dialogue line would round
    // them to centiseconds.
    int order = 0;
    for (const SubtitleCue& cue : script.Cues())
    {
        const int id = ass_alloc_event(track.get());
        if (id < 0)
            throw std::runtime_error("ass_alloc_event failed");
        ASS_Event* event = &track->events[id];
        event->Start = cue.start_ms;
        event->Duration = cue.end_ms - cue.start_ms;
        // Rising ReadOrder values keep overlapping cues, which share one layer, in script order.
        event->ReadOrder = order++;
        event->Layer = 0;
        event->Style = style_index;
        // The track owns its event texts and releases them with free(), so each needs its own
        // malloc'ed copy.
        event->Text = strdup(cue.text.c_str());
        if (!event->Text)
            throw std::bad_alloc();
        if (track->n_events >= kMaxSubtitleEvents)
            break;
    }
    LimitTrack(track.get());
    return track;
}

// The returned images belong to the renderer and hold only until its next render, so they must be
// composed or copied before then. The changed flag is set for moved images as well as for new
// content.
ASS_Image* CAssRenderer::Render(ASS_Track* track, int32_t w, int32_t h, int64_t ms, bool* changed)
{
    ass_set_frame_size(renderer_, w, h);
    ass_set_storage_size(renderer_, w, h);
    int detect = 0;
    ASS_Image* images = ass_render_frame(renderer_, track, ms, &detect);
    if (changed)
        *changed = detect != 0;
    return images;
}

// Finds the box around the images, blends them in list order into a transparent picture of that
// size, then trims it. x and y receive the picture's top left corner in the frame; with nothing to
// draw they are 0 and the picture is empty.
RgbaPicture CAssRenderer::Compose(const ASS_Image* images, int32_t* x, int32_t* y)
{
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const ASS_Image* img = images; img; img = img->next)
    {
        if (img->w <= 0 || img->h <= 0)
            continue;
        left = std::min(left, img->dst_x);
        top = std::min(top, img->dst_y);
        right = std::max(right, img->dst_x + img->w);
        bottom = std::max(bottom, img->dst_y + img->h);
    }
    *x = 0;
    *y = 0;
    // With no usable image the bounds keep their starting extremes, left above right, and end
    // here.
    if (left >= right || top >= bottom)
        return RgbaPicture();
    RgbaPicture picture(right - left, bottom - top);
    *x = left;
    *y = top;
    for (const ASS_Image* img = images; img; img = img->next)
    {
        // The low byte of a libass colour is transparency, not alpha: 0xFF000080 is red with
        // opacity 127.
        const uint32_t r = img->color >> 24, g = (img->color >> 16) & 0xFF,
                       b = (img->color >> 8) & 0xFF, opacity = 255 - (img->color & 0xFF);
        for (int32_t row = 0; row < img->h; ++row)
        {
            // Rows are stride bytes apart, which may be more than the width, so only the first w
            // bytes of a row are read.
            const uint8_t* mask = img->bitmap + size_t(row) * size_t(img->stride);
            uint8_t* out = picture.Row(img->dst_y - top + row) + size_t(img->dst_x - left) * 4;
            for (int32_t col = 0; col < img->w; ++col, out += 4)
            {
                const uint32_t a = (mask[col] * opacity + 127) / 255;
                // Skipping zero coverage also keeps oa above zero for the divisions below.
                if (a == 0)
                    continue;
                // Straight-alpha "over": the glyph's border image lies under its fill image.
                const uint32_t da = out[3] * (255 - a) / 255;
                // For example, a = 128 over an opaque pixel gives da = 127 and oa = 255, so red
                // 255 over black comes out as 128.
                const uint32_t oa = a + da;
                out[0] = uint8_t((r * a + out[0] * da + oa / 2) / oa);
                out[1] = uint8_t((g * a + out[1] * da + oa / 2) / oa);
                out[2] = uint8_t((b * a + out[2] * da + oa / 2) / oa);
                out[3] = uint8_t(oa);
            }
        }
    }
    return TrimTransparent(picture, x, y);
}

// Adds the cut margins to x and y so the ink stays in place. In a 10x6 picture with ink in columns
// 2 to 5 and rows 1 to 3, the result is 4x3 and the position moves by 2 and 1.
RgbaPicture CAssRenderer::TrimTransparent(const RgbaPicture& picture, int32_t* x, int32_t* y)
{
    // Glyph bitmaps carry blank margins; the natural size of a text is its inked area.
    int32_t left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int32_t row = 0; row < picture.height; ++row)
    {
        const uint8_t* px = picture.Row(row);
        for (int32_t col = 0; col < picture.width; ++col)
        {
            if (px[col * 4 + 3] == 0)
                continue;
            left = std::min(left, col);
            right = std::max(right, col);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    // No pixel had any alpha: the result is empty and x and y stay as they were.
    if (right < 0)
        return RgbaPicture();
    if (left == 0 && top == 0 && right == picture.width - 1 && bottom == picture.height - 1)
        return picture;
    RgbaPicture trimmed(right - left + 1, bottom - top + 1);
    for (int32_t row = 0; row < trimmed.height; ++row)
        std::copy_n(picture.Row(top + row) + size_t(left) * 4, size_t(trimmed.Stride()),
                    trimmed.Row(row));
    *x += left;
    *y += top;
    return trimmed;
}

} // namespace Tevlin
