// CCliprowTimeLine::Load and the project file reader: XML elements and attributes into the
// timeline's settings and items.
#include "timeline/project_reader.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "base/base_exception.h"
#include "base/guard.h"
#include "timeline/cliprow_timeline.h"
#include "timeline/loading_projects.h"
#include "utils/code_page.h"
#include "utils/decimal.h"
#include "utils/frame_rate.h"
#include "utils/source_path.h"

namespace Zentro
{

namespace
{

using tinyxml2::XMLElement;

// ---- attribute values ------------------------------------------------------------------------
// A present attribute always replaces the default, also when its text is not a number.

int32_t IntAttr(const XMLElement* e, const char* name, int32_t fallback)
{
    const char* text = e->Attribute(name);
    return text ? KeltoBased::ReadDecimal(text) : fallback;
}

uint32_t UIntAttr(const XMLElement* e, const char* name, uint32_t fallback)
{
    return static_cast<uint32_t>(IntAttr(e, name, static_cast<int32_t>(fallback)));
}

// 16-bit fields keep the low 16 bits of the number.
uint16_t UInt16Attr(const XMLElement* e, const char* name, uint16_t fallback)
{
    return static_cast<uint16_t>(IntAttr(e, name, fallback) & 0xFFFF);
}

bool BoolAttr(const XMLElement* e, const char* name, bool fallback)
{
    return IntAttr(e, name, fallback ? 1 : 0) != 0;
}

// Reals are read in the C locale whatever the host's LC_NUMERIC ("29.97", never "29,97").
double RealAttr(const XMLElement* e, const char* name, double fallback)
{
    const char* text = e->Attribute(name);
    return text ? KeltoBased::ReadReal(text) : fallback;
}

// A time in milliseconds: 0 to INT32_MAX, the range every timeline computation counts in;
// sentinel (when not 0) is kept as well. Anything else reads as the fallback, the field's
// default, as if the attribute were absent.
uint32_t TimeAttr(const XMLElement* e, const char* name, uint32_t fallback, uint32_t sentinel = 0)
{
    const uint32_t value = UIntAttr(e, name, fallback);
    if (value <= kLongestTimeMs || (sentinel != 0 && value == sentinel))
        return value;
    return fallback;
}

int32_t SignedTimeAttr(const XMLElement* e, const char* name, int32_t fallback,
                       int32_t sentinel = 0)
{
    const int32_t value = IntAttr(e, name, fallback);
    return value >= 0 || (sentinel != 0 && value == sentinel) ? value : fallback;
}

std::string TextAttr(const XMLElement* e, const char* name)
{
    const char* text = e->Attribute(name);
    return text ? std::string(text) : std::string();
}

// org_framerate holds the packed 64-bit rate as a decimal number. Plain digits are read
// exactly (a double keeps only 53 bits, which would change numerators of 2^21 and more);
// other numeric text is read as a real with its fraction dropped. A value that no 64-bit
// unsigned number holds (negative, too large, not a number) reads as 0: no rate.
uint64_t FrameRateAttr(const XMLElement* e, const char* name)
{
    const char* text = e->Attribute(name);
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+')
        ++p;
    uint64_t digits = 0;
    bool overflow = false;
    const char* q = p;
    for (; *q >= '0' && *q <= '9'; ++q)
    {
        const uint64_t digit = static_cast<uint64_t>(*q - '0');
        if (digits > (UINT64_MAX - digit) / 10)
            overflow = true;
        digits = digits * 10 + digit;
    }
    const bool real_syntax =
        *q == '.' || *q == 'e' || *q == 'E' || *q == 'x' || *q == 'X' || q == p;
    if (!overflow && !real_syntax)
        return digits;
    const double value = KeltoBased::ReadReal(text);
    if (!(value >= 0.0) || value >= 18446744073709551616.0)
        return 0;
    return static_cast<uint64_t>(value);
}

// ---- elements -------------------------------------------------------------------------------

// Each "param" with both a name and a value; a repeated name keeps its first value.
void ReadParams(const XMLElement* effect, EffectParams* params)
{
    for (const XMLElement* p = effect->FirstChildElement("param"); p;
         p = p->NextSiblingElement("param"))
    {
        const char* name = p->Attribute("name");
        const char* value = p->Attribute("value");
        if (name && value)
            params->emplace(name, value);
    }
}

// Effects of the first "video_effects" under parent; an "effect" without a name is skipped.
template <typename Effect>
void ReadEffects(const XMLElement* parent, int32_t default_duration, std::vector<Effect>* out)
{
    const XMLElement* container = parent->FirstChildElement("video_effects");
    if (!container)
        return;
    for (const XMLElement* e = container->FirstChildElement("effect"); e;
         e = e->NextSiblingElement("effect"))
    {
        const char* name = e->Attribute("name");
        if (!name)
            continue;
        Effect effect;
        effect.name = name;
        effect.start = IntAttr(e, "start", 0);
        effect.duration = IntAttr(e, "duration", default_duration);
        ReadParams(e, &effect.params);
        out->push_back(std::move(effect));
    }
}

void ReadWatermark(const XMLElement* e, ItemWatermark* w)
{
    w->source = TextAttr(e, "source");
    // The importer name travels as the scheme of a source that already is a URL.
    const std::string importer = TextAttr(e, "source_importer");
    if (!importer.empty() && w->source.find("://") != std::string::npos)
        w->source = importer + "://" + w->source;
    w->loop = BoolAttr(e, "loop", true);
    w->start = IntAttr(e, "start", 0);
    w->text = TextAttr(e, "text");
    w->duration = IntAttr(e, "duration", -2);
    w->watermark_item_offset = IntAttr(e, "watermark_item_offset", 0);
    w->any_shape_watermark_mask_path = TextAttr(e, "any_shape_watermark_mask_path");
    w->any_shape_watermark_mask_ring_path = TextAttr(e, "any_shape_watermark_mask_ring_path");
    w->width = IntAttr(e, "width", 65535);
    w->height = IntAttr(e, "height", 65535);
    w->x = IntAttr(e, "x", 0);
    w->y = IntAttr(e, "y", 0);
    w->xAlign = IntAttr(e, "xAlign", 0);
    w->yAlign = IntAttr(e, "yAlign", 3);
    w->zIndex = IntAttr(e, "zIndex", -1);
    w->x_end = IntAttr(e, "x_end", -1);
    w->y_end = IntAttr(e, "y_end", -1);
    w->run_start_time = IntAttr(e, "run_start_time", -1);
    w->run_end_time = IntAttr(e, "run_end_time", -1);
    w->watermark_transparent_begin = IntAttr(e, "watermark_transparent_begin", -1);
    w->watermark_transparent_end = IntAttr(e, "watermark_transparent_end", -1);
    ReadEffects(e, -2, &w->effects);
}

void ReadWatermarks(const XMLElement* item_element, TimeLineItem* item)
{
    const XMLElement* container = item_element->FirstChildElement("watermarks");
    if (!container)
        return;
    for (const XMLElement* e = container->FirstChildElement("watermark"); e;
         e = e->NextSiblingElement("watermark"))
    {
        if (!e->Attribute("source"))
            continue;
        ItemWatermark watermark;
        ReadWatermark(e, &watermark);
        item->watermarks.push_back(std::move(watermark));
    }
}

void ReadItemAttributes(const XMLElement* e, TimeLineItem* item)
{
    item->source = TextAttr(e, "source");
    item->replace_audio_source = TextAttr(e, "replace_audio_source");
    item->trim_start = TimeAttr(e, "trim_start", 0);
    item->trim_start_feture = UIntAttr(e, "trim_start_feture", 0);
    item->trim_end = TimeAttr(e, "trim_end", kTrimToEnd, kTrimToEnd);
    item->trim_end_feture = UIntAttr(e, "trim_end_feture", 0);
    item->crop_left = UInt16Attr(e, "crop_left", 0);
    item->crop_top = UInt16Attr(e, "crop_top", 0);
    item->crop_right = UInt16Attr(e, "crop_right", 0);
    item->crop_bottom = UInt16Attr(e, "crop_bottom", 0);
    item->pad_left = UInt16Attr(e, "pad_left", 0);
    item->pad_top = UInt16Attr(e, "pad_top", 0);
    item->pad_right = UInt16Attr(e, "pad_right", 0);
    item->pad_bottom = UInt16Attr(e, "pad_bottom", 0);
    item->source_importer = TextAttr(e, "source_importer");
    item->replace_audio_importer = TextAttr(e, "replace_audio_importer");
    item->replace_audio_loop = BoolAttr(e, "replace_audio_loop", false);
    item->deinterlace = IntAttr(e, "deinterlace", 0);
    item->sound_scale = RealAttr(e, "sound_scale", 1.0);
    if (!std::isfinite(item->sound_scale))
        item->sound_scale = 1.0;
    item->audio_fadein = IntAttr(e, "audio_fadein", 0);
    item->audio_fadeout = IntAttr(e, "audio_fadeout", 0);
    item->info.org_aspect = UIntAttr(e, "org_aspect", 0);
    item->info.org_width = UIntAttr(e, "org_width", 0);
    item->info.org_height = UIntAttr(e, "org_height", 0);
    item->info.org_duration = TimeAttr(e, "org_duration", 0);
    item->info.org_samplerate = UIntAttr(e, "org_samplerate", 0);
    item->info.org_channels = UIntAttr(e, "org_channels", 0);
    item->info.org_framerate = FrameRateAttr(e, "org_framerate");
    item->replace_audio_trim_start = SignedTimeAttr(e, "replace_audio_trim_start", 0);
    item->replace_audio_trim_end = SignedTimeAttr(e, "replace_audio_trim_end", -1, -1);
    item->extern_subtitle_path = TextAttr(e, "extern_subtitle_path");
}

// True when a pair of opposite crop margins does not fit the frame size (0: unknown).
bool CropPairDoesNotFit(uint32_t size, uint16_t first, uint16_t second)
{
    if (size == 0)
        return false;
    const int32_t remainder = static_cast<int32_t>(size - second - first);
    return (first != 0 && first > size) || (second != 0 && second > size) ||
           ((first != 0 || second != 0) && remainder <= 32);
}

} // namespace

void ValidateCrop(TimeLineItem* item)
{
    if (CropPairDoesNotFit(item->info.org_width, item->crop_left, item->crop_right) ||
        CropPairDoesNotFit(item->info.org_height, item->crop_top, item->crop_bottom))
    {
        item->crop_left = item->crop_top = item->crop_right = item->crop_bottom = 0;
    }
}

bool CCliprowTimeLine::Load(const char* path)
{
    CLIPROW_GUARD_VOID(
        [&]
        {
            if (!path)
                CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
            ReadProject(path);
        });
    // The result carries no meaning: callers read the thread's error object.
    return true;
}

void CCliprowTimeLine::ReadProject(const char* path)
{
    std::string narrow;
    if (!KeltoBased::Utf8ToNarrow(path, &narrow))
        narrow.clear();

    // tinyxml2 refuses elements nested deeper than its fixed limit, does not read DTDs and
    // expands no entities but the predefined and numeric ones, so a hostile file can neither
    // exhaust the stack nor pull in other files.
    // Held until the items are probed: probing loads nested projects on this thread.
    const CLoadingProject entered(narrow);
    tinyxml2::XMLDocument doc;
    if (narrow.empty() || doc.LoadFile(narrow.c_str()) != tinyxml2::XML_SUCCESS)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file");
    const XMLElement* root = doc.FirstChildElement("crix");
    const XMLElement* timeline = root ? root->FirstChildElement("timeline") : nullptr;
    if (!timeline)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file");

    Clear();
    source_dir = KeltoBased::DirectoryOf(path);
    mode = IntAttr(timeline, "mode", 0);
    if (mode != kModeVideoAudio && mode != kModeVideoOnly && mode != kModeAudioOnly)
        mode = kModeVideoAudio;
    width = UInt16Attr(timeline, "width", 0);
    height = UInt16Attr(timeline, "height", 0);
    replace_audio_source = TextAttr(timeline, "replace_audio_source");
    replace_audio_importer = TextAttr(timeline, "replace_audio_importer");
    replace_audio_loop = BoolAttr(timeline, "replace_audio_loop", false);
    // A rate the editing interface would refuse reads as the default (the clips' own).
    fps = RealAttr(timeline, "fps", 0.0);
    // A rate no timeline can hold (negative, not a number, beyond the largest) reads as none.
    if (!CFrameRate::IsValidFps(fps))
        fps = 0.0;
    pix_fmt = IntAttr(timeline, "pix_fmt", -1);
    samplerate = UInt16Attr(timeline, "samplerate", 0);
    channels = UInt16Attr(timeline, "channels", 0);
    littlendian = BoolAttr(timeline, "littlendian", true);
    sampleformat = IntAttr(timeline, "sampleformat", 0);

    for (const XMLElement* e = timeline->FirstChildElement("item"); e;
         e = e->NextSiblingElement("item"))
    {
        auto item = std::make_unique<TimeLineItem>();
        ReadItemAttributes(e, item.get());
        ReadEffects(e, -1, &item->effects);
        ReadWatermarks(e, item.get());
        ValidateCrop(item.get());
        items.push_back(std::move(item));
    }

    ProbeSources();
}

} // namespace Zentro
