/*
 * Turns an edit model into a project timeline of items laid end to end. The model is flattened
 * into one cut of segments; each segment gets a start in whole milliseconds from its exact record
 * and source times, and becomes a clip item or a gap item. Markers must follow the items, since
 * they are matched against the items' record times. Media lookups and probe results are remembered
 * during the import, and decisions are reported in the notes. PlaceProject is a later step that
 * renames the paths for the directory the project is saved in.
 */
#include "interchange/timeline_builder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "interchange/gap_picture.h"
#include "interchange/interchange_error.h"
#include "interchange/media_finder.h"
#include "utils/frame_rate.h"
#include "utils/item_length.h"
#include "utils/source_path.h"

namespace Interchange
{

namespace
{

using Zentro::CCliprowTimeLine;
using Zentro::TimeLineItem;

const Rational kThousand(1000);

int64_t MsFloor(const Rational& seconds)
{
    return (seconds * kThousand).Floor();
}

int64_t MsRound(const Rational& seconds)
{
    return (seconds * kThousand).Round();
}

// A name as the source of a missing item: no query, no scheme, no directories.
std::string MissingSource(const std::string& name)
{
    // "a/b?.mov" becomes "missing:a_b_.mov". A '?' left in would be read as the start of a query,
    // which AddClip splits sources at.
    std::string text = name.empty() ? "unnamed" : name;
    for (char& c : text)
        if (c == '?' || c == '/' || c == '\\')
            c = '_';
    return "missing:" + text;
}

// Two names for one file, because the item names it from the timeline file's directory while the
// probe opens it from the working directory.
struct ResolvedMedia
{
    std::string source; // as the item names it (relative to the file's directory, or absolute)
    std::string open;   // as crix opens it from the working directory ("" when not found)
    // Also set for a URL, whose existence is not checked and whose open stays empty.
    bool found = false;
};

// Does one import. It keeps references to the model, the options and the result, which must
// outlive it. The item_ vectors run parallel to the timeline's items: AddClip and AddGap push to
// each of them together with the item, and an entry left out would shift the markers onto wrong
// items.
class Builder
{
public:
    Builder(const EditTimeline& model, const std::string& file_dir, const ImportOptions& options,
            IMediaProbe* probe, ImportResult& result)
        : model_(model), file_dir_(file_dir), options_(options), probe_(probe), result_(result),
          notes_(result.notes),
          // --media is searched through; by default a list of names is looked for beside itself
          // only.
          finder_(!options.media_dir.empty() ? options.media_dir
                  : model.names_only         ? (file_dir.empty() ? "." : file_dir)
                                             : std::string(),
                  !options.media_dir.empty())
    {
    }

    void Build();

private:
    const ResolvedMedia& Resolve(const Element& clip);
    const MediaFacts* Facts(const ResolvedMedia& media);
    std::string FromFileDir(const std::string& found) const;
    std::string Relink(const std::vector<std::string>& names, const std::string& label);
    // The media time of a clip segment's first frame, from the media's start (seconds).
    Rational SourceTime(const Segment& segment);
    void AddClip(const Segment& segment, const Rational& relative, int64_t record_ms,
                 int64_t length_ms);
    void AddGap(const Segment& segment, int64_t record_ms, int64_t length_ms);
    void AddMarkers(const FlatCut& cut);
    void ChooseFormat(const FlatCut& cut);
    void CheckAgainstMedia(const Element& clip, const MediaFacts& facts, const TimeLineItem& item);
    // Serves the wording of lengths in the notes; the times themselves are already in seconds.
    Rational RateOf(const Element& e) const { return e.rate.IsPositive() ? e.rate : model_.rate; }

