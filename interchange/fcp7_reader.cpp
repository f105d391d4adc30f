/*
 * Parses xmeml text into an EditTimeline whose times are exact rational seconds. Read indexes the
 * shared file definitions, finds the outermost sequence and hands it to Sequence, which calls
 * Track, which calls Clip, which calls Sequence again for a nested one. Structural errors raise
 * with a line number, while oddities that can still be played become notes on the timeline. The
 * small helpers accept a null element, so lookups can be chained without checks.
 */
#include "interchange/fcp7_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <tinyxml2.h>

#include "interchange/interchange_error.h"

namespace Interchange
{

namespace
{

using tinyxml2::XMLElement;

// Bounds the recursion from Sequence through Track and Clip back to Sequence. The outer sequence
// is depth 0, so 16 levels may lie below it and a seventeenth fails.
constexpr int kMaxNesting = 16;
// IndexFiles counts against this before any clip is built.
constexpr size_t kMaxElements = 1000000;

const XMLElement* Child(const XMLElement* e, const char* name)
{
    return e ? e->FirstChildElement(name) : nullptr;
}

// An absent element, an absent child and a child without text all give the empty string, so
// callers cannot tell them apart.
std::string Text(const XMLElement* e, const char* name)
{
    const XMLElement* c = Child(e, name);
    const char* text = c ? c->GetText() : nullptr;
    return text ? text : "";
}

// On failure the value is left untouched, so a caller's preset default (such as -1 for an absent
// out) survives. Text after the digits is ignored: "12abc" reads as 12.
bool Int(const XMLElement* e, const char* name, int64_t* value)
{
    const std::string text = Text(e, name);
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The limit of 10^12 also rejects what strtoll clamps on overflow. Together with the element
    // limit it keeps the running position in Track within about 10^18, inside an int64_t.
    if (end == text.c_str() || v < -1000000000000ll || v > 1000000000000ll)
        return false;
    *value = v;
    return true;
}

// Any other text, the empty string included, is false. Callers for which an absent element means
// "on" must test for empty first, as Clip and Track do for "enabled".
bool IsTrue(const std::string& text)
{
    return text == "TRUE" || text == "true" || text == "1";
}

// Good for one Read only: the counters and the file index are not reset, and the finished timeline
// is moved out at the end.
class Fcp7Reader
{
public:
    explicit Fcp7Reader(const std::string& label) : label_(label) {}
    EditTimeline Read(const std::string& text);

private:
    [[noreturn]] void Fail(const XMLElement* e, const std::string& what) const
    {
        Raise(kErrTimelineFile,
              label_ + ": line " + std::to_string(e ? e->GetLineNum() : 0) + ": " + what);
    }
    Rational RateOf(const XMLElement* e, const Rational& fallback) const;
    void IndexFiles(const XMLElement* root);
    const XMLElement* FileOf(const XMLElement* item) const;
    Element Sequence(const XMLElement* sequence, int depth, bool audio);
    Element Track(const XMLElement* track, const Rational& rate, int depth, const std::string& name,
                  bool audio);
    Element Clip(const XMLElement* item, const Rational& rate, int64_t start, int64_t end,
                 int depth);
    void Markers(const XMLElement* owner, const Rational& rate, Element* e) const;

