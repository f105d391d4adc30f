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
#include "timeline/project_attributes.h"
#include "utils/code_page.h"
#include "utils/decimal.h"
#include "utils/file_read.h"
#include "utils/frame_rate.h"
#include "utils/source_path.h"

namespace Zentro
{

namespace
{

using tinyxml2::XMLElement;

// ---- attribute values ------------------------------------------------------------------------

// org_framerate holds the packed 64-bit rate as a decimal number. Plain digits are read
// exactly (a double keeps only 53 bits, which would change numerators of 2^21 and more);
// other numeric text is read as a real with its fraction dropped. A value that no 64-bit
// unsigned number holds (negative, too large, not a number) reads as 0: no rate.
uint64_t ReadFrameRate(const char* text)
{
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

// Reads an element's attributes into the fields its table names (project_attributes.h). A
// present attribute always replaces the default, also when its text is not a number.
class AttributeReader
{
public:
    explicit AttributeReader(const XMLElement* e) : e_(e) {}

    // False when an attribute the element needs was absent: the element is skipped.
    bool Complete() const { return complete_; }

    void Int(const char* name, int32_t& field, int32_t fallback, Saved = Saved::kAlways)
    {
        const char* text = e_->Attribute(name);
        field = text ? KeltoBased::ReadDecimal(text) : fallback;
    }
    // The bits of the 32-bit number, so "-1" and "4294967295" read the same.
    void Bits(const char* name, uint32_t& field, uint32_t fallback, Saved = Saved::kAlways)
    {
        int32_t bits = 0;
        Int(name, bits, static_cast<int32_t>(fallback));
        field = static_cast<uint32_t>(bits);
    }
    void UInt16(const char* name, uint16_t& field, uint16_t fallback)
    {
        int32_t number = 0;
        Int(name, number, fallback);
        field = static_cast<uint16_t>(number & 0xFFFF);
    }
    void Bool(const char* name, bool& field, bool fallback)
    {
        int32_t number = 0;
        Int(name, number, fallback ? 1 : 0);
        field = number != 0;
    }
    // In the C locale whatever the host's LC_NUMERIC ("29.97", never "29,97").
    void Real(const char* name, double& field, double fallback, Saved = Saved::kAlways)
    {
        const char* text = e_->Attribute(name);
        field = text ? KeltoBased::ReadReal(text) : fallback;
    }
    // 0 to INT32_MAX, the range every timeline computation counts in; anything else reads as
    // the default, as if the attribute were absent.
    void Time(const char* name, uint32_t& field, uint32_t fallback, Saved = Saved::kAlways)
    {
        Bits(name, field, fallback);
        if (field > kLongestTimeMs)
            field = fallback;
    }
    void SignedTime(const char* name, int32_t& field, int32_t fallback)
    {
        Int(name, field, fallback);
        if (field < 0)
            field = fallback;
    }
    void Text(const char* name, std::string& field, Need need = Need::kOptional,
              Saved = Saved::kAlways)
    {
        const char* text = e_->Attribute(name);
        if (!text && need == Need::kNeeded)
            complete_ = false;
        field = text ? std::string(text) : std::string();
    }
    void Path(const char* name, std::string& field, Need need = Need::kOptional)
    {
        Text(name, field, need);
    }
    void FrameRate(const char* name, uint64_t& field)
    {
        const char* text = e_->Attribute(name);
        field = text ? ReadFrameRate(text) : 0;
    }

private:
    const XMLElement* e_;
    bool complete_ = true;
};

// ---- elements -------------------------------------------------------------------------------

// Each "param" with both a name and a value; a repeated name keeps its first value.
void ReadParams(const XMLElement* effect, EffectParams* params)
{
    for (const XMLElement* p = effect->FirstChildElement(ParamTable::kName); p;
         p = p->NextSiblingElement(ParamTable::kName))
    {
        std::string name, value;
        AttributeReader reader(p);
        ParamTable::Rows(reader, name, value);
        if (reader.Complete())
            params->emplace(std::move(name), std::move(value));
    }
}

// The records of the first container of the table's under parent, one for each of its elements
// that has the attributes it needs; then(element, reader, record) reads what a record holds
// besides its rows.
template <typename Table, typename Record, typename Then>
void ReadChildren(const XMLElement* parent, std::vector<Record>* out, Then then)
{
    const XMLElement* container = parent->FirstChildElement(Table::kContainer);
    if (!container)
        return;
    for (const XMLElement* e = container->FirstChildElement(Table::kName); e;
         e = e->NextSiblingElement(Table::kName))
    {
        Record record;
        AttributeReader reader(e);
        Table::Rows(reader, record);
        if (!reader.Complete())
            continue;
        then(e, reader, record);
        out->push_back(std::move(record));
    }
}

template <typename Effect>
void ReadEffectParams(const XMLElement* e, AttributeReader&, Effect& effect)
{
    ReadParams(e, &effect.params);
}

void ReadWatermarkRest(const XMLElement* e, AttributeReader& reader, ItemWatermark& w)
{
    // The importer name travels as the scheme of a source that already is a URL.
    std::string importer;
    reader.Text("source_importer", importer);
    if (!importer.empty() && w.source.find("://") != std::string::npos)
        w.source = importer + "://" + w.source;
    ReadChildren<WatermarkEffectTable>(e, &w.effects, ReadEffectParams<WatermarkEffect>);
}

void ReadItem(const XMLElement* e, TimeLineItem* item)
{
    AttributeReader reader(e);
    ItemTable::Rows(reader, *item);
    if (!std::isfinite(item->sound_scale))
        item->sound_scale = 1.0;
    ReadChildren<ItemEffectTable>(e, &item->effects, ReadEffectParams<ItemEffect>);
    ReadChildren<WatermarkTable>(e, &item->watermarks, ReadWatermarkRest);
    ReadChildren<MarkerTable>(e, &item->markers,
                              [](const XMLElement*, AttributeReader&, ItemMarker&) {});
    ValidateCrop(item);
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
    // Read once through the handle it was examined on: a FIFO that took the name's place since
    // the check above is refused instead of waited on.
    std::string content;
    const KeltoBased::FileReadResult read =
        narrow.empty() ? KeltoBased::FileReadResult::kCannotOpen
                       : KeltoBased::ReadRegularFile(narrow, kMaxProjectFileBytes, &content);
    if (read == KeltoBased::FileReadResult::kNotRegular)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file: %s is not a regular file", narrow.c_str());
    if (read == KeltoBased::FileReadResult::kTooLarge)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file: %s is larger than %lld bytes", narrow.c_str(),
                      static_cast<long long>(kMaxProjectFileBytes));
    tinyxml2::XMLDocument doc;
    if (read != KeltoBased::FileReadResult::kRead ||
        doc.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file");
    const XMLElement* root = doc.FirstChildElement(TimelineTable::kRoot);
    const XMLElement* timeline = root ? root->FirstChildElement(TimelineTable::kName) : nullptr;
    if (!timeline)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file");

    Clear();
    source_dir = KeltoBased::DirectoryOf(path);
    AttributeReader reader(timeline);
    TimelineTable::Rows(reader, *this);
    if (mode != kModeVideoAudio && mode != kModeVideoOnly && mode != kModeAudioOnly)
        mode = kModeVideoAudio;
    // A rate no timeline can hold (negative, not a number, beyond the largest) reads as none,
    // the default (the clips' own): the editing interface would refuse it.
    if (!CFrameRate::IsValidFps(fps))
        fps = 0.0;

    for (const XMLElement* e = timeline->FirstChildElement(ItemTable::kName); e;
         e = e->NextSiblingElement(ItemTable::kName))
    {
        auto item = std::make_unique<TimeLineItem>();
        ReadItem(e, item.get());
        items.push_back(std::move(item));
    }

    ProbeSources();
}

} // namespace Zentro