    const EditTimeline& model_;
    std::string file_dir_;
    const ImportOptions& options_;
    IMediaProbe* probe_;
    ImportResult& result_;
    Notes& notes_;
    MediaFinder finder_;
    // Keyed by the element's address, so the model's elements must stay where they are during the
    // import.
    std::map<const Element*, ResolvedMedia> resolved_;
    // Keyed by the opened path. The bool is false for a probe that failed, so that the failure is
    // remembered too.
    std::map<std::string, std::pair<bool, MediaFacts>> probed_;
    std::vector<int64_t> item_starts_;   // where every item's share begins (ms)
    std::vector<Rational> item_records_; // the exact record time of its first frame
    std::vector<int64_t> item_lengths_;
    std::vector<const Element*> item_clips_;
    // Clips whose timecode note was given: one clip can supply several segments, and SourceTime
    // runs for each of them.
    std::set<const Element*> told_timecode_;
};

std::string Builder::FromFileDir(const std::string& found) const
{
    // found is named from the working directory; the item names it from the file's.
    return KeltoBased::RebaseSourcePath(found, ".", file_dir_);
}

// Tries the names in order and returns the first file found, named from the working directory, or
// an empty string when none is. The note tells how many other files had that name, since the
// choice may then be the wrong one.
std::string Builder::Relink(const std::vector<std::string>& names, const std::string& label)
{
    for (const std::string& name : names)
    {
        size_t others = 0;
        const std::string found = finder_.Find(FileNameOf(name), &others);
        if (found.empty())
            continue;
        notes_.Info(label + ": media '" + name + "' found as " + found +
                    (others ? " (" + std::to_string(others) + " other files of that name)" : ""));
        return found;
    }
    return std::string();
}

// Settles where a clip's media is, once per clip: SourceTime, AddClip and ChooseFormat all ask,
// and the stored answer keeps the warnings from being repeated. A target with a path is tried as a
// URL, then from the file's directory, then by search. Media that is not found still gets a
// source, so the clip keeps its place in the cut as a missing item.
const ResolvedMedia& Builder::Resolve(const Element& clip)
{
    auto known = resolved_.find(&clip);
    if (known != resolved_.end())
        return known->second;
    ResolvedMedia media;
    const MediaReference& ref = clip.media;
    const std::string where = finder_.Dir().empty() ? "" : " (looked for in " + finder_.Dir() + ")";
    if (ref.kind == MediaKind::kExternal && !model_.names_only)
    {
        bool is_url = false;
        const std::string path = PathOfUrl(ref.target_url, &is_url);
        // A URL is taken as it stands and open stays empty, so Facts does not probe it.
        if (is_url)
        {
            media.source = ref.target_url;
            media.found = true;
        }
        else if (FileExistsFrom(path, file_dir_))
        {
            media.source = path;
            // With file_dir_ "cuts", the item keeps "a.mov" and the probe opens "cuts/a.mov"; an
            // absolute path serves for both.
            media.open = path[0] == '/' || file_dir_.empty() ? path : file_dir_ + "/" + path;
            media.found = true;
        }
        else
        {
            const std::string found = Relink({FileNameOf(path)}, clip.label);
            if (!found.empty())
            {
                media.source = FromFileDir(found);
                media.open = found;
                media.found = true;
            }
            else
            {
                // The item keeps the timeline's own path instead of a "missing:" name, and open
                // stays empty so that nothing is probed.
                media.source = path;
                notes_.Warn(clip.label + ": media not found: " + path + where + ": a missing item");
            }
        }
    }
    else if (ref.kind == MediaKind::kExternal || ref.kind == MediaKind::kMissing)
    {
        std::vector<std::string> names = ref.relink_names;
        // A missing reference gives no file to look for, so its own name and the clip's name are
        // tried, but just when there is a directory to search. The text "None" counts as no name.
        if (ref.kind == MediaKind::kMissing && !finder_.Dir().empty())
        {
            if (!ref.name.empty() && ref.name != "None")
                names.push_back(ref.name);
            names.push_back(clip.name);
        }
        // A name that is a path to the file (an EDL's source file as crix writes it) is taken
        // as it stands; others are file names to look for.
        std::string direct;
        // The first name that holds a separator and exists from the file's directory wins, and the
        // search is then skipped. A bare name goes to Relink even if such a file lies beside the
        // timeline.
        for (const std::string& name : names)
            if (direct.empty() && ref.kind == MediaKind::kExternal &&
                name.find_first_of("/\\") != std::string::npos && FileExistsFrom(name, file_dir_))
                direct = name;
        const std::string found = direct.empty() ? Relink(names, clip.label) : std::string();
        if (!direct.empty())
        {
            media.source = direct;
            media.open = direct[0] == '/' || file_dir_.empty() ? direct : file_dir_ + "/" + direct;
            media.found = true;
        }
        else if (!found.empty())
        {
            media.source = FromFileDir(found);
            media.open = found;
            media.found = true;
        }
        else if (ref.kind == MediaKind::kExternal)
        {
            // The first name is kept as the source, so that the item still tells which file was
            // meant; the clip's name stands in when there are no names.
            media.source = names.empty() ? MissingSource(clip.name) : names.front();
            notes_.Warn(clip.label + ": media not found: " + media.source + where +
                        ": a missing item");
        }
        else
        {
            media.source = MissingSource(clip.name);
            notes_.Warn(clip.label + ": the timeline names no media for it (MissingReference)" +
                        where + ": a missing item (" + media.source + ")");
        }
    }
    else
    {
        // Separators are replaced here: "shots/a.exr" becomes "missing:shots_a.exr", which no
        // longer points into the directory.
        media.source = MissingSource(ref.target_url.empty() ? clip.name : ref.target_url);
        notes_.Warn(clip.label + ": " +
                    (ref.kind == MediaKind::kImageSequence ? "an image sequence ("
                                                           : "media of another kind (") +
                    ref.target_url + ") is not played: a missing item");
    }
    // Entries of a std::map stay in place when others are added, so callers may hold this
    // reference while more clips are resolved.
    return resolved_.emplace(&clip, media).first->second;
}

// Returns null when there is no probe, when the media was not found or is a URL, and when the
// probe failed; callers must then go on without facts. The pointer leads into probed_ and stays
// valid as long as the Builder.
const MediaFacts* Builder::Facts(const ResolvedMedia& media)
{
    if (!probe_ || media.open.empty())
        return nullptr;
    auto known = probed_.find(media.open);
    if (known == probed_.end())
    {
        MediaFacts facts;
        const bool ok = probe_->Probe(media.open, &facts);
        known = probed_.emplace(media.open, std::make_pair(ok, facts)).first;
    }
    return known->second.first ? &known->second.second : nullptr;
}

// Warns and changes nothing: the item keeps its trims even where they run past the media.
void Builder::CheckAgainstMedia(const Element& clip, const MediaFacts& facts,
                                const TimeLineItem& item)
{
    // Without a known duration there is nothing to compare with.
    if (!facts.duration.IsPositive())
        return;
    // This is rounded while the trims are floored, so the end gets one millisecond of tolerance:
    // for media of 5000 ms, a trim_end of 5001 passes and 5002 is reported as 2 ms too long.
    const int64_t media_ms = MsRound(facts.duration);
    if (item.trim_start >= media_ms)
        notes_.Warn(clip.label + ": starts at " + std::to_string(item.trim_start) +
                    " ms, after the end of its media (" + std::to_string(media_ms) +
                    " ms): plays nothing");
    else if (item.trim_end != Zentro::kTrimToEnd && item.trim_end > media_ms + 1)
        notes_.Warn(clip.label + ": ends " + std::to_string(item.trim_end - media_ms) +
                    " ms after the end of its media: the item is that much shorter");
}

Rational Builder::SourceTime(const Segment& segment)
{
    const Element& clip = *segment.clip;
    const MediaFacts* facts = Facts(Resolve(clip));
    // Source times count from the media's start timecode: the available range's start, or the
    // one the media file carries.
    Rational origin;
    // The timeline's own range goes before the file's timecode. A source start of 3605 s with an
    // available start of 3600 s is 5 s into the media. With neither, source times count from 0.
    if (clip.media.has_available_range)
        origin = clip.media.available_start;
    else if (facts && facts->has_timecode)
    {
        origin = facts->timecode_start;
        if (told_timecode_.insert(&clip).second)
            notes_.Info(clip.label + ": its media starts at timecode " + facts->timecode +
                        ", counted from there");
    }
    Rational relative = segment.source_start - origin;
    if (relative.IsNegative())
    {
        // The length is not cut by what is missing: a start 2 s before the media with a length of
        // 5 s plays 0 to 5 s, so the pictures shift but the clips after it stay in place.
        notes_.Warn(clip.label + ": starts " + DescribeLength(-relative, RateOf(clip)) +
                    " before its media: read from the media's start");
        relative = Rational();
    }
    return relative;
}

// Adds one clip item. relative is what SourceTime returned to Build; it is passed in because
// asking again would repeat the warning about a start before the media.
void Builder::AddClip(const Segment& segment, const Rational& relative, int64_t record_ms,
                      int64_t length_ms)
{
    const Element& clip = *segment.clip;
    const ResolvedMedia& media = Resolve(clip);
    const MediaFacts* facts = Facts(media);
    // Floors just as Build does for the item's start: a source time of 500.4 ms trims at 500, and
    // the 0.4 ms is taken off the start instead.
    const int64_t trim_start = MsFloor(relative);
    // Tested in 64 bits, before the casts to uint32_t below could wrap. The first test also keeps
    // the sum in the second one small.
    if (trim_start > Zentro::kLongestTimeMs ||
        trim_start + length_ms > static_cast<int64_t>(Zentro::kLongestTimeMs))
        Raise(kErrTimelineFile, clip.label + ": a source time beyond what a project holds (" +
                                    std::to_string(trim_start) + " ms)");

    const CliprowClip* crix = clip.cliprow.get();
    // crix's stored trims hold just while the URL, the source start and the duration are all as
    // stamped. The times compare exactly, since a Rational is kept reduced, so a trim by a single
    // frame is noticed.
    const bool exact =
        crix && crix->has_stamped_range && crix->stamped_url == clip.media.target_url &&
        crix->stamped_start == segment.source_start && crix->stamped_duration == segment.duration;
    // Starts from a copy of crix's item even when the clip was changed, so that attributes the
    // timeline cannot express survive.
    auto item =
        crix ? std::make_unique<TimeLineItem>(crix->item) : std::make_unique<TimeLineItem>();
    // Both lists are filled again from the timeline, the effects below and the markers in
    // AddMarkers. Keeping the stored ones would double them, or bring back those an editor
    // removed.
    item->markers.clear();
    item->effects.clear();
    if (exact)
    {
        // The exact attributes; only a relinked file changes where the source is.
        bool is_url = false;
        if (media.source != PathOfUrl(clip.media.target_url, &is_url))
        {
            // The query is part of the item's attributes and moves to the new file: "a.mov?x=1"
            // relinked to "b/a.mov" becomes "b/a.mov?x=1".
            const size_t query = item->source.find('?');
            item->source =
                media.source + (query == std::string::npos ? "" : item->source.substr(query));
        }
    }
    else
    {
        if (crix)
        {
            notes_.Warn(
                clip.label +
                ": changed since crix wrote it (its media or source range): the trims "
                "follow the timeline" +
                (crix->item.IsFrameAccurate() ? ", its frame fingerprints are dropped" : "") +
                "; its other crix attributes stay");
            // The importer and the source information describe the old media and must not be
            // applied to another file.
            if (crix->stamped_url != clip.media.target_url)
            {
                item->source_importer.clear();
                item->info = Zentro::SourceInfo{};
            }
        }
        item->source = media.source;
        item->trim_start = static_cast<uint32_t>(trim_start);
        item->trim_end = static_cast<uint32_t>(trim_start + length_ms);
        // These belong to the trims just replaced and would not match the new ones.
        item->trim_start_feture = item->trim_end_feture = 0;
        // The URL is the same and just the range changed, so the query still applies; with another
        // URL it is left behind.
        if (crix && crix->stamped_url == clip.media.target_url)
        {
            const size_t query = crix->item.source.find('?');
            if (query != std::string::npos)
                item->source += crix->item.source.substr(query);
        }
    }
    for (const EditEffect& effect : clip.effects)
    {
        // Effects of the other kinds are not item effects and are passed over here without a note.
        if (effect.kind != EditEffect::Kind::kOther)
            continue;
        if (!effect.has_cliprow)
        {
            notes_.Warn(clip.label + ": effect '" +
                        (effect.effect_name.empty() ? effect.name : effect.effect_name) + "' (" +
                        effect.schema + ") is not one of crix's: left out");
            continue;
        }
        // Worked on as a copy, because the model is const and the name may change below.
        Zentro::ItemEffect crix_effect = effect.cliprow;
        if (!effect.effect_name.empty() && effect.effect_name != crix_effect.name)
        {
            notes_.Warn(clip.label + ": effect '" + crix_effect.name + "' renamed '" +
                        effect.effect_name + "' by an editor: played as '" + effect.effect_name +
                        "'");
            // The editor's name wins over the stored one, while the effect's other stored values
            // stay.
            crix_effect.name = effect.effect_name;
        }
        item->effects.push_back(std::move(crix_effect));
    }
    // An exact item is left out, since its stored importer and information already apply.
    if (facts && facts->is_still && !exact)
    {
        // A still lasts as long as its item: the host's still importer is told the length.
        item->source_importer = "ImageImporter";
        item->info = Zentro::SourceInfo{};
        item->info.org_width = facts->width;
        item->info.org_height = facts->height;
        // Uses trim_end and not length_ms, because the trims count from the source's start: a
        // still trimmed 1000..4000 needs a source of 4000 ms, although it shows for 3000.
        item->info.org_duration = item->trim_end;
        notes_.Info(clip.label + ": a still picture, shown for " + std::to_string(length_ms) +
                    " ms");
    }
    else if (facts)
        CheckAgainstMedia(clip, *facts, *item);

    // The position the item is about to take, so it must be read before the push below.
    const int32_t index = static_cast<int32_t>(result_.timeline->items.size());
    notes_.Info("item " + std::to_string(index) + ": " + clip.label + ": " + item->source + " " +
                std::to_string(item->trim_start) + ".." + std::to_string(item->trim_end) + " ms (" +
                DescribeLength(segment.duration, RateOf(clip)) + ")" +
                (exact ? ", crix's own attributes" : ""));
    item->UpdatePlayDuration();
    // item is empty after this move, so the note and the duration update come first. The pushes
    // that follow keep the parallel vectors in step.
    result_.timeline->items.push_back(std::move(item));
    item_starts_.push_back(record_ms);
    item_records_.push_back(segment.record_start);
    item_lengths_.push_back(length_ms);
    item_clips_.push_back(&clip);
}

void Builder::AddGap(const Segment& segment, int64_t record_ms, int64_t length_ms)
{
    // May be null; the item then starts blank and takes no effects.
    const Element* gap = segment.gap_element;
    // crix's attributes of a gap it wrote (watermarks, ...) while the gap keeps its length.
    const bool crix = gap && gap->cliprow && gap->cliprow->has_stamped_range &&
                      gap->cliprow->stamped_duration == segment.duration;
    auto item = crix ? std::make_unique<TimeLineItem>(gap->cliprow->item)
                     : std::make_unique<TimeLineItem>();
    item->markers.clear();
    item->effects.clear();
    if (gap)
        for (const EditEffect& effect : gap->effects)
            if (effect.kind == EditEffect::Kind::kOther && effect.has_cliprow)
                item->effects.push_back(effect.cliprow);
    // crix's own gap keeps its length to the millisecond, not to the frame it was written at.
    if (crix && item->trim_end != Zentro::kTrimToEnd && item->trim_end > item->trim_start)
        length_ms = item->trim_end - item->trim_start;
    // Runs after the copy and after the length is settled, so that the gap gets its final length.
    MakeGapItem(static_cast<uint32_t>(length_ms), item.get());
    const int32_t index = static_cast<int32_t>(result_.timeline->items.size());
    notes_.Info("item " + std::to_string(index) + ": " + segment.why + ": black and silence for " +
                std::to_string(length_ms) + " ms (" +
                DescribeLength(segment.duration, model_.rate) + ")");
    // PlaceProject needs these positions to set the gap sources once the paths are renamed.
    result_.gap_items.push_back(static_cast<size_t>(index));
    result_.timeline->items.push_back(std::move(item));
    item_starts_.push_back(record_ms);
    item_records_.push_back(segment.record_start);
    // The length the gap really got, which for one that crix wrote may differ from the share Build
    // computed. Markers are clamped to it.
    item_lengths_.push_back(length_ms);
    item_clips_.push_back(nullptr);
}

// Places each marker on an item by its exact record time. This relies on item_records_ rising with
// the index, which holds as long as the segments come in record order.
void Builder::AddMarkers(const FlatCut& cut)
{
    auto& items = result_.timeline->items;
    for (const RecordMarker& m : cut.markers)
    {
        const std::string what = "marker '" + m.marker.name + "'" +
                                 (m.marker.color.empty() ? "" : " (" + m.marker.color + ")") +
                                 " of " + m.owner;
        if (items.empty())
        {
            notes_.Warn(what + ": no item to keep it on: not kept");
            continue;
        }
        Rational record = m.record;
        // The end is exclusive, so a marker exactly at owner_end is handled as lying after its
        // owner.
        if (record < m.owner_start || record >= m.owner_end)
        {
            const Rational clamped = record < m.owner_start ? m.owner_start : m.owner_end;
            notes_.Warn(what + ": lies " +
                        DescribeLength(record < m.owner_start ? m.owner_start - record
                                                              : record - m.owner_end,
                                       model_.rate) +
                        (record < m.owner_start ? " before" : " after") +
                        " its owner: kept at its owner's " +
                        (record < m.owner_start ? "start" : "end"));
            record = clamped;
        }
        // Finds the last item that starts at or before the marker. With items at 0, 2 and 5 s, a
        // marker at 3 s goes on item 1 at 1000 ms, and one at 5 s on item 2 at 0. A marker before
        // the first item stays on item 0.
        size_t index = 0;
        while (index + 1 < items.size() && item_records_[index + 1] <= record)
            ++index;
        Zentro::ItemMarker marker;
        marker.name = m.marker.name;
        marker.color = m.marker.color;
        marker.comment = m.marker.comment;
        // From the item's first frame, exactly: its share may begin a millisecond earlier.
        const int64_t offset = MsRound(record - item_records_[index]);
        // Clamped into the item: a marker before the first item gets 0, and one past the item's
        // milliseconds gets its length.
        marker.start = static_cast<int32_t>(offset < 0                      ? 0
                                            : offset > item_lengths_[index] ? item_lengths_[index]
                                                                            : offset);
        // Limited on both sides before the cast to 32 bits; a negative duration becomes 0.
        const int64_t duration = MsRound(m.marker.duration);
        marker.duration =
            static_cast<int32_t>(duration < 0                        ? 0
                                 : duration > Zentro::kLongestTimeMs ? Zentro::kLongestTimeMs
                                                                     : duration);
        notes_.Info(what + ": kept on item " + std::to_string(index) + " at " +
                    std::to_string(marker.start) + " ms");
        items[index]->markers.push_back(std::move(marker));
    }
}

// Sets the output format in one of two ways. Settings that crix stored in the timeline are taken
// over, with corrections for a changed rate or a cut without pictures. Otherwise the size comes
// from the timeline or the first clip that has one, and the sound from the first clip that has it.
void Builder::ChooseFormat(const FlatCut& cut)
{
    CCliprowTimeLine& t = *result_.timeline;
    const Rational rate = model_.rate;
    double fps = rate.IsPositive() ? rate.ToDouble() : 0.0;
    if (!Zentro::CFrameRate::IsValidFps(fps) || fps < Zentro::CFrameRate::kMinFps)
    {
        if (rate.IsPositive())
            notes_.Warn("the timeline's rate " + rate.ToString() +
                        " is no video frame rate: the first clip's rate is played");
        // 0 leaves the rate to the first clip, as the warning says.
        fps = 0.0;
    }
    if (const CliprowSettings* s = model_.cliprow.get())
    {
        t.mode = s->mode;
        t.width = s->width;
        t.height = s->height;
        t.pix_fmt = s->pix_fmt;
        t.fps = s->fps;
        t.samplerate = s->samplerate;
        t.channels = s->channels;
        t.sampleformat = s->sampleformat;
        t.littlendian = s->littlendian;
        t.replace_audio_source = s->replace_audio_source;
        t.replace_audio_importer = s->replace_audio_importer;
        t.replace_audio_loop = s->replace_audio_loop;
        // Compared as exact fractions, so a change from 24 to 24000/1001 is seen. The stored fps
        // is then replaced, by 0 if the new rate is no video rate.
        if (s->stamped_rate != rate)
        {
            notes_.Warn("the timeline's rate changed since crix wrote it (" +
                        s->stamped_rate.ToString() + ", now " + rate.ToString() +
                        "): the output rate follows the timeline");
            t.fps = fps;
        }
        // Stored settings may ask for pictures that the cut no longer has.
        if (cut.audio_only && t.mode != Zentro::kModeAudioOnly)
            t.mode = Zentro::kModeAudioOnly;
        // The stored size and sound stand as they are, and the media is not consulted for them.
        return;
    }

    t.mode = cut.audio_only ? Zentro::kModeAudioOnly : Zentro::kModeVideoAudio;
    t.fps = cut.audio_only ? 0.0 : fps;
    uint32_t width = model_.width;
    uint32_t height = model_.height;
    uint32_t samplerate = 0;
    uint32_t channels = 0;
    std::string size_from = width ? "the timeline's size" : "";
    std::string sound_from;
    for (const Segment& s : cut.segments)
    {
        // Gaps are skipped before s.clip is read. Once both size and sound are known, no further
        // clip is resolved or probed on this account.
        if (s.gap || (width && samplerate))
            continue;
        const MediaFacts* facts = Facts(Resolve(*s.clip));
        if (!facts)
            continue;
        // Size and sound may come from different clips: a silent first clip gives the size, and
        // the first later clip with sound gives the sample rate and channels.
        if (!width && facts->has_video && facts->width && facts->height && !cut.audio_only)
        {
            width = facts->width;
            height = facts->height;
            size_from = "the size of " + s.clip->label;
        }
        if (!samplerate && facts->has_audio && facts->samplerate && facts->channels)
        {
            samplerate = facts->samplerate;
            channels = facts->channels;
            sound_from = "the sound of " + s.clip->label;
        }
    }
    // The fields are 16 bits wide. A larger size is not stored, rather than cut off by the cast.
    if (width <= 0xFFFF && height <= 0xFFFF)
    {
        t.width = static_cast<uint16_t>(width);
        t.height = static_cast<uint16_t>(height);
    }
    // 48000 Hz fits in 16 bits, but 96000 does not (the limit is 65535), and then no sound format
    // is set.
    if (samplerate && samplerate <= 0xFFFF && channels <= 0xFFFF)
    {
        // All three or none: the plug-in converts the sound only when all three are set.
        t.samplerate = static_cast<uint16_t>(samplerate);
        t.channels = static_cast<uint16_t>(channels);
        t.sampleformat = 3; // signed 16-bit
    }
    char rate_text[48];
    std::snprintf(rate_text, sizeof(rate_text), "%.3f", t.fps);
    const bool pictures = t.mode != Zentro::kModeAudioOnly;
    std::string text = pictures ? "output: video and audio" : "output: audio only";
    if (pictures)
    {
        // The text is made from the fields of t and not from the local values, so a size that did
        // not fit is reported as the first clip's.
        text += t.width ? ", " + std::to_string(t.width) + "x" + std::to_string(t.height) + " (" +
                              size_from + ")"
                        : ", the first clip's size";
        text += t.fps > 0.0 ? std::string(", ") + rate_text + " fps (" + rate.ToString() + ")"
                            : ", the first clip's rate";
    }
    if (t.samplerate)
        text += ", " + std::to_string(t.samplerate) + " Hz " + std::to_string(t.channels) +
                " channels signed 16-bit (" + sound_from + ")";
    notes_.Info(text);
}

void Builder::Build()
{
    result_.timeline = std::make_unique<CCliprowTimeLine>(nullptr);
    result_.timeline->source_dir = file_dir_;
    // The notes made while reading come first, so that the report follows the order of the work.
    for (const Note& note : model_.notes.List())
        (note.level == Note::Level::kWarning ? notes_.Warn(note.text) : notes_.Info(note.text));

    // The cut's segments point at elements of the model, which stays unchanged while they are
    // used.
    const FlatCut cut = Flatten(model_, options_.flatten, notes_);
    if (cut.audio_only)
        for (const Segment& s : cut.segments)
            if (s.gap)
                Raise(kErrTimelineRefused,
                      "an audio-only timeline with a gap (" + s.why +
                          "): crix plays gaps as a black picture, which an audio-only "
                          "timeline does not play");

    // Where each item's share begins. The player times pictures in whole milliseconds, from
    // the first picture's truncated time: a clip whose first picture starts a fraction f of a
    // millisecond past a whole one has every picture up to 1 ms late against the exact record
    // time. Its share begins at the whole millisecond at or before the exact record start less
    // f, so that every picture still lands on its own grid slot (each slot keeps its item:
    // shares move by less than a frame). The timeline's first item begins at 0 whatever its f,
    // and shows a picture a slot late where its pictures are that late (a limit of time trims
    // in the player). Lengths so add up to the record times: the last item ends at the whole
    // millisecond at or before the exact end, where a clip that ends with its media ends.
    std::vector<Rational> source_times(cut.segments.size());
    // One entry more than there are segments: the last is the end of the cut. Lengths are taken as
    // differences of neighbours, so rounding does not add up over a long timeline.
    std::vector<int64_t> starts(cut.segments.size() + 1);
    for (size_t i = 0; i < cut.segments.size(); ++i)
    {
        const Segment& s = cut.segments[i];
        Rational fraction;
        if (!s.gap)
        {
            source_times[i] = SourceTime(s);
            const Rational ms = source_times[i] * kThousand;
            fraction = ms - Rational(ms.Floor());
        }
        // A clip recorded at 2002 ms whose source time is 500.4 ms starts at floor(2002 - 0.4) =
        // 2001, with its trim at 500. A gap has no fraction and starts at its floored record time.
        starts[i] = i == 0 ? 0 : (s.record_start * kThousand - fraction).Floor();
    }
    // An empty cut has no last segment to read; its single entry stays 0 and no item is made.
    if (!cut.segments.empty())
        starts.back() = MsFloor(cut.segments.back().record_start + cut.segments.back().duration);
    // Checked before the items are added, so their starts and lengths are within the limit when
    // AddClip and AddGap cast them.
    if (starts.back() > static_cast<int64_t>(Zentro::kLongestTimeMs))
        Raise(kErrTimelineFile, "the timeline lasts longer than a project holds (" +
                                    std::to_string(starts.back()) + " ms)");
    for (size_t i = 0; i < cut.segments.size(); ++i)
    {
        const int64_t start = starts[i];
        // Taking off the fraction can put the next start before this one when a segment is very
        // short, and max keeps the length from going negative.
        const int64_t end = std::max(start, starts[i + 1]);
        // A share of no whole millisecond gets no item. Item positions can therefore differ from
        // segment positions, which is why the record times are kept per item.
        if (end <= start)
            continue;
        if (cut.segments[i].gap)
            AddGap(cut.segments[i], start, end - start);
        else
            AddClip(cut.segments[i], source_times[i], start, end - start);
    }
    AddMarkers(cut);
    ChooseFormat(cut);
}

} // namespace

// Without a probe the import still works, but stills, start timecodes and media ends are not
// recognised. Relative paths in the result count from file_dir until PlaceProject is called.
ImportResult BuildTimeline(const EditTimeline& model, const std::string& file_dir,
                           const ImportOptions& options, IMediaProbe* probe)
{
    ImportResult result;
    // The Builder is a temporary and ends with this statement, so its references to result do not
    // outlive it.
    Builder(model, file_dir, options, probe, result).Build();
    return result;
}

// Needs a result that holds a timeline. It renames the paths from source_dir to the project's
// directory and then records that directory, so the two stay in agreement and a second call starts
// from the new place.
void PlaceProject(ImportResult& result, const std::string& project_path)
{
    CCliprowTimeLine& t = *result.timeline;
    const std::string from = t.source_dir;
    const std::string to = KeltoBased::DirectoryOf(project_path);
    // Each path kept in the project must go through this; one left out would still count from the
    // old directory.
    auto rebase = [&](std::string& path) { path = KeltoBased::RebaseSourcePath(path, from, to); };
    rebase(t.replace_audio_source);
    for (size_t i = 0; i < t.items.size(); ++i)
    {
        TimeLineItem& item = *t.items[i];
        rebase(item.source);
        rebase(item.replace_audio_source);
        rebase(item.extern_subtitle_path);
        for (Zentro::ItemWatermark& w : item.watermarks)
        {
            rebase(w.source);
            rebase(w.any_shape_watermark_mask_path);
            rebase(w.any_shape_watermark_mask_ring_path);
        }
    }
    // Must come after the loop, which rebased the gap items' sources as well; set earlier, the
    // plain name would have been rewritten too.
    for (size_t index : result.gap_items)
        t.items[index]->source = kGapPictureName;
    // Changed last, once the paths count from the new directory.
    t.source_dir = to;
}

} // namespace Interchange