    std::string label_;
    // Points into the XML document that is local to Read, so the entries are valid only while Read
    // runs.
    std::map<std::string, const XMLElement*> files_;
    EditTimeline timeline_;
    // Runs on through nested sequences, so a clip's number in a label is its place in reading
    // order, not on its track.
    int clips_ = 0;
    size_t elements_ = 0;
};

// An absent rate and a timebase outside 1 to 1000000 both give the fallback. The result is
// therefore positive whenever the fallback is, which the divisions by rate elsewhere depend on.
Rational Fcp7Reader::RateOf(const XMLElement* e, const Rational& fallback) const
{
    const XMLElement* rate = Child(e, "rate");
    int64_t timebase = 0;
    if (!rate || !Int(rate, "timebase", &timebase) || timebase <= 0 || timebase > 1000000)
        return fallback;
    return RateFromTimebase(timebase, IsTrue(Text(rate, "ntsc")));
}

void Fcp7Reader::IndexFiles(const XMLElement* root)
{
    // Depth first without recursion: a file may be defined anywhere, once.
    std::vector<const XMLElement*> pending = {root};
    while (!pending.empty())
    {
        const XMLElement* e = pending.back();
        pending.pop_back();
        if (++elements_ > kMaxElements)
            Fail(e, "more than " + std::to_string(kMaxElements) + " elements");
        // A file element with no children is only a reference and is left out. emplace keeps the
        // first definition if an id turns up twice.
        if (std::strcmp(e->Name(), "file") == 0 && e->Attribute("id") && e->FirstChildElement())
            files_.emplace(e->Attribute("id"), e);
        // Pushed last to first so that they are popped in document order, which also makes "first
        // definition" mean the first in the file.
        for (const XMLElement* c = e->LastChildElement(); c; c = c->PreviousSiblingElement())
            pending.push_back(c);
    }
}

// Gives the definition where there is one. A reference to an unknown id returns the bare element
// itself; it has no pathurl, so Clip treats the media as a generator. The result may be null.
const XMLElement* Fcp7Reader::FileOf(const XMLElement* item) const
{
    const XMLElement* file = Child(item, "file");
    if (!file)
        return nullptr;
    if (file->FirstChildElement())
        return file;
    const char* id = file->Attribute("id");
    auto found = id ? files_.find(id) : files_.end();
    return found == files_.end() ? file : found->second;
}

// The rate must be that of the owner's own frames: a clip's rate for a clip, the sequence's for a
// sequence. At 25 fps, in 50 and out 75 give a start of 2 s and a duration of 1 s; an absent out,
// or one not after in, gives zero duration.
void Fcp7Reader::Markers(const XMLElement* owner, const Rational& rate, Element* e) const
{
    for (const XMLElement* m = Child(owner, "marker"); m; m = m->NextSiblingElement("marker"))
    {
        int64_t in = 0, out = -1;
        if (!Int(m, "in", &in) || in < 0)
            continue;
        Int(m, "out", &out);
        EditMarker marker;
        marker.name = Text(m, "name");
        marker.comment = Text(m, "comment");
        marker.start = Rational(in) / rate;
        marker.duration = out > in ? Rational(out - in) / rate : Rational();
        e->markers.push_back(marker);
    }
}

// start and end are frames of the sequence, already resolved by Track, while in and out are frames
// of the clip. Returns a stack instead of a clip when the item holds a nested sequence.
Element Fcp7Reader::Clip(const XMLElement* item, const Rational& rate, int64_t start, int64_t end,
                         int depth)
{
    Element clip;
    clip.kind = ElementKind::kClip;
    clip.name = Text(item, "name");
    const char* id = item->Attribute("id");
    clip.label = "clip " + std::to_string(++clips_) + " '" + clip.name + "'" +
                 (id ? " (" + std::string(id) + ")" : "");
    const std::string enabled = Text(item, "enabled");
    clip.enabled = enabled.empty() || IsTrue(enabled);
    const XMLElement* file = FileOf(item);
    // The item's own rate comes first, then its file's, then the sequence's.
    const Rational clip_rate = RateOf(item, RateOf(file, rate));
    clip.rate = clip_rate;
    int64_t in = 0, out = -1;
    Int(item, "in", &in);
    Int(item, "out", &out);
    if (in < 0)
        in = 0;
    clip.has_source_range = true;
    clip.source_start = Rational(in) / clip_rate;
    // The length comes from the place on the sequence, not from in and out: start 100 and end 150
    // at 25 fps give 2 s. The out point serves only for the warning below.
    clip.source_duration = Rational(end - start) / rate;
    Markers(item, clip_rate, &clip);

    bool remapped = false;
    for (const XMLElement* filter = Child(item, "filter"); filter;
         filter = filter->NextSiblingElement("filter"))
    {
        const XMLElement* effect = Child(filter, "effect");
        if (!effect)
            continue;
        EditEffect e;
        e.name = Text(effect, "name");
        e.effect_name = Text(effect, "effectid");
        e.schema = "FCP7 filter";
        if (e.effect_name == "timeremap")
        {
            double speed = 100.0;
            bool reverse = false;
            for (const XMLElement* p = Child(effect, "parameter"); p;
                 p = p->NextSiblingElement("parameter"))
            {
                const std::string pid = Text(p, "parameterid");
                if (pid == "speed")
                    speed = std::strtod(Text(p, "value").c_str(), nullptr);
                else if (pid == "reverse")
                    reverse = IsTrue(Text(p, "value"));
            }
            // Normal forward speed changes nothing, so the effect is dropped and the length check
            // below stays active.
            if (speed == 100.0 && !reverse)
                continue;
            e.schema = "timeremap";
            // Percent to factor, negative for reverse: 50 gives 0.5, and 100 reversed gives -1. A
            // speed of 0 becomes a freeze.
            e.time_scalar = (reverse ? -speed : speed) / 100.0;
            e.kind = speed == 0.0 ? EditEffect::Kind::kFreeze : EditEffect::Kind::kSpeed;
            remapped = true;
        }
        clip.effects.push_back(e);
    }
    // Compared in seconds because the two rates may differ: 48 frames at 24 fps match 50 frames at
    // 25 fps. A speed change makes the lengths differ rightly, so remapped clips are not warned
    // about.
    if (!remapped && out > in && Rational(out - in) / clip_rate != clip.source_duration)
        timeline_.notes.Warn(
            clip.label + ": its in/out (" + std::to_string(out - in) +
            " frames) and start/end lengths differ: the sequence's length is played");

    // The nested stack takes over the clip's range, rate, effects and enabled state, so the clip's
    // trim applies to the sequence as a whole.
    if (const XMLElement* nested = Child(item, "sequence"))
    {
        if (depth >= kMaxNesting)
            Fail(nested, "sequences nested deeper than " + std::to_string(kMaxNesting));
        Element stack = Sequence(nested, depth + 1, false);
        stack.label = clip.label + " (nested sequence)";
        stack.has_source_range = true;
        stack.source_start = clip.source_start;
        stack.source_duration = clip.source_duration;
        stack.rate = clip_rate;
        stack.effects = clip.effects;
        stack.enabled = clip.enabled;
        return stack;
    }
    const std::string pathurl = Text(file, "pathurl");
    if (!pathurl.empty())
    {
        clip.media.kind = MediaKind::kExternal;
        clip.media.target_url = pathurl;
        clip.media.name = Text(file, "name");
    }
    else
    {
        clip.media.kind = MediaKind::kGenerator;
        const std::string source = Text(file, "mediaSource");
        clip.media.generator_kind = source.empty() ? "no file" : source;
        clip.media.name = Text(file, "name");
    }
    // In and out count from the media's first frame: no timecode to subtract.
    clip.media.has_available_range = true;
    int64_t frames = 0;
    // The file's duration counts in the file's own rate, which need not be the clip's.
    const Rational file_rate = RateOf(file, clip_rate);
    if (Int(file, "duration", &frames) && frames > 0)
        clip.media.available_duration = Rational(frames) / file_rate;
    else
        clip.media.available_duration = Rational(1000000000);
    return clip;
}

// Works in three steps: collect the items with their raw positions, fill in ends of -1 from
// neighbouring transitions, then build the children in order with gaps between them. The second
// step needs the item on either side, so it cannot be merged with the first.
Element Fcp7Reader::Track(const XMLElement* track, const Rational& rate, int depth,
                          const std::string& name, bool audio)
{
    Element t;
    t.kind = ElementKind::kTrack;
    t.name = name;
    t.label = "track '" + name + "'";
    t.track_kind = audio ? "Audio" : "Video";
    t.rate = rate;
    const std::string enabled = Text(track, "enabled");
    t.enabled = enabled.empty() || IsTrue(enabled);

    struct Entry
    {
        const XMLElement* e;
        bool transition;
        int64_t start;
        int64_t end;
        int64_t cut; // transitions: the edit point under it
    };
    std::vector<Entry> entries;
    for (const XMLElement* c = track->FirstChildElement(); c; c = c->NextSiblingElement())
    {
        const char* kind = c->Name();
        const bool transition = std::strcmp(kind, "transitionitem") == 0;
        if (!transition && std::strcmp(kind, "clipitem") != 0 &&
            std::strcmp(kind, "generatoritem") != 0)
            continue;
        Entry entry{c, transition, -1, -1, -1};
        Int(c, "start", &entry.start);
        Int(c, "end", &entry.end);
        if (transition)
        {
            if (entry.start < 0 || entry.end < entry.start)
                Fail(c, "a transition item without its start and end");
            const std::string alignment = Text(c, "alignment");
            // Matching by prefix also takes longer values that begin with "start" or "end". Any
            // other alignment, or none, puts the cut in the middle: a transition from 90 to 110
            // cuts at 100, so the clip before ends and the clip after starts there.
            entry.cut = alignment.rfind("start", 0) == 0 ? entry.start
                        : alignment.rfind("end", 0) == 0
                            ? entry.end
                            : entry.start + (entry.end - entry.start) / 2;
        }
        entries.push_back(entry);
    }
    // A clip's end of -1 is the edit point of the transition beside it.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Entry& entry = entries[i];
        if (entry.transition)
            continue;
        if (entry.start < 0 && i > 0 && entries[i - 1].transition)
            entry.start = entries[i - 1].cut;
        if (entry.end < 0 && i + 1 < entries.size() && entries[i + 1].transition)
            entry.end = entries[i + 1].cut;
        // Catches a -1 with no transition beside it. An item of zero length passes.
        if (entry.start < 0 || entry.end < entry.start)
            Fail(entry.e, "a clip item without its start and end on the sequence");
    }
    // The frame up to which the track is filled. Transitions do not move it, since they lie over
    // the clips beside them.
    int64_t position = 0;
    for (const Entry& entry : entries)
    {
        if (entry.transition)
        {
            Element transition;
            transition.kind = ElementKind::kTransition;
            const XMLElement* effect = Child(entry.e, "effect");
            transition.name = Text(effect, "name");
            transition.transition_type = Text(effect, "effectid");
            transition.label = "transition '" + transition.name + "' on " + t.label;
            transition.rate = rate;
            transition.in_offset = Rational(entry.cut - entry.start) / rate;
            transition.out_offset = Rational(entry.end - entry.cut) / rate;
            t.children.push_back(transition);
            continue;
        }
        // With the track filled to 100, an item starting at 125 gets a gap of 25 frames before it.
        if (entry.start > position)
        {
            Element gap;
            gap.kind = ElementKind::kGap;
            gap.label = "the gap on " + t.label + " at frame " + std::to_string(position);
            gap.has_source_range = true;
            gap.source_duration = Rational(entry.start - position) / rate;
            gap.rate = rate;
            t.children.push_back(gap);
        }
        else if (entry.start < position)
            timeline_.notes.Warn(t.label + ": an item at frame " + std::to_string(entry.start) +
                                 " overlaps the one before (to frame " + std::to_string(position) +
                                 "): placed after it");
        Element clip = Clip(entry.e, rate, entry.start, entry.end, depth);
        if (std::strcmp(entry.e->Name(), "generatoritem") == 0)
        {
            // Overrides whatever Clip made of the item's file: a generator item is named by its
            // effect.
            clip.media.kind = MediaKind::kGenerator;
            clip.media.generator_kind = Text(Child(entry.e, "effect"), "name");
        }
        t.children.push_back(std::move(clip));
        // An overlapping item keeps its full length and pushes the end on: filled to 100, an item
        // from 90 to 120 moves it to 130, so a following item at 120 is seen as overlapping too.
        position = std::max(position, entry.start) + (entry.end - entry.start);
    }
    if (!t.enabled)
    {
        timeline_.notes.Warn(t.label + ": switched off in the sequence: not played");
        // The empty track stays in the stack. Its items have been read by now, so a malformed one
        // raises even on a track that is off.
        t.children.clear();
    }
    (void)audio;
    return t;
}

Element Fcp7Reader::Sequence(const XMLElement* sequence, int depth, bool audio)
{
    (void)audio;
    Element stack;
    stack.kind = ElementKind::kStack;
    stack.name = Text(sequence, "name");
    stack.label = "sequence '" + stack.name + "'";
    // 25 fps applies only when the sequence states no usable rate.
    const Rational rate = RateOf(sequence, Rational(25));
    stack.rate = rate;
    const XMLElement* media = Child(sequence, "media");
    int n = 0;
    for (const XMLElement* track = Child(Child(media, "video"), "track"); track;
         track = track->NextSiblingElement("track"))
        stack.children.push_back(Track(track, rate, depth, "V" + std::to_string(++n), false));
    // Audio tracks are numbered from A1 again and follow the video tracks in the stack.
    n = 0;
    for (const XMLElement* track = Child(Child(media, "audio"), "track"); track;
         track = track->NextSiblingElement("track"))
        stack.children.push_back(Track(track, rate, depth, "A" + std::to_string(++n), true));
    Markers(sequence, rate, &stack);
    return stack;
}

EditTimeline Fcp7Reader::Read(const std::string& text)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        Raise(kErrTimelineFile, label_ + ": line " + std::to_string(doc.ErrorLineNum()) + ": " +
                                    doc.ErrorName() + " (not FCP7 XML)");
    const XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "xmeml") != 0)
        Raise(kErrTimelineFile, label_ + ": no <xmeml> root: not FCP7 XML");
    // Has to come before Sequence, so that a clip can refer to a file defined later in the text.
    IndexFiles(root);
    // The first sequence that is not nested in a clip.
    const XMLElement* sequence = nullptr;
    std::vector<const XMLElement*> pending = {root};
    while (!pending.empty() && !sequence)
    {
        const XMLElement* e = pending.back();
        pending.pop_back();
        for (const XMLElement* c = e->LastChildElement(); c; c = c->PreviousSiblingElement())
        {
            // There is no break: the loop runs from last child to first, so the earliest sibling
            // sequence is the one kept. Clip items and media are not entered, which leaves nested
            // sequences out of the search.
            if (std::strcmp(c->Name(), "sequence") == 0)
                sequence = c;
            else if (std::strcmp(c->Name(), "clipitem") != 0 &&
                     std::strcmp(c->Name(), "media") != 0)
                pending.push_back(c);
        }
    }
    if (!sequence)
        Raise(kErrTimelineFile, label_ + ": no <sequence> in the xmeml");
    timeline_.format = "FCP7 XML";
    timeline_.tracks = Sequence(sequence, 0, false);
    // Replaces the label Sequence has just set, so it must follow that call.
    timeline_.tracks.label = "the timeline's stack";
    timeline_.name = timeline_.tracks.name;
    timeline_.rate = timeline_.tracks.rate;
    const XMLElement* format =
        Child(Child(Child(Child(sequence, "media"), "video"), "format"), "samplecharacteristics");
    int64_t width = 0, height = 0;
    // Both sides must be 1 to 65535, or the timeline's size is left as it was.
    if (Int(format, "width", &width) && Int(format, "height", &height) && width > 0 && height > 0 &&
        width <= 0xFFFF && height <= 0xFFFF)
    {
        timeline_.width = static_cast<uint32_t>(width);
        timeline_.height = static_cast<uint32_t>(height);
    }
    // A member is not moved implicitly on return; without std::move the whole timeline would be
    // copied.
    return std::move(timeline_);
}

} // namespace

EditTimeline ReadFcp7(const std::string& text, const std::string& file_label)
{
    return Fcp7Reader(file_label).Read(text);
}

} // namespace Interchange
