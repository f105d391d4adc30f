// CCliprowTimeLine::Save and the project file writer: the timeline as a "crix" document, with
// the attribute order and number formats the reader expects.
#include <cstdio>
#include <string>

#include <tinyxml2.h>

#include "base/base_exception.h"
#include "base/guard.h"
#include "timeline/cliprow_timeline.h"
#include "utils/atomic_file.h"
#include "utils/code_page.h"
#include "utils/decimal.h"
#include "utils/source_path.h"

namespace Zentro
{

namespace
{

using tinyxml2::XMLElement;

// ---- number formats --------------------------------------------------------------------------
// Numbers are formatted here rather than by tinyxml2 so the text is exactly the printf form
// the format fixes ("%.17g" for reals would not be).

template <typename... Args> std::string Format(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, args...);
    text.resize(static_cast<size_t>(length));
    return text;
}

// A 32-bit field with its highest bit set is written negative; the reader restores the bits.
void SetInt(XMLElement* e, const char* name, int32_t value)
{
    e->SetAttribute(name, Format("%d", value).c_str());
}

void SetUInt32Bits(XMLElement* e, const char* name, uint32_t value)
{
    SetInt(e, name, static_cast<int32_t>(value));
}

void SetUInt16(XMLElement* e, const char* name, uint16_t value)
{
    e->SetAttribute(name, Format("%u", static_cast<unsigned>(value)).c_str());
}

void SetBool(XMLElement* e, const char* name, bool value)
{
    e->SetAttribute(name, value ? "1" : "0");
}

// Fixed point with six decimals; the text is as long as the number needs.
void SetReal(XMLElement* e, const char* name, double value)
{
    e->SetAttribute(name, KeltoBased::WriteReal(value).c_str());
}

void SetText(XMLElement* e, const char* name, const std::string& value)
{
    e->SetAttribute(name, value.c_str());
}

// ---- paths -----------------------------------------------------------------------------------

// The paths of the timeline as the file being written must hold them: saved into another
// directory than the one the project was read from, a relative path that was found beside the
// old file is rewritten to lead there from the new one (KeltoBased::RebaseSourcePath).
class SavedPaths
{
public:
    SavedPaths(const std::string& read_dir, const std::string& target)
        : read_dir_(read_dir), target_dir_(KeltoBased::DirectoryOf(target))
    {
    }

