/*
 * Parses OpenTimelineIO JSON and turns it, by recursive descent, into an EditTimeline whose tracks
 * are a tree of Elements. Read finds the timeline in the document and hands its stack to
 * ReadComposition, which calls ReadChild for each child; ReadChild calls ReadComposition again for
 * nested tracks and stacks. Times leave ReadTime as exact seconds, with the frame rate kept beside
 * them. An element's label has to be set before its fields are read, because the errors raised
 * further down quote it. Structural errors raise, while details such as an unknown media reference
 * only leave a warning.
 */
#include "interchange/otio_reader.h"

#include <cmath>
#include <cstdlib>

#include <rapidjson/error/en.h>

#include "interchange/interchange_error.h"
#include "interchange/otio_cliprow.h"
#include "interchange/otio_json.h"
#include "interchange/timeline_file.h"

namespace Interchange
{

namespace
{

// Compositions nest no deeper than this (each level is a few calls on the stack), and a file
// holds no more elements: both far beyond any cut an editor writes.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxElements = 1000000;

struct Schema
{
    std::string name;
    int version = 0;
};

// Splits at the last dot: "Clip.2" gives the name "Clip" and version 2, and text without a dot is
// all name with version 0. A value that is no object, or has no OTIO_SCHEMA, gives an empty name,
// which matches none of the schemas compared against, so callers need no check of their own first.
Schema SchemaOf(const JsonValue& v)
{
    Schema schema;
    const std::string text = StringMember(v, "OTIO_SCHEMA");
    const size_t dot = text.rfind('.');
    schema.name = text.substr(0, dot);
    if (dot != std::string::npos)
        schema.version = std::atoi(text.c_str() + dot + 1);
    return schema;
}

// Holds the state of a single read: the label for messages, the timeline being filled and the
// running counters. Read moves the timeline out at its end, so an instance serves for one call
// only.
class OtioReader
{
public:
    explicit OtioReader(const std::string& label) : label_(label) {}

    EditTimeline Read(const std::string& text);

private:
    // Messages read as file label, place, then problem. Being noreturn, it lets callers go on
    // without a return after a failed check.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const
    {
        Raise(kErrTimelineFile, label_ + ": " + where + ": " + what);
    }

    bool ReadTime(const JsonValue* v, const std::string& where, Rational* seconds,
                  Rational* rate) const;
    bool ReadRange(const JsonValue& parent, const char* name, const std::string& where,
                   Rational* start, Rational* duration, Rational* rate) const;
    std::string NameOf(const JsonValue& v) const;

    Element ReadChild(const JsonValue& v, int depth, const std::string& parent);
    void ReadItemFields(const JsonValue& v, Element* e);
    void ReadEffects(const JsonValue& v, Element* e);
    void ReadMarkers(const JsonValue& v, Element* e);
    void ReadComposition(const JsonValue& v, int depth, Element* e);
    void ReadMedia(const JsonValue& clip, Element* e);
    void Count(const std::string& where)
    {
        if (++elements_ > kMaxElements)
            Fail(where, "more than " + std::to_string(kMaxElements) + " elements");
    }

