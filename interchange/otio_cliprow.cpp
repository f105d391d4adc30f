/*
 * Keeps a project's own settings, items and effects as JSON under kCliprowKey in a timeline file's
 * metadata, and reads them back. The writers and readers are pairs that share member names, so a
 * field added to one side is lost unless the other gets it too. Readers pass a default for each
 * number or flag and go on, while a missing block is reported by a null pointer or false. Beside
 * the project's data, a "written" object records the URL, range or rate given at export, which
 * returns in the stamped_ fields. Each public writer starts with a key, so the JSON writer must
 * stand inside an open object.
 */
#include "interchange/otio_cliprow.h"

#include <cmath>

#include "timeline/timeline_item.h"
#include "utils/item_length.h"

namespace Interchange
{

namespace
{

using Zentro::ItemEffect;
using Zentro::ItemWatermark;
using Zentro::TimeLineItem;
using Zentro::WatermarkEffect;

// Held in 64 bits to serve as bounds for IntMember, whose result is narrowed only afterwards.
constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kInt32Max = INT32_MAX;

// The bounds are those of the target type, so the narrowing cast cannot change a value within
// them. UInt16 and UInt32 work the same way.
int32_t Int32(const JsonValue& v, const char* name, int32_t fallback)
{
    return static_cast<int32_t>(IntMember(v, name, fallback, kInt32Min, kInt32Max));
}

uint16_t UInt16(const JsonValue& v, const char* name, uint16_t fallback)
{
    return static_cast<uint16_t>(IntMember(v, name, fallback, 0, 0xFFFF));
}

uint32_t UInt32(const JsonValue& v, const char* name, uint32_t fallback)
{
    return static_cast<uint32_t>(IntMember(v, name, fallback, 0, 0xFFFFFFFFll));
}

// A time in ms as a project keeps it: 0..INT32_MAX, or the sentinel.
uint32_t TimeMs(const JsonValue& v, const char* name, uint32_t fallback, int64_t sentinel_value,
                uint32_t sentinel)
{
    // The default -2 lies below the accepted range, which keeps a missing member distinct from a
    // stored -1. For trim_end, sentinel_value is -1 and a stored -1 becomes kTrimToEnd; for
    // trim_start it is 0, and a stored -1 gives the fallback 0. A stored 1500 comes back as 1500
    // in both cases.
    const int64_t value = IntMember(v, name, -2, -1, kInt32Max);
    if (value == -1 && sentinel_value == -1)
        return sentinel;
    return value >= 0 ? static_cast<uint32_t>(value) : fallback;
}

// The number is tested again after it is read, so an infinity or NaN gives the fallback just as a
// missing member does.
double Real(const JsonValue& v, const char* name, double fallback)
{
    double value = fallback;
    return NumberMember(v, name, &value) && std::isfinite(value) ? value : fallback;
}

// Reads four 16-bit values by position. A list of another length changes nothing; in a list of
// four, a bad element leaves only its own field as it was. So [0, 10, -1, 70000] sets *a to 0 and
// *b to 10 and does not touch *c and *d.
void ReadQuad(const JsonValue& v, const char* name, uint16_t* a, uint16_t* b, uint16_t* c,
              uint16_t* d)
{
    const JsonValue* list = ArrayMember(v, name);
    if (!list || list->Size() != 4)
        return;
    uint16_t* out[4] = {a, b, c, d};
    for (rapidjson::SizeType i = 0; i < 4; ++i)
    {
        const JsonValue& n = (*list)[i];
        if (n.IsInt64() && n.GetInt64() >= 0 && n.GetInt64() <= 0xFFFF)
            *out[i] = static_cast<uint16_t>(n.GetInt64());
    }
}

// Takes string values only; a number or a nested object among the params is passed over. Names and
// values are copied by length, so a NUL inside one does not cut it short.
void ReadParams(const JsonValue& v, Zentro::EffectParams* params)
{
    const JsonValue* object = ObjectMember(v, "params");
    if (!object)
        return;
    for (auto it = object->MemberBegin(); it != object->MemberEnd(); ++it)
        if (it->value.IsString())
            params->emplace(std::string(it->name.GetString(), it->name.GetStringLength()),
                            std::string(it->value.GetString(), it->value.GetStringLength()));
}

// The key is written even when there are no params; ReadParams treats an empty object and a
// missing one alike.
void WriteParams(JsonWriter& w, const Zentro::EffectParams& params)
{
    w.Key("params");
    w.StartObject();
    for (const auto& param : params)
        WriteString(w, param.first.c_str(), param.second);
    w.EndObject();
}

// Expects a fresh watermark, because effects are appended to those already there. The defaults for
// missing members are not uniform: a missing duration becomes -2, width and height 65535, yAlign
// 3, and the end positions and run times -1.
void ReadWatermark(const JsonValue& v, ItemWatermark* m)
{
    m->source = StringMember(v, "source");
    m->text = StringMember(v, "text");
    m->loop = BoolMember(v, "loop", true);
    m->start = Int32(v, "start", 0);
    m->duration = Int32(v, "duration", -2);
    m->watermark_item_offset = Int32(v, "watermark_item_offset", 0);
    m->width = Int32(v, "width", 65535);
    m->height = Int32(v, "height", 65535);
    m->x = Int32(v, "x", 0);
    m->y = Int32(v, "y", 0);
    m->xAlign = Int32(v, "xAlign", 0);
    m->yAlign = Int32(v, "yAlign", 3);
    m->zIndex = Int32(v, "zIndex", -1);
    m->x_end = Int32(v, "x_end", -1);
    m->y_end = Int32(v, "y_end", -1);
    m->run_start_time = Int32(v, "run_start_time", -1);
    m->run_end_time = Int32(v, "run_end_time", -1);
    m->any_shape_watermark_mask_path = StringMember(v, "any_shape_watermark_mask_path");
    m->any_shape_watermark_mask_ring_path = StringMember(v, "any_shape_watermark_mask_ring_path");
    m->watermark_transparent_begin = Int32(v, "watermark_transparent_begin", -1);
    m->watermark_transparent_end = Int32(v, "watermark_transparent_end", -1);
    if (const JsonValue* effects = ArrayMember(v, "effects"))
        for (const JsonValue& e : effects->GetArray())
        {
            const std::string name = StringMember(e, "name");
            // An effect is identified by its name; an entry without one is dropped and the others
            // are still read.
            if (name.empty())
                continue;
            WatermarkEffect effect;
            effect.name = name;
            effect.start = Int32(e, "start", 0);
            effect.duration = Int32(e, "duration", -2);
            ReadParams(e, &effect.params);
            m->effects.push_back(std::move(effect));
        }
}

// Writes each value even when it equals the reader's default, so that changing a default in
// ReadWatermark later does not alter what existing files mean.
void WriteWatermark(JsonWriter& w, const ItemWatermark& m)
{
    w.StartObject();
    WriteString(w, "source", m.source);
    WriteString(w, "text", m.text);
    WriteBool(w, "loop", m.loop);
    WriteInt(w, "start", m.start);
    WriteInt(w, "duration", m.duration);
    WriteInt(w, "watermark_item_offset", m.watermark_item_offset);
    WriteInt(w, "width", m.width);
    WriteInt(w, "height", m.height);
    WriteInt(w, "x", m.x);
    WriteInt(w, "y", m.y);
    WriteInt(w, "xAlign", m.xAlign);
    WriteInt(w, "yAlign", m.yAlign);
    WriteInt(w, "zIndex", m.zIndex);
    WriteInt(w, "x_end", m.x_end);
    WriteInt(w, "y_end", m.y_end);
    WriteInt(w, "run_start_time", m.run_start_time);
    WriteInt(w, "run_end_time", m.run_end_time);
    WriteString(w, "any_shape_watermark_mask_path", m.any_shape_watermark_mask_path);
    WriteString(w, "any_shape_watermark_mask_ring_path", m.any_shape_watermark_mask_ring_path);
    WriteInt(w, "watermark_transparent_begin", m.watermark_transparent_begin);
    WriteInt(w, "watermark_transparent_end", m.watermark_transparent_end);
    w.Key("effects");
    w.StartArray();
    for (const WatermarkEffect& effect : m.effects)
    {
        w.StartObject();
        WriteString(w, "name", effect.name);
        WriteInt(w, "start", effect.start);
        WriteInt(w, "duration", effect.duration);
        WriteParams(w, effect.params);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// org_framerate is a 64-bit packed pair, more than a JSON number keeps exactly: written as
// decimal text.
uint64_t PackedRate(const JsonValue& v)
{
    const std::string text = StringMember(v, "org_framerate");
    uint64_t value = 0;
    for (char c : text)
    {
        // The limit is tested before multiplying, because unsigned overflow wraps silently: a
        // value up to (UINT64_MAX - 9) / 10 still has room for ten times itself plus 9. A sign, a
        // space or any other non-digit gives 0, as an empty text does.
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10)
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// Sets the trims and org_duration without calling UpdatePlayDuration, which MakeGapItem calls
// after setting the same fields; a caller that needs the play duration has to see to it.
// Watermarks are appended, so the item should be fresh.
void ReadItem(const JsonValue& v, TimeLineItem* item)
{
    item->source = StringMember(v, "source");
    item->source_importer = StringMember(v, "source_importer");
    item->trim_start = TimeMs(v, "trim_start", 0, 0, 0);
    // Fallback and sentinel are the same here, so a missing end and a stored -1 both give
    // kTrimToEnd.
    item->trim_end = TimeMs(v, "trim_end", Zentro::kTrimToEnd, -1, Zentro::kTrimToEnd);
    item->trim_start_feture = UInt32(v, "trim_start_feture", 0);
    item->trim_end_feture = UInt32(v, "trim_end_feture", 0);
    ReadQuad(v, "crop", &item->crop_left, &item->crop_top, &item->crop_right, &item->crop_bottom);
    ReadQuad(v, "pad", &item->pad_left, &item->pad_top, &item->pad_right, &item->pad_bottom);
    item->deinterlace = Int32(v, "deinterlace", 0);
    item->sound_scale = Real(v, "sound_scale", 1.0);
    item->audio_fadein = Int32(v, "audio_fadein", 0);
    item->audio_fadeout = Int32(v, "audio_fadeout", 0);
    item->replace_audio_source = StringMember(v, "replace_audio_source");
    item->replace_audio_importer = StringMember(v, "replace_audio_importer");
    item->replace_audio_loop = BoolMember(v, "replace_audio_loop", false);
    // These fields are signed, so an end of -1 is kept as it is instead of being turned into a
    // sentinel as for trim_end. The start has 0 as its lower bound.
    const int64_t ra_start = IntMember(v, "replace_audio_trim_start", 0, 0, kInt32Max);
    const int64_t ra_end = IntMember(v, "replace_audio_trim_end", -1, -1, kInt32Max);
    item->replace_audio_trim_start = static_cast<int32_t>(ra_start);
    item->replace_audio_trim_end = static_cast<int32_t>(ra_end);
    item->extern_subtitle_path = StringMember(v, "extern_subtitle_path");
    item->info.org_duration = TimeMs(v, "org_duration", 0, 0, 0);
    item->info.org_width = UInt32(v, "org_width", 0);
    item->info.org_height = UInt32(v, "org_height", 0);
    item->info.org_samplerate = UInt32(v, "org_samplerate", 0);
    item->info.org_channels = UInt32(v, "org_channels", 0);
    item->info.org_aspect = UInt32(v, "org_aspect", 0);
    item->info.org_framerate = PackedRate(v);
    if (const JsonValue* watermarks = ArrayMember(v, "watermarks"))
        for (const JsonValue& w : watermarks->GetArray())
        {
            // Only the presence of a source string is required, not its content. WriteWatermark
            // always writes the member, so a watermark that has text and an empty source comes
            // back too.
            if (!w.IsObject() || !Member(w, "source") || !Member(w, "source")->IsString())
                continue;
            ItemWatermark watermark;
            ReadWatermark(w, &watermark);
            item->watermarks.push_back(std::move(watermark));
        }
}

// Writes kTrimToEnd as the -1 that TimeMs turns back into it for trim_end. Other values are
// widened to 64 bits, so a large unsigned one cannot turn negative and pass for -1.
void WriteTrim(JsonWriter& w, const char* name, uint32_t value)
{
    WriteInt(w, name, value == Zentro::kTrimToEnd ? -1 : static_cast<int64_t>(value));
}

} // namespace

// Null means that the metadata has no block at all. A block with missing members still gives
// settings, filled with the defaults.
std::shared_ptr<CliprowSettings> ReadCliprowSettings(const JsonValue& metadata)
{
    const JsonValue* block = ObjectMember(metadata, kCliprowKey);
    if (!block)
        return nullptr;
    auto s = std::make_shared<CliprowSettings>();
    s->mode = Int32(*block, "mode", 0);
    // An unknown mode falls back to 0 and the rest of the block is still used.
    if (s->mode < 0 || s->mode > 2)
        s->mode = 0;
    s->width = UInt16(*block, "width", 0);
    s->height = UInt16(*block, "height", 0);
    s->pix_fmt = Int32(*block, "pix_fmt", -1);
    s->fps = Real(*block, "fps", 0.0);
    // Accepts 0.0 or 0.001 to 160: 29.97 stays, while 240 or -5 becomes 0.0, the same as a missing
    // rate.
    if (!(s->fps == 0.0 || (s->fps >= 0.001 && s->fps <= 160.0)))
        s->fps = 0.0;
    s->samplerate = UInt16(*block, "samplerate", 0);
    s->channels = UInt16(*block, "channels", 0);
    s->sampleformat = Int32(*block, "sampleformat", 0);
    s->littlendian = BoolMember(*block, "littlendian", true);
    s->replace_audio_source = StringMember(*block, "replace_audio_source");
    s->replace_audio_importer = StringMember(*block, "replace_audio_importer");
    s->replace_audio_loop = BoolMember(*block, "replace_audio_loop", false);
    if (const JsonValue* written = ObjectMember(*block, "written"))
    {
        // The default 0 lies below the lower bound of 1 and fails the test that follows, so
        // stamped_rate is set from a complete pair only: 30000 and 1001 give 30000/1001, while a
        // numerator alone leaves it unset.
        const int64_t num = IntMember(*written, "rate_num", 0, 1, 1000000000);
        const int64_t den = IntMember(*written, "rate_den", 0, 1, 1000000000);
        if (num > 0 && den > 0)
            s->stamped_rate = Rational(num, den);
    }
    return s;
}

// Needs both the block and the "item" object in it. This tells a clip's metadata from an effect's,
// whose block has no "item".
std::shared_ptr<CliprowClip> ReadCliprowClip(const JsonValue& metadata)
{
    const JsonValue* block = ObjectMember(metadata, kCliprowKey);
    const JsonValue* item = block ? ObjectMember(*block, "item") : nullptr;
    if (!item)
        return nullptr;
    auto clip = std::make_shared<CliprowClip>();
    ReadItem(*item, &clip->item);
    if (const JsonValue* written = ObjectMember(*block, "written"))
    {
        // The URL is taken on its own, even when the range is absent or incomplete.
        clip->stamped_url = StringMember(*written, "target_url");
        double start = 0, duration = 0, rate = 0;
        Rational s, d, r;
        if (NumberMember(*written, "start", &start) &&
            NumberMember(*written, "duration", &duration) &&
            NumberMember(*written, "rate", &rate) && RationalFromDouble(start, &s) &&
            RationalFromDouble(duration, &d) && RateFromDouble(rate, &r))
        {
            // Reached only when all three numbers were present and converted, so the range is
            // never half set. Start and duration count units of the rate, and dividing gives
            // seconds: 48 and 120 at a rate of 24 become 2 and 5. Rational keeps quotients such as
            // 1/24 exact.
            clip->has_stamped_range = true;
            clip->stamped_start = s / r;
            clip->stamped_duration = d / r;
        }
    }
    return clip;
}

// On false the effect is untouched: both the block and its name are checked before anything is
// assigned.
bool ReadCliprowEffect(const JsonValue& metadata, ItemEffect* effect)
{
    const JsonValue* block = ObjectMember(metadata, kCliprowKey);
    if (!block || StringMember(*block, "name").empty())
        return false;
    effect->name = StringMember(*block, "name");
    effect->start = Int32(*block, "start", 0);
    // The default is -1 here but -2 for an effect inside a watermark, so the two readers cannot
    // simply share code.
    effect->duration = Int32(*block, "duration", -1);
    ReadParams(*block, &effect->params);
    return true;
}

void WriteCliprowSettings(JsonWriter& w, const CliprowSettings& s)
{
    w.Key(kCliprowKey);
    w.StartObject();
    WriteInt(w, "version", 1);
    WriteInt(w, "mode", s.mode);
    WriteInt(w, "width", s.width);
    WriteInt(w, "height", s.height);
    WriteInt(w, "pix_fmt", s.pix_fmt);
    WriteDouble(w, "fps", s.fps);
    WriteInt(w, "samplerate", s.samplerate);
    WriteInt(w, "channels", s.channels);
    WriteInt(w, "sampleformat", s.sampleformat);
    WriteBool(w, "littlendian", s.littlendian);
    WriteString(w, "replace_audio_source", s.replace_audio_source);
    WriteString(w, "replace_audio_importer", s.replace_audio_importer);
    WriteBool(w, "replace_audio_loop", s.replace_audio_loop);
    w.Key("written");
    w.StartObject();
    // The rate goes out as two integers because one such as 30000/1001 has no exact decimal form.
    // A numerator of 0 is turned down by the reader, which leaves the rate unset again.
    WriteInt(w, "rate_num", s.stamped_rate.num());
    WriteInt(w, "rate_den", s.stamped_rate.den());
    w.EndObject();
    w.EndObject();
}

// Puts two objects side by side under the key, "item" for the project's fields and "written" for
// what the caller says was exported; ReadCliprowClip looks for them in just these places.
void WriteCliprowItem(JsonWriter& w, const TimeLineItem& item, const WrittenRange& written)
{
    w.Key(kCliprowKey);
    w.StartObject();
    WriteInt(w, "version", 1);
    w.Key("item");
    w.StartObject();
    WriteString(w, "source", item.source);
    WriteString(w, "source_importer", item.source_importer);
    WriteTrim(w, "trim_start", item.trim_start);
    WriteTrim(w, "trim_end", item.trim_end);
    WriteInt(w, "trim_start_feture", item.trim_start_feture);
    WriteInt(w, "trim_end_feture", item.trim_end_feture);
    w.Key("crop");
    w.StartArray();
    // The order left, top, right, bottom must match the pointers given to ReadQuad, since the
    // values are told apart by position alone. The same holds for pad.
    for (uint16_t v : {item.crop_left, item.crop_top, item.crop_right, item.crop_bottom})
        w.Int(v);
    w.EndArray();
    w.Key("pad");
    w.StartArray();
    for (uint16_t v : {item.pad_left, item.pad_top, item.pad_right, item.pad_bottom})
        w.Int(v);
    w.EndArray();
    WriteInt(w, "deinterlace", item.deinterlace);
    WriteDouble(w, "sound_scale", item.sound_scale);
    WriteInt(w, "audio_fadein", item.audio_fadein);
    WriteInt(w, "audio_fadeout", item.audio_fadeout);
    WriteString(w, "replace_audio_source", item.replace_audio_source);
    WriteString(w, "replace_audio_importer", item.replace_audio_importer);
    WriteBool(w, "replace_audio_loop", item.replace_audio_loop);
    WriteInt(w, "replace_audio_trim_start", item.replace_audio_trim_start);
    WriteInt(w, "replace_audio_trim_end", item.replace_audio_trim_end);
    WriteString(w, "extern_subtitle_path", item.extern_subtitle_path);
    WriteInt(w, "org_duration", item.info.org_duration);
    WriteInt(w, "org_width", item.info.org_width);
    WriteInt(w, "org_height", item.info.org_height);
    WriteInt(w, "org_samplerate", item.info.org_samplerate);
    WriteInt(w, "org_channels", item.info.org_channels);
    WriteInt(w, "org_aspect", item.info.org_aspect);
    WriteString(w, "org_framerate", std::to_string(item.info.org_framerate));
    w.Key("watermarks");
    w.StartArray();
    for (const ItemWatermark& watermark : item.watermarks)
        WriteWatermark(w, watermark);
    w.EndArray();
    w.EndObject();
    w.Key("written");
    w.StartObject();
    WriteString(w, "target_url", written.target_url);
    // Without a range the three members are left out together, and ReadCliprowClip then does not
    // set has_stamped_range.
    if (written.has_range)
    {
        WriteDouble(w, "start", written.start);
        WriteDouble(w, "duration", written.duration);
        WriteDouble(w, "rate", written.rate);
    }
    w.EndObject();
    w.EndObject();
}

// The effect's members stand directly in the block, with no nested object as an item has. An
// effect with an empty name is written too, but ReadCliprowEffect answers false for it.
void WriteCliprowEffect(JsonWriter& w, const ItemEffect& effect)
{
    w.Key(kCliprowKey);
    w.StartObject();
    WriteString(w, "name", effect.name);
    WriteInt(w, "start", effect.start);
    WriteInt(w, "duration", effect.duration);
    WriteParams(w, effect.params);
    w.EndObject();
}

} // namespace Interchange
