/*
 * Turns a timeline of nested tracks and stacks into one row of segments with markers, all placed
 * by record time. Flatten picks the tracks to play and gives them to a Flattener as one stack,
 * which recurses through Composition, Child, Track and Stack down to single clips. Each level
 * returns its content in its own time from 0, and the level above shifts it into a row or lays it
 * over the layers below. Refused speed changes are only collected during that walk, so Finish has
 * to run after it. Segments hold plain pointers to elements, so the element tree must outlive them
 * and stay unchanged.
 */
#include "interchange/cut_flattener.h"

#include <cstdio>

#include "interchange/interchange_error.h"

namespace Interchange
{

namespace
{

// One composition's content in its own time: contiguous segments from 0, and its markers.
struct Layer
{
    std::vector<Segment> segments;
    std::vector<RecordMarker> markers;
    // Reads only the last segment, so the segments have to be in record order; a layer without
    // segments has length zero.
    Rational Duration() const
    {
        return segments.empty() ? Rational()
                                : segments.back().record_start + segments.back().duration;
    }
};

std::string Frames(const Rational& seconds, const Rational& rate)
{
    return DescribeLength(seconds, rate);
}

// A gap_element is passed only for a gap that stands in the timeline itself. Filler made here
// leaves it null, which is what lets Tidy join it with a neighbouring filler.
Segment GapSegment(const Rational& start, const Rational& duration, const std::string& why,
                   const Element* gap_element = nullptr)
{
    Segment s;
    s.gap = true;
    s.gap_element = gap_element;
    s.record_start = start;
    s.duration = duration;
    s.why = why;
    return s;
}

// The part [a, b) of a segment (a and b within it).
Segment Slice(const Segment& s, const Rational& a, const Rational& b)
{
    Segment part = s;
    part.record_start = a;
    part.duration = b - a;
    // The source moves on by as much as the record start does: a segment at record 10 s playing
    // from source 50 s, cut to [12, 15), plays 3 s from source 52 s.
    part.source_start = s.source_start + (a - s.record_start);
    return part;
}

// Shifts a layer from its own time into that of its parent. Source times stay as they are, because
// the offset moves only where something plays, not what it plays.
void Append(Layer* to, const Layer& from, const Rational& offset)
{
    for (Segment s : from.segments)
    {
        s.record_start += offset;
        to->segments.push_back(std::move(s));
    }
    for (RecordMarker m : from.markers)
    {
        m.record += offset;
        // The owner's span moves along with the marker, so the marker's place within its owner
        // stays the same.
        m.owner_start += offset;
        m.owner_end += offset;
        to->markers.push_back(std::move(m));
    }
}

class Flattener
{
public:
    Flattener(const FlattenOptions& options, const Rational& rate, Notes& notes)
        : options_(options), rate_(rate), notes_(notes)
    {
    }

    // Flattens a track or stack with its source range applied. It is the entry point for the root
    // as well as the step Child takes for nested compositions.
    Layer Composition(const Element& e);
    void Finish() const;

private:
    Layer Track(const Element& track);
    Layer Stack(const Element& stack);
    Layer Child(const Element& e);
    Layer ClipLayer(const Element& clip);
    void CheckSpeed(const Element& e);
    void ApplyRange(const Element& e, Layer* layer);
    void ApplyTransition(const Element& transition, std::vector<Segment>& segments,
                         size_t next_index);
    // Rates only serve to word the notes and to find the frame grid of a transition; an element
    // without a positive rate uses the timeline's.
    Rational RateOf(const Element& e) const { return e.rate.IsPositive() ? e.rate : rate_; }