    std::string label_;
    EditTimeline timeline_;
    int clips_ = 0;
    int gaps_ = 0;
    int transitions_ = 0;
    int compositions_ = 0;
    size_t elements_ = 0;
};

std::string OtioReader::NameOf(const JsonValue& v) const
{
    return StringMember(v, "name");
}

// Divides the frame count by the rate to get seconds: value 48 at rate 24 gives 2. False means
// absent or null, with both outputs untouched; a time that is present but malformed raises
// instead, so callers can treat false as "not given".
bool OtioReader::ReadTime(const JsonValue* v, const std::string& where, Rational* seconds,
                          Rational* rate) const
{
    if (!v || v->IsNull())
        return false;
    double value = 0.0;
    double fps = 0.0;
    if (!v->IsObject() || !NumberMember(*v, "value", &value) || !NumberMember(*v, "rate", &fps))
        Fail(where, "a time without a numeric value and rate");
    Rational frames;
    if (!RationalFromDouble(value, &frames))
        Fail(where, "time value " + std::to_string(value) + " out of range");
    if (!RateFromDouble(fps, rate))
        Fail(where, "rate " + std::to_string(fps) + " is no frame rate");
    *seconds = frames / *rate;
    return true;
}

// Start and duration are each converted with their own rate, so they may differ: a start of 50 at
// 25 and a duration of 24 at 24 give 2 s and 1 s. The rate handed back is the duration's. A range
// that is present must have both times, and a zero duration is accepted.
bool OtioReader::ReadRange(const JsonValue& parent, const char* name, const std::string& where,
                           Rational* start, Rational* duration, Rational* rate) const
{
    const JsonValue* range = Member(parent, name);
    if (!range || range->IsNull())
        return false;
    if (!range->IsObject())
        Fail(where, std::string(name) + " is not a time range");
    Rational start_rate;
    if (!ReadTime(Member(*range, "start_time"), where + " " + name, start, &start_rate) ||
        !ReadTime(Member(*range, "duration"), where + " " + name, duration, rate))
        Fail(where, std::string(name) + " lacks its start_time or duration");
    if (duration->IsNegative())
        Fail(where, std::string(name) + " has a negative duration");
    return true;
}

// Appends the effects in file order. One of a schema not named here is still kept, with its schema
// text and names, so that later code can see it was there.
void OtioReader::ReadEffects(const JsonValue& v, Element* e)
{
    const JsonValue* effects = ArrayMember(v, "effects");
    if (!effects)
        return;
    for (const JsonValue& item : effects->GetArray())
    {
        if (!item.IsObject())
            continue;
        const Schema schema = SchemaOf(item);
        EditEffect effect;
        effect.schema = StringMember(item, "OTIO_SCHEMA");
        effect.name = NameOf(item);
        effect.effect_name = StringMember(item, "effect_name");
        if (schema.name == "LinearTimeWarp")
        {
            // An absent or non-numeric time_scalar leaves 1.0, which counts as normal speed and is
            // dropped below.
            double scalar = 1.0;
            NumberMember(item, "time_scalar", &scalar);
            effect.time_scalar = scalar;
            // A scalar of 0 holds one frame and becomes a freeze; 0.5, 2 or -1 becomes a speed
            // change.
            effect.kind = scalar == 0.0   ? EditEffect::Kind::kFreeze
                          : scalar != 1.0 ? EditEffect::Kind::kSpeed
                                          : EditEffect::Kind::kOther;
            if (effect.kind == EditEffect::Kind::kOther)
                continue; // a warp at normal speed changes nothing
        }
        else if (schema.name == "FreezeFrame")
        {
            effect.kind = EditEffect::Kind::kFreeze;
            effect.time_scalar = 0.0;
        }
        else if (schema.name == "TimeEffect")
        {
            effect.kind = EditEffect::Kind::kSpeed;
        }
        else if (schema.name == "Effect")
        {
            if (const JsonValue* metadata = ObjectMember(item, "metadata"))
                effect.has_cliprow = ReadCliprowEffect(*metadata, &effect.cliprow);
        }
        e->effects.push_back(std::move(effect));
    }
}

// Drops entries that are not markers and markers without a marked_range, but a malformed range
// raises, as it does on a clip.
void OtioReader::ReadMarkers(const JsonValue& v, Element* e)
{
    const JsonValue* markers = ArrayMember(v, "markers");
    if (!markers)
        return;
    for (const JsonValue& item : markers->GetArray())
    {
        if (!item.IsObject() || SchemaOf(item).name != "Marker")
            continue;
        EditMarker marker;
        marker.name = NameOf(item);
        marker.comment = StringMember(item, "comment");
        // The color may be a plain string or an object, of which only the name is taken.
        const JsonValue* color = Member(item, "color");
        if (color && color->IsString())
            marker.color = color->GetString();
        else if (color && color->IsObject())
            marker.color = StringMember(*color, "name");
        Rational rate;
        if (!ReadRange(item, "marked_range", e->label + " marker '" + marker.name + "'",
                       &marker.start, &marker.duration, &rate))
            continue;
        e->markers.push_back(std::move(marker));
    }
}

// Shared by clips, gaps, tracks and stacks. Without a source_range, e->rate keeps the value it
// had, and FirstRate later passes over such an element.
void OtioReader::ReadItemFields(const JsonValue& v, Element* e)
{
    e->name = NameOf(v);
    e->enabled = BoolMember(v, "enabled", true);
    e->has_source_range =
        ReadRange(v, "source_range", e->label, &e->source_start, &e->source_duration, &e->rate);
    ReadEffects(v, e);
    ReadMarkers(v, e);
}

// Picks the one reference that counts and translates its schema into a media kind. The
// media_references map wins over the single media_reference when both are there; a clip with
// neither is missing media, not an error.
void OtioReader::ReadMedia(const JsonValue& clip, Element* e)
{
    const JsonValue* reference = Member(clip, "media_reference");
    if (const JsonValue* references = ObjectMember(clip, "media_references"))
    {
        const std::string key = StringMember(clip, "active_media_reference_key", "DEFAULT_MEDIA");
        reference = Member(*references, key.c_str());
        // If the active key names no entry, the first one in the map stands in for it. An empty
        // map leaves reference null and the clip missing.
        if (!reference && references->MemberCount() > 0)
            reference = &references->MemberBegin()->value;
    }
    MediaReference& media = e->media;
    if (!reference || reference->IsNull())
    {
        media.kind = MediaKind::kMissing;
        return;
    }
    if (!reference->IsObject())
        Fail(e->label, "its media reference is not an object");
    const Schema schema = SchemaOf(*reference);
    media.name = NameOf(*reference);
    Rational rate;
    // Read before the schema is looked at, so that a missing or generated medium keeps its
    // available range too.
    media.has_available_range = ReadRange(*reference, "available_range", e->label + " media",
                                          &media.available_start, &media.available_duration, &rate);
    if (schema.name == "ExternalReference")
    {
        media.kind = MediaKind::kExternal;
        media.target_url = StringMember(*reference, "target_url");
        // An external reference without a URL has nothing to open and counts as missing.
        if (media.target_url.empty())
            media.kind = MediaKind::kMissing;
    }
    else if (schema.name == "GeneratorReference")
    {
        media.kind = MediaKind::kGenerator;
        media.generator_kind = StringMember(*reference, "generator_kind");
    }
    else if (schema.name == "ImageSequenceReference")
    {
        // The sequence is represented by the path of its first frame: base, prefix, padded number,
        // suffix. With start_frame 7, padding 4, prefix "shot." and suffix ".exr", the name ends
        // in "shot.0007.exr".
        media.kind = MediaKind::kImageSequence;
        double start_frame = 1.0;
        NumberMember(*reference, "start_frame", &start_frame);
        // Written as a negated range test so that NaN, which the parser lets through, also lands
        // on 0. The upper limit keeps the cast below in range.
        if (!(start_frame >= 0.0 && start_frame < 1e9))
            start_frame = 0.0;
        const int64_t padding = IntMember(*reference, "frame_zero_padding", 0, 0, 16);
        std::string number = std::to_string(static_cast<long long>(start_frame));
        // Zeros are only added, so 12345 with padding 4 stays 12345; the test also keeps the
        // unsigned subtraction from wrapping.
        if (static_cast<int64_t>(number.size()) < padding)
            number.insert(0, static_cast<size_t>(padding) - number.size(), '0');
        media.target_url = StringMember(*reference, "target_url_base") +
                           StringMember(*reference, "name_prefix") + number +
                           StringMember(*reference, "name_suffix");
    }
    else
    {
        media.kind = MediaKind::kMissing;
        // A MissingReference is an ordinary state and passes silently; other schemas are reported,
        // since media the file did name is lost.
        if (schema.name != "MissingReference")
            timeline_.notes.Warn(e->label + ": media reference of schema " +
                                 StringMember(*reference, "OTIO_SCHEMA") +
                                 " is not read: the clip is missing");
    }
}

// Checks the depth before it descends. The top stack is at depth 0 and its tracks at 1, so a
// composition at depth 64 is still read and one at 65 raises. Null or absent children make an
// empty composition.
void OtioReader::ReadComposition(const JsonValue& v, int depth, Element* e)
{
    if (depth > kMaxNesting)
        Fail(e->label, "compositions nested deeper than " + std::to_string(kMaxNesting));
    ReadItemFields(v, e);
    e->track_kind = StringMember(v, "kind", "Video");
    const JsonValue* children = Member(v, "children");
    if (!children || children->IsNull())
        return;
    if (!children->IsArray())
        Fail(e->label, "children is not a list");
    for (const JsonValue& child : children->GetArray())
        e->children.push_back(ReadChild(child, depth + 1, e->label));
}

// Counts the element first, so the limit stops an oversized file early. Until the element has its
// own label, errors name the parent. Labels number each kind in reading order across the whole
// file, as in "clip 3 'Intro'", with tracks and stacks sharing one counter.
Element OtioReader::ReadChild(const JsonValue& v, int depth, const std::string& parent)
{
    Count(parent);
    if (!v.IsObject())
        Fail(parent, "a child that is not an object");
    const Schema schema = SchemaOf(v);
    Element e;
    const std::string name = NameOf(v);
    auto label = [&](const char* kind, int number)
    { return std::string(kind) + " " + std::to_string(number) + " '" + name + "'"; };
    if (schema.name == "Clip")
    {
        e.kind = ElementKind::kClip;
        e.label = label("clip", ++clips_);
        ReadItemFields(v, &e);
        ReadMedia(v, &e);
        if (const JsonValue* metadata = ObjectMember(v, "metadata"))
            e.cliprow = ReadCliprowClip(*metadata);
    }
    else if (schema.name == "Gap")
    {
        e.kind = ElementKind::kGap;
        e.label = label("gap", ++gaps_);
        ReadItemFields(v, &e);
        // A gap has no media to take a length from, so its range is required.
        if (!e.has_source_range)
            Fail(e.label, "a gap without a source_range");
        if (const JsonValue* metadata = ObjectMember(v, "metadata"))
            e.cliprow = ReadCliprowClip(*metadata);
    }
    else if (schema.name == "Transition")
    {
        e.kind = ElementKind::kTransition;
        e.label = label("transition", ++transitions_);
        e.name = name;
        e.transition_type = StringMember(v, "transition_type");
        Rational rate;
        // An absent offset counts as zero, meaning no overlap on that side.
        if (!ReadTime(Member(v, "in_offset"), e.label, &e.in_offset, &rate))
            e.in_offset = Rational();
        if (!ReadTime(Member(v, "out_offset"), e.label, &e.out_offset, &e.rate))
            e.out_offset = Rational();
        // The rate of out_offset is preferred; it is still zero here when that offset was absent,
        // and then the one from in_offset serves.
        if (e.rate.IsZero())
            e.rate = rate;
        if (e.in_offset.IsNegative() || e.out_offset.IsNegative())
            Fail(e.label, "a negative offset");
    }
    else if (schema.name == "Track" || schema.name == "Stack")
    {
        e.kind = schema.name == "Track" ? ElementKind::kTrack : ElementKind::kStack;
        e.label = label(schema.name == "Track" ? "track" : "stack", ++compositions_);
        ReadComposition(v, depth, &e);
    }
    else
    {
        const std::string written = StringMember(v, "OTIO_SCHEMA");
        // An unknown child stops the import, unlike an unknown effect: skipping it would shift
        // whatever follows it on the track.
        Fail(parent, written.empty() ? "a child without OTIO_SCHEMA"
                                     : "a child of unknown schema " + written);
    }
    return e;
}

// The rate of the first item with a range, depth first.
Rational FirstRate(const Element& e)
{
    if (e.kind != ElementKind::kTransition && e.has_source_range && e.rate.IsPositive())
        return e.rate;
    for (const Element& child : e.children)
    {
        // A zero rate stands for "none found", so the search goes on with the next child.
        const Rational rate = FirstRate(child);
        if (rate.IsPositive())
            return rate;
    }
    return Rational();
}

// Runs in order: quote huge numbers, parse, choose the root, read the tree, then settle the
// timeline's rate. A collection is entered one level deep, to its first Timeline; a bare Stack or
// Track is accepted as the timeline itself.
EditTimeline OtioReader::Read(const std::string& text)
{
    rapidjson::Document doc;
    const std::string tamed = QuoteHugeNumbers(text);
    // The iterative parser keeps nesting off the stack. Numbers are read at rapidjson's normal
    // precision: its full-precision path reaches undefined behaviour on a zero with a large
    // exponent ("0e40"), and the times of a timeline are whole frames or rates that are snapped.
    doc.Parse<rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag>(tamed.c_str(),
                                                                               tamed.size());
    // The error offset refers to the quoted text, so the line is counted there. Quoting adds no
    // line breaks, so the number also fits the file itself.
    if (doc.HasParseError())
        Raise(kErrTimelineFile, label_ + ": line " +
                                    std::to_string(LineOfOffset(tamed, doc.GetErrorOffset())) +
                                    ": " + rapidjson::GetParseError_En(doc.GetParseError()) +
                                    " (not OpenTimelineIO JSON)");
    if (!doc.IsObject())
        Fail("the file", "not an OpenTimelineIO object");

    const JsonValue* root = &doc;
    Schema schema = SchemaOf(*root);
    if (schema.name == "SerializableCollection")
    {
        const JsonValue* found = nullptr;
        size_t count = 0;
        // Goes on counting after the first hit, so that the warning can state how many timelines
        // there are.
        if (const JsonValue* children = ArrayMember(*root, "children"))
            for (const JsonValue& child : children->GetArray())
                if (SchemaOf(child).name == "Timeline" && ++count == 1)
                    found = &child;
        if (!found)
            Fail("the collection", "holds no timeline");
        if (count > 1)
            timeline_.notes.Warn("the collection holds " + std::to_string(count) +
                                 " timelines: the first, '" + NameOf(*found) + "', is read");
        root = found;
        schema = SchemaOf(*root);
    }

    timeline_.format = "OpenTimelineIO";
    if (schema.name == "Timeline")
    {
        timeline_.name = NameOf(*root);
        Rational start;
        // Only the rate is kept from global_start_time; the start value itself is not stored. If
        // the member is absent, the rate is filled in at the end.
        ReadTime(Member(*root, "global_start_time"), "the timeline's global_start_time", &start,
                 &timeline_.rate);
        const JsonValue* tracks = Member(*root, "tracks");
        if (!tracks || !tracks->IsObject() || SchemaOf(*tracks).name != "Stack")
            Fail("the timeline", "has no stack of tracks");
        timeline_.tracks.kind = ElementKind::kStack;
        timeline_.tracks.label = "the timeline's stack";
        ReadComposition(*tracks, 0, &timeline_.tracks);
        if (const JsonValue* metadata = ObjectMember(*root, "metadata"))
            timeline_.cliprow = ReadCliprowSettings(*metadata);
    }
    else if (schema.name == "Stack" || schema.name == "Track")
    {
        timeline_.name = NameOf(*root);
        timeline_.notes.Info("the file holds a " + schema.name + ", read as the timeline");
        timeline_.tracks.kind = ElementKind::kStack;
        timeline_.tracks.label = "the timeline's stack";
        if (schema.name == "Stack")
            ReadComposition(*root, 0, &timeline_.tracks);
        else
            timeline_.tracks.children.push_back(ReadChild(*root, 1, "the file"));
    }
    else
    {
        const std::string written = StringMember(*root, "OTIO_SCHEMA");
        Fail("the file", written.empty() ? "no OTIO_SCHEMA: not an OpenTimelineIO file"
                                         : "holds a " + written + ", not a timeline");
    }
    // Without a rate of its own, the timeline takes that of its first ranged item. It stays zero
    // if no item has one.
    if (!timeline_.rate.IsPositive())
        timeline_.rate = FirstRate(timeline_.tracks);
    // The explicit move is needed because a member, unlike a local, would be copied on return.
    return std::move(timeline_);
}

} // namespace

// A fresh reader for each call starts the counters and the timeline from empty.
EditTimeline ReadOtio(const std::string& text, const std::string& file_label)
{
    return OtioReader(file_label).Read(text);
}

} // namespace Interchange
