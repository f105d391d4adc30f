// CCliprowTimeLine::Save and the project file writer: the timeline as a "crix" document, with
// the attribute order and number formats the reader expects.
#include <cstdio>
#include <string>

#include <tinyxml2.h>

#include "base/base_exception.h"
#include "base/guard.h"
#include "timeline/cliprow_timeline.h"
#include "timeline/project_attributes.h"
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

// Writes the fields an element's table names (project_attributes.h) as its attributes.
class AttributeWriter
{
public:
    AttributeWriter(XMLElement* e, const SavedPaths& paths) : e_(e), paths_(paths) {}

    void Int(const char* name, int32_t value, int32_t fallback, Saved saved = Saved::kAlways)
    {
        if (Writes(saved, value == fallback))
            Set(name, Format("%d", value));
    }
    // A 32-bit field with its highest bit set is written negative; the reader restores the bits.
    void Bits(const char* name, uint32_t value, uint32_t fallback, Saved saved = Saved::kAlways)
    {
        Int(name, static_cast<int32_t>(value), static_cast<int32_t>(fallback), saved);
    }
    void UInt16(const char* name, uint16_t value, uint16_t)
    {
        Set(name, Format("%u", static_cast<unsigned>(value)));
    }
    void Bool(const char* name, bool value, bool) { Set(name, value ? "1" : "0"); }
    // Fixed point with six decimals; the text is as long as the number needs.
    void Real(const char* name, double value, double fallback, Saved saved = Saved::kAlways)
    {
        if (Writes(saved, value == fallback))
            Set(name, KeltoBased::WriteReal(value));
    }
    void Time(const char* name, uint32_t value, uint32_t fallback, Saved saved = Saved::kAlways)
    {
        Bits(name, value, fallback, saved);
    }
    void SignedTime(const char* name, int32_t value, int32_t fallback)
    {
        Int(name, value, fallback);
    }
    void Text(const char* name, const std::string& value, Need = Need::kOptional,
              Saved saved = Saved::kAlways)
    {
        if (Writes(saved, value.empty()))
            Set(name, value);
    }
    void Path(const char* name, const std::string& value, Need = Need::kOptional)
    {
        Set(name, paths_(value));
    }
    void FrameRate(const char* name, uint64_t packed)
    {
        if (packed != 0)
            Set(name, Format("%llu", static_cast<unsigned long long>(packed)));
    }

private:
    static bool Writes(Saved saved, bool is_default)
    {
        return saved == Saved::kAlways || !is_default;
    }
    void Set(const char* name, const std::string& text) { e_->SetAttribute(name, text.c_str()); }

    XMLElement* e_;
    const SavedPaths& paths_;
};

void WriteParams(XMLElement* effect_element, const EffectParams& params, const SavedPaths& paths)
{
    for (const auto& param : params)
    {
        AttributeWriter writer(effect_element->InsertNewChildElement(ParamTable::kName), paths);
        ParamTable::Rows(writer, param.first, param.second);
    }
}

// The table's container holding an element for each record (nothing without records); then
// (element, record) writes what a record holds besides its rows.
template <typename Table, typename Record, typename Then>
void WriteChildren(XMLElement* parent, const std::vector<Record>& records, const SavedPaths& paths,
                   Then then)
{
    if (records.empty())
        return;
    XMLElement* container = parent->InsertNewChildElement(Table::kContainer);
    for (const Record& record : records)
    {
        XMLElement* e = container->InsertNewChildElement(Table::kName);
        AttributeWriter writer(e, paths);
        Table::Rows(writer, record);
        then(e, record);
    }
}

void WriteItem(XMLElement* e, const TimeLineItem& item, const SavedPaths& paths)
{
    AttributeWriter writer(e, paths);
    ItemTable::Rows(writer, item);
    const auto params = [&](XMLElement* effect_element, const auto& effect)
    { WriteParams(effect_element, effect.params, paths); };
    WriteChildren<ItemEffectTable>(e, item.effects, paths, params);
    // No source_importer: an importer name is already the scheme of source.
    WriteChildren<WatermarkTable>(
        e, item.watermarks, paths,
        [&](XMLElement* watermark_element, const ItemWatermark& w)
        { WriteChildren<WatermarkEffectTable>(watermark_element, w.effects, paths, params); });
    WriteChildren<MarkerTable>(e, item.markers, paths, [](XMLElement*, const ItemMarker&) {});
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
    XMLElement* root = doc.NewElement(TimelineTable::kRoot);
    doc.InsertEndChild(root);
    XMLElement* timeline = root->InsertNewChildElement(TimelineTable::kName);
    const SavedPaths paths(source_dir, path);
    AttributeWriter writer(timeline, paths);
    TimelineTable::Rows(writer, *this);
    for (const auto& item : items)
        WriteItem(timeline->InsertNewChildElement(ItemTable::kName), *item, paths);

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