    // Held by value, so a Flattener may be built from a temporary FlattenOptions, as Flatten does
    // for its audio comparison.
    const FlattenOptions options_;
    Rational rate_;
    Notes& notes_;
    // One text for each refused speed change, in the order met; Finish reports them together.
    std::vector<std::string> refused_speed_;
    int depth_ = 0; // compositions being flattened: 1 the timeline's stack, 2 its tracks
};

// Does not stop at a speed change unless told to ignore it: the change is recorded and the walk
// goes on, so that one error can name every clip concerned. Effects of kind kOther pass without a
// note.
void Flattener::CheckSpeed(const Element& e)
{
    for (const EditEffect& effect : e.effects)
    {
        if (effect.kind == EditEffect::Kind::kOther)
            continue;
        char scalar[32];
        std::snprintf(scalar, sizeof(scalar), " x%g", effect.time_scalar);
        const std::string what =
            (effect.kind == EditEffect::Kind::kFreeze ? std::string("freeze frame")
                                                      : "speed change" + std::string(scalar)) +
            (effect.schema.empty() ? "" : " (" + effect.schema + ")");
        if (options_.ignore_speed)
            notes_.Warn(e.label + ": " + what + " ignored: plays at normal speed");
        else
            refused_speed_.push_back(e.label + ": " + what);
    }
}

// Raises nothing when no speed change was refused, which holds whenever ignore_speed is set.
void Flattener::Finish() const
{
    if (refused_speed_.empty())
        return;
    std::string list;
    for (const std::string& what : refused_speed_)
        list += (list.empty() ? "" : "; ") + what;
    Raise(kErrTimelineRefused,
          "speed changes are not played: " + list + " (--ignore-speed plays them at normal speed)");
}

// Makes one segment from a clip, even from a disabled one or one without length, so the clip keeps
// its place in the track and a transition beside it finds a neighbour.
Layer Flattener::ClipLayer(const Element& clip)
{
    Layer layer;
    CheckSpeed(clip);
    Rational duration = clip.source_duration;
    Rational source = clip.source_start;
    // The clip's own range wins; without one the whole available media plays. With neither, the
    // length is zero and Tidy later drops the segment.
    if (!clip.has_source_range)
    {
        if (clip.media.has_available_range)
        {
            duration = clip.media.available_duration;
            source = clip.media.available_start;
        }
        else
        {
            notes_.Warn(clip.label + ": neither a source range nor a media range: no length");
            duration = Rational();
        }
    }
    Segment s;
    s.record_start = Rational();
    s.duration = duration;
    s.source_start = source;
    // Tested before the generator case, so a disabled generator does not become opaque and the
    // tracks below it show through.
    if (!clip.enabled)
    {
        s.why = clip.label + " (disabled)";
        notes_.Warn(clip.label + ": disabled: plays as black and silence for " +
                    Frames(duration, RateOf(clip)));
    }
    else if (clip.media.kind == MediaKind::kGenerator)
    {
        // Opaque makes Stack write this segment over lower layers although it carries no clip;
        // otherwise the layer below would be seen where the generator should hide it.
        s.opaque = true;
        s.why = clip.label + " (generator" +
                (clip.media.generator_kind.empty() ? "" : " " + clip.media.generator_kind) + ")";
        notes_.Warn(
            clip.label + ": a generator" +
            (clip.media.generator_kind.empty() ? "" : " (" + clip.media.generator_kind + ")") +
            " is not made by crix: plays as black and silence for " +
            Frames(duration, RateOf(clip)));
    }
    else
    {
        // Only here does a segment get a clip. Later code reads the clip of each segment that is
        // not a gap, so the two are set together.
        s.gap = false;
        s.clip = &clip;
    }
    layer.segments.push_back(s);
    // Marker starts are in media time like the source start, so the difference is the place in the
    // clip: a marker at 12 s in a clip playing from 10 s lands at 2 s.
    for (const EditMarker& marker : clip.markers)
        layer.markers.push_back({marker, marker.start - source, clip.label, Rational(), duration});
    return layer;
}

Layer Flattener::Child(const Element& e)
{
    switch (e.kind)
    {
    case ElementKind::kClip:
        return ClipLayer(e);
    case ElementKind::kGap:
    {
        Layer layer;
        CheckSpeed(e);
        layer.segments.push_back(GapSegment(Rational(), e.source_duration, e.label, &e));
        for (const EditMarker& marker : e.markers)
            layer.markers.push_back(
                {marker, marker.start - e.source_start, e.label, Rational(), e.source_duration});
        return layer;
    }
    case ElementKind::kTrack:
    case ElementKind::kStack:
    {
        CheckSpeed(e);
        // Depth is 1 while the root stack's children are visited, so ordinary tracks are not
        // reported; a track or stack inside one of them is. It is read before Composition, though
        // that restores the depth on return.
        const bool nested = depth_ > 1;
        Layer layer = Composition(e);
        if (nested)
            notes_.Info(e.label + ": nested " +
                        (e.kind == ElementKind::kTrack ? std::string("track") : "stack") +
                        " flattened into the cut (" + Frames(layer.Duration(), RateOf(e)) + ")");
        return layer;
    }
    // Track and Stack both take transitions out before calling Child, so this case adds nothing.
    case ElementKind::kTransition:
        break;
    }
    return Layer();
}

// Replaces a blend by a plain cut at its middle. next_index is the segment right after the
// transition. The edit point moves by delta: one neighbour grows by what the other loses, so the
// end of the pair, and all that follows, stays in place.
void Flattener::ApplyTransition(const Element& t, std::vector<Segment>& segments, size_t next_index)
{
    const std::string what =
        t.label + (t.transition_type.empty() ? "" : " (" + t.transition_type + ")");
    const Rational rate = RateOf(t);
    const Rational length = t.in_offset + t.out_offset;
    // A transition needs a segment on both sides; index 0 means none before it, an index at the
    // size none after it.
    if (next_index == 0 || next_index >= segments.size())
    {
        notes_.Warn(what + " at an end of its track: nothing to blend with, a plain cut");
        return;
    }
    Segment& prev = segments[next_index - 1];
    Segment& next = segments[next_index];
    const Rational cut = next.record_start;
    // The middle on the frame grid: the first half (rounded down) shows the clip before.
    Rational middle = cut - t.in_offset + length / Rational(2);
    if (rate.IsPositive())
        middle = cut - t.in_offset + Rational((length * rate / Rational(2)).Floor()) / rate;
    Rational delta = middle - cut;
    std::string limited;
    // The clip before plays on past its out point (or stops earlier), the clip after starts
    // later (or earlier): as far as both have frames.
    if (delta.IsPositive())
    {
        // The clip after cannot give up more than its whole length, or its duration would turn
        // negative.
        if (next.duration < delta)
            delta = next.duration, limited = " (as far as the clip after lasts)";
        // The clip before needs media beyond its out point to play on. A gap, or media of unknown
        // range, sets no such limit.
        if (!prev.gap && prev.clip->media.has_available_range)
        {
            const Rational room = prev.clip->media.available_start +
                                  prev.clip->media.available_duration -
                                  (prev.source_start + prev.duration);
            // Room is negative when the clip already runs past its media; Max then keeps the edit
            // point where it was instead of moving it the other way.
            if (room < delta)
                delta = Max(room, Rational()), limited = " (as far as the media before lasts)";
        }
    }
    else if (delta.IsNegative())
    {
        if (prev.duration < -delta)
            delta = -prev.duration, limited = " (as far as the clip before lasts)";
        // Starting the clip after earlier needs media ahead of its in point, the mirror of the
        // case above.
        if (!next.gap && next.clip->media.has_available_range)
        {
            const Rational room = next.source_start - next.clip->media.available_start;
            if (room < -delta)
                delta = -Max(room, Rational()), limited = " (as far as the media after lasts)";
        }
    }
    prev.duration += delta;
    next.record_start += delta;
    // The source start moves with the record start, so each remaining frame of the clip after
    // still plays at its old record time.
    next.source_start += delta;
    next.duration -= delta;
    const std::string shift = delta.IsZero() ? "at the edit point"
                                             : Frames(delta.IsNegative() ? -delta : delta, rate) +
                                                   (delta.IsNegative() ? " before" : " after") +
                                                   " the edit point";
    notes_.Warn(what + " of " + Frames(length, rate) + ": a cut at its middle, " + shift + limited);
}

Layer Flattener::Track(const Element& track)
{
    Layer layer;
    Rational position;
    // Pairs each transition with the number of segments placed before it, which is the index of
    // the segment that follows. Segments are counted, not children, since a nested composition may
    // add several.
    std::vector<std::pair<size_t, const Element*>> transitions;
    for (const Element& child : track.children)
    {
        if (child.kind == ElementKind::kTransition)
        {
            transitions.emplace_back(layer.segments.size(), &child);
            continue;
        }
        Layer part = Child(child);
        Append(&layer, part, position);
        // A transition never gets here and so takes no time: a 4 s clip, a transition and a 3 s
        // clip give starts at 0 and 4 s and a transition index of 1.
        position += part.Duration();
    }
    // Runs once the row is complete, because the segment after each transition has to exist.
    // ApplyTransition neither adds nor removes segments, so the stored indices stay valid.
    for (const auto& transition : transitions)
        ApplyTransition(*transition.second, layer.segments, transition.first);
    return layer;
}

// Writes the non-gap segments of upper over lower (both from 0).
void Overwrite(std::vector<Segment>* lower, const Segment& upper)
{
    const Rational a = upper.record_start;
    const Rational b = upper.record_start + upper.duration;
    std::vector<Segment> result;
    bool placed = false;
    for (const Segment& s : *lower)
    {
        // Ends are exclusive, so a segment that merely touches upper is kept whole. Writing [4, 6)
        // over [0, 10) gives [0, 4), upper, [6, 10).
        const Rational end = s.record_start + s.duration;
        if (end <= a || s.record_start >= b)
        {
            if (!placed && s.record_start >= b)
            {
                result.push_back(upper);
                placed = true;
            }
            result.push_back(s);
            continue;
        }
        if (s.record_start < a)
            result.push_back(Slice(s, s.record_start, a));
        // Several lower segments may overlap upper; the flag makes sure it is inserted once, at
        // the first of them.
        if (!placed)
        {
            result.push_back(upper);
            placed = true;
        }
        if (end > b)
            result.push_back(Slice(s, b, end));
    }
    if (!placed)
        result.push_back(upper);
    *lower = std::move(result);
}

Layer Flattener::Stack(const Element& stack)
{
    std::vector<Layer> layers;
    Rational duration;
    for (const Element& child : stack.children)
    {
        if (child.kind == ElementKind::kTransition)
            continue;
        layers.push_back(Child(child));
        duration = Max(duration, layers.back().Duration());
    }
    Layer result;
    // The bottom layer as it is, gaps included (a gap of crix's own keeps its place where
    // nothing covers it); each layer above shows where it holds a clip.
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (i == 0)
            result.segments = layers[0].segments;
        else
            for (const Segment& s : layers[i].segments)
                if ((!s.gap || s.opaque) && s.duration.IsPositive())
                    Overwrite(&result.segments, s);
        result.markers.insert(result.markers.end(), layers[i].markers.begin(),
                              layers[i].markers.end());
    }
    // Gaps of upper layers were not written, so the result can be shorter than the longest child.
    // A 5 s bottom layer under a clip of 5 s with a 3 s gap after it gets a 3 s filler here.
    const Rational covered = result.Duration();
    if (covered < duration)
        result.segments.push_back(GapSegment(covered, duration - covered, stack.label));
    return result;
}

// Trims a layer to the element's source range and moves it so that the range starts at 0. Without
// a source range the layer stays whole.
void Flattener::ApplyRange(const Element& e, Layer* layer)
{
    if (!e.has_source_range)
        return;
    Rational start = e.source_start;
    const Rational duration = e.source_duration;
    if (start.IsNegative())
    {
        notes_.Warn(e.label + ": its source range starts " + Frames(-start, RateOf(e)) +
                    " before its content (a record start written as a negative start): read as "
                    "starting with its content");
        // Only the start changes; the duration is kept, so a range from -2 s lasting 5 s plays the
        // content from 0 to 5 s.
        start = Rational();
    }
    const Rational end = start + duration;
    const Rational content = layer->Duration();
    std::vector<Segment> kept;
    for (const Segment& s : layer->segments)
    {
        const Rational a = Max(s.record_start, start);
        const Rational b = Min(s.record_start + s.duration, end);
        if (a < b)
        {
            Segment part = Slice(s, a, b);
            // Slice gives times in the content's own time; subtracting the start puts them in the
            // trimmed layer's time.
            part.record_start -= start;
            kept.push_back(part);
        }
    }
    // With 10 s of content and a range from 8 s lasting 5 s, the last 2 s are kept and a 3 s gap
    // starts at 2 s. A range that starts past the content becomes one gap from 0.
    if (end > content)
    {
        const Rational from = Max(content, start) - start;
        kept.push_back(GapSegment(from, end - start - from, e.label + " (past its content)"));
        notes_.Warn(e.label + ": its range reaches " +
                    Frames(end - Max(content, start), RateOf(e)) +
                    " past its content: black and silence there");
    }
    layer->segments = std::move(kept);
    // Markers are shifted but neither dropped nor clipped, so one ahead of the range ends up with
    // a negative record time.
    for (RecordMarker& marker : layer->markers)
    {
        marker.record -= start;
        marker.owner_start -= start;
        marker.owner_end -= start;
    }
}

Layer Flattener::Composition(const Element& e)
{
    // Counts the nesting for as long as this call runs; the destructor restores it on every way
    // out, exceptions included.
    struct Depth
    {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(depth_);
    Layer layer = e.kind == ElementKind::kTrack ? Track(e) : Stack(e);
    // The composition's own markers are in its content's time.
    const Rational content = layer.Duration();
    // Added before ApplyRange, so these markers are shifted by the range start together with those
    // of the children.
    for (const EditMarker& marker : e.markers)
        layer.markers.push_back({marker, marker.start, e.label, Rational(), content});
    ApplyRange(e, &layer);
    return layer;
}

// Adjacent gaps become one, pieces of one clip that follow each other in its media become one,
// and what has no length goes.
std::vector<Segment> Tidy(std::vector<Segment> segments, Notes& notes)
{
    std::vector<Segment> out;
    for (Segment& s : segments)
    {
        if (!s.duration.IsPositive())
        {
            if (!s.gap)
                notes.Warn(s.clip->label + ": plays no frame in the cut: no item");
            continue;
        }
        if (!out.empty())
        {
            Segment& last = out.back();
            // Gaps from the timeline itself and opaque ones stay separate items, even next to
            // other gaps.
            if (s.gap && last.gap && !s.gap_element && !last.gap_element && !s.opaque &&
                !last.opaque)
            {
                last.duration += s.duration;
                continue;
            }
            // Matching clip pointers mean the same element of the tree, not just the same media.
            // Pieces split by a layer above have a jump in source time and stay apart.
            if (!s.gap && !last.gap && s.clip == last.clip &&
                s.source_start == last.source_start + last.duration)
            {
                last.duration += s.duration;
                continue;
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Whether two rows play the same media over the same times.
bool SameCut(const std::vector<Segment>& a, const std::vector<Segment>& b)
{
    // The rows are compared index by index, so both have to go through Tidy first; otherwise the
    // same cut split differently would count as different.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].gap != b[i].gap || a[i].record_start != b[i].record_start ||
            a[i].duration != b[i].duration)
            return false;
        // Media are compared by URL because the two rows come from different copies of the tree,
        // where clip pointers never match.
        if (!a[i].gap && (a[i].clip->media.target_url != b[i].clip->media.target_url ||
                          a[i].source_start != b[i].source_start))
            return false;
    }
    return true;
}

std::string Names(const std::vector<const Element*>& tracks)
{
    std::string names;
    for (const Element* track : tracks)
        names += (names.empty() ? "" : ", ") + track->label;
    return names;
}

} // namespace

std::string DescribeLength(const Rational& seconds, const Rational& rate)
{
    char text[64];
    // Without a usable rate the length is given in seconds: 2 s reads "2.000 s", but "50 frames"
    // at 25 frames per second.
    if (!rate.IsPositive())
    {
        std::snprintf(text, sizeof(text), "%.3f s", seconds.ToDouble());
        return text;
    }
    const Rational frames = seconds * rate;
    // A whole number of frames is printed exactly; anything else, such as half a frame, gets three
    // decimals ("0.500 frames").
    if (frames.den() == 1)
        std::snprintf(text, sizeof(text), "%lld frame%s", static_cast<long long>(frames.num()),
                      frames.num() == 1 || frames.num() == -1 ? "" : "s");
    else
        std::snprintf(text, sizeof(text), "%.3f frames", frames.ToDouble());
    return text;
}

FlatCut Flatten(const EditTimeline& timeline, const FlattenOptions& options, Notes& notes)
{
    FlatCut cut;
    Flattener flattener(options, timeline.rate, notes);

    std::vector<const Element*> video;
    std::vector<const Element*> audio;
    for (const Element& child : timeline.tracks.children)
    {
        if (child.kind == ElementKind::kTransition)
            continue;
        // Only a track marked "Audio" counts as audio; a stack, or a track of another kind, is
        // treated as video.
        if (child.kind == ElementKind::kTrack && child.track_kind == "Audio")
            audio.push_back(&child);
        else
            video.push_back(&child);
    }
    // An empty timeline is not audio-only: with neither kind present, the empty video list is
    // played.
    cut.audio_only = video.empty() && !audio.empty();
    const std::vector<const Element*>& played = cut.audio_only ? audio : video;
    const char* kind = cut.audio_only ? "audio" : "video";
    size_t with_content = 0;
    for (const Element* track : played)
    {
        // A child that is not a track always counts as content. A track counts only when it holds
        // a clip, track or stack, so one with just gaps does not.
        bool content = track->kind != ElementKind::kTrack;
        for (const Element& child : track->children)
            content = content || child.kind == ElementKind::kClip ||
                      child.kind == ElementKind::kTrack || child.kind == ElementKind::kStack;
        with_content += content ? 1 : 0;
    }
    // Tracks without clips (an empty V2 of an editor's sequence) are nothing to flatten.
    if (with_content > 1 && !options.flatten)
        Raise(kErrTimelineRefused, std::to_string(with_content) + " " + kind + " tracks (" +
                                       Names(played) +
                                       ") and --no-flatten: crix plays one track (leave "
                                       "--no-flatten out to flatten them top-down)");
    if (with_content > 1)
        notes.Warn(std::to_string(played.size()) + " " + kind + " tracks flattened top-down " +
                   "(upper tracks win where they hold a clip): " + Names(played));
    if (cut.audio_only)
        notes.Info("no video track: an audio-only timeline of " + Names(audio));

    // The played tracks as a stack of their own, under the timeline's range and markers; the
    // segments point into it, so the cut keeps it.
    auto root = std::make_shared<Element>(timeline.tracks);
    root->children.clear();
    for (const Element* track : played)
        root->children.push_back(*track);
    // The root's children have to be complete before this call: the segments keep addresses of
    // elements inside them, and a later push_back could move those.
    Layer layer = flattener.Composition(*root);
    // Placed before the cut is filled in, so a timeline with refused speed changes yields no cut.
    flattener.Finish();

    cut.root = root;
    cut.segments = Tidy(std::move(layer.segments), notes);
    cut.markers = std::move(layer.markers);

    if (!cut.audio_only && !audio.empty())
    {
        Notes quiet;
        // Both options are on and the notes go to a list of their own, so this trial run neither
        // refuses speed changes nor repeats warnings to the caller.
        Flattener listener(FlattenOptions{true, true}, timeline.rate, quiet);
        bool same = audio.size() == 1;
        // The audio track crix writes beside the video repeats its cut: that is the clips' own
        // sound, which every item plays anyway.
        if (same)
        {
            Element sound = timeline.tracks;
            // The copy keeps the timeline's own range, so the audio is trimmed just like the video
            // it is compared with.
            sound.children.assign(1, *audio.front());
            // The trial segments point into sound, which ends with this block, so they are
            // compared here and not kept.
            same = SameCut(Tidy(listener.Composition(sound).segments, quiet), cut.segments);
        }
        if (!same)
            notes.Warn(Names(audio) + " (audio) not played: each item plays the sound of its own "
                                      "clip");
    }
    return cut;
}

} // namespace Interchange