    std::string operator()(const std::string& source) const
    {
        return KeltoBased::RebaseSourcePath(source, read_dir_, target_dir_);
    }

private:
    std::string read_dir_;
    std::string target_dir_;
};

// ---- elements --------------------------------------------------------------------------------

void WriteParams(XMLElement* effect_element, const EffectParams& params)
{
    for (const auto& param : params)
    {
        XMLElement* p = effect_element->InsertNewChildElement("param");
        SetText(p, "name", param.first);
        SetText(p, "value", param.second);
    }
}

void WriteItemEffects(XMLElement* item_element, const std::vector<ItemEffect>& effects)
{
    if (effects.empty())
        return;
    XMLElement* container = item_element->InsertNewChildElement("video_effects");
    for (const ItemEffect& effect : effects)
    {
        XMLElement* e = container->InsertNewChildElement("effect");
        SetText(e, "name", effect.name);
        if (effect.start != 0)
            SetInt(e, "start", effect.start);
        if (effect.duration != -1)
            SetInt(e, "duration", effect.duration);
        WriteParams(e, effect.params);
    }
}

void WriteWatermarkEffects(XMLElement* watermark_element,
                           const std::vector<WatermarkEffect>& effects)
{
    if (effects.empty())
        return;
    XMLElement* container = watermark_element->InsertNewChildElement("video_effects");
    for (const WatermarkEffect& effect : effects)
    {
        XMLElement* e = container->InsertNewChildElement("effect");
        SetText(e, "name", effect.name);
        SetInt(e, "start", effect.start);
        SetInt(e, "duration", effect.duration);
        WriteParams(e, effect.params);
    }
}

void WriteWatermarks(XMLElement* item_element, const std::vector<ItemWatermark>& watermarks,
                     const SavedPaths& paths)
{
    if (watermarks.empty())
        return;
    XMLElement* container = item_element->InsertNewChildElement("watermarks");
    for (const ItemWatermark& w : watermarks)
    {
        // No source_importer: an importer name is already the scheme of source.
        XMLElement* e = container->InsertNewChildElement("watermark");
        SetText(e, "source", paths(w.source));
        SetText(e, "text", w.text);
        SetBool(e, "loop", w.loop);
        SetInt(e, "start", w.start);
        SetInt(e, "duration", w.duration);
        SetInt(e, "watermark_item_offset", w.watermark_item_offset);
        SetInt(e, "width", w.width);
        SetInt(e, "height", w.height);
        SetInt(e, "x", w.x);
        SetInt(e, "y", w.y);
        SetInt(e, "xAlign", w.xAlign);
        SetInt(e, "yAlign", w.yAlign);
        SetInt(e, "zIndex", w.zIndex);
        SetInt(e, "x_end", w.x_end);
        SetInt(e, "y_end", w.y_end);
        SetInt(e, "run_start_time", w.run_start_time);
        SetInt(e, "run_end_time", w.run_end_time);
        SetText(e, "any_shape_watermark_mask_path", paths(w.any_shape_watermark_mask_path));
        SetText(e, "any_shape_watermark_mask_ring_path",
                paths(w.any_shape_watermark_mask_ring_path));
        SetInt(e, "watermark_transparent_begin", w.watermark_transparent_begin);
        SetInt(e, "watermark_transparent_end", w.watermark_transparent_end);
        WriteWatermarkEffects(e, w.effects);
    }
}

void WriteItem(XMLElement* e, const TimeLineItem& item, const SavedPaths& paths)
{
    const SourceInfo& info = item.info;
    SetText(e, "source", paths(item.source));
    SetText(e, "replace_audio_source", paths(item.replace_audio_source));
    SetUInt32Bits(e, "trim_start", item.trim_start);
    SetUInt32Bits(e, "trim_start_feture", item.trim_start_feture);
    SetUInt32Bits(e, "trim_end", item.trim_end);
    SetUInt32Bits(e, "trim_end_feture", item.trim_end_feture);
    SetUInt16(e, "crop_left", item.crop_left);
    SetUInt16(e, "crop_top", item.crop_top);
    SetUInt16(e, "crop_right", item.crop_right);
    SetUInt16(e, "crop_bottom", item.crop_bottom);
    SetUInt16(e, "pad_left", item.pad_left);
    SetUInt16(e, "pad_top", item.pad_top);
    SetUInt16(e, "pad_right", item.pad_right);
    SetUInt16(e, "pad_bottom", item.pad_bottom);
    SetText(e, "source_importer", item.source_importer);
    SetText(e, "replace_audio_importer", item.replace_audio_importer);
    SetBool(e, "replace_audio_loop", item.replace_audio_loop);
    SetInt(e, "deinterlace", item.deinterlace);
    if (item.sound_scale != 1.0)
        SetReal(e, "sound_scale", item.sound_scale);
    if (item.audio_fadein != 0)
        SetInt(e, "audio_fadein", item.audio_fadein);
    if (item.audio_fadeout != 0)
        SetInt(e, "audio_fadeout", item.audio_fadeout);
    const struct
    {
        const char* name;
        uint32_t value;
    } source_values[] = {
        {"org_aspect", info.org_aspect},         {"org_width", info.org_width},
        {"org_height", info.org_height},         {"org_duration", info.org_duration},
        {"org_samplerate", info.org_samplerate}, {"org_channels", info.org_channels},
    };
    for (const auto& v : source_values)
    {
        if (v.value != 0)
            SetUInt32Bits(e, v.name, v.value);
    }
    if (info.org_framerate != 0)
    {
        const unsigned long long packed = info.org_framerate;
        e->SetAttribute("org_framerate", Format("%llu", packed).c_str());
    }
    SetInt(e, "replace_audio_trim_start", item.replace_audio_trim_start);
    SetInt(e, "replace_audio_trim_end", item.replace_audio_trim_end);
    SetText(e, "extern_subtitle_path", paths(item.extern_subtitle_path));
    WriteItemEffects(e, item.effects);
    WriteWatermarks(e, item.watermarks, paths);
}

// The library's printer writes a carriage return in a value as it stands, and XML readers turn
// line ends into plain line feeds, so a text holding one would come back changed. Written as a
// character reference it survives. The printer itself only ever emits line feeds, so every
// carriage return that reaches Write comes from a value.
class ProjectPrinter : public tinyxml2::XMLPrinter
{
protected:
    void Write(const char* data, size_t size) override
    {
        size_t start = 0;
        for (size_t i = 0; i < size; ++i)
        {
            if (data[i] != '\r')
                continue;
            XMLPrinter::Write(data + start, i - start);
            XMLPrinter::Write(kCarriageReturn, sizeof(kCarriageReturn) - 1);
            start = i + 1;
        }
        XMLPrinter::Write(data + start, size - start);
    }
    void Putc(char ch) override
    {
        if (ch == '\r')
            XMLPrinter::Write(kCarriageReturn, sizeof(kCarriageReturn) - 1);
        else
            XMLPrinter::Putc(ch);
    }

private:
    static constexpr char kCarriageReturn[] = "&#13;";
};

} // namespace

bool CCliprowTimeLine::Save(const char* path)
{
    CLIPROW_GUARD_VOID(
        [&]
        {
            if (!path)
                CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
            WriteProject(path);
        });
    // The result carries no meaning: callers read the thread's error object.
    return true;
}

void CCliprowTimeLine::WriteProject(const char* path) const
{
    tinyxml2::XMLDocument doc;
    XMLElement* root = doc.NewElement("crix");
    doc.InsertEndChild(root);
    XMLElement* timeline = root->InsertNewChildElement("timeline");
    SetBool(timeline, "replace_audio_loop", replace_audio_loop);
    SetInt(timeline, "mode", mode);
    SetUInt16(timeline, "width", width);
    SetUInt16(timeline, "height", height);
    SetReal(timeline, "fps", fps);
    SetInt(timeline, "pix_fmt", pix_fmt);
    SetUInt16(timeline, "samplerate", samplerate);
    SetUInt16(timeline, "channels", channels);
    SetBool(timeline, "littlendian", littlendian);
    SetInt(timeline, "sampleformat", sampleformat);
    const SavedPaths paths(source_dir, path);
    SetText(timeline, "replace_audio_source", paths(replace_audio_source));
    SetText(timeline, "replace_audio_importer", replace_audio_importer);
    for (const auto& item : items)
        WriteItem(timeline->InsertNewChildElement("item"), *item, paths);

    // Printed to memory first: the file is replaced only once the whole text is on the disk,
    // so a failure half-way leaves the previous project intact.
    ProjectPrinter printer;
    doc.Print(&printer);
    std::string narrow;
    if (!KeltoBased::Utf8ToNarrow(path, &narrow))
        narrow.clear();
    const size_t size = static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    if (!KeltoBased::ReplaceFileContents(narrow, printer.CStr(), size))
        CLIPROW_RAISE(kErrSaveFailed, "can not save to file:%s", narrow.c_str());
}

} // namespace Zentro
