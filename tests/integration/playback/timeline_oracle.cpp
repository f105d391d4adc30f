/*
 * Computes from the known test clips alone what a project must deliver: which picture each grid
 * slot may show and which source sample each output sample holds. Clips are first reduced to
 * Source records of lengths and streams; a timeline's items point at these. Lay turns the trims
 * into starts, lengths and picture ranges, and since the queries and the description read those
 * results, it has to run again after items change. Xml writes the same timeline as a project to
 * play, so prediction and playback share one input. RandomTimeline draws such timelines, and
 * Findings condenses the mismatches into a report.
 */
#include "timeline_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace PlaybackOracle
{
namespace
{

// Only the clip's first program is described. Streams it lacks get a length of 0 for sound, and
// end_ms then follows the stream that exists.
Source Describe(const TestMedia::ClipInfo& clip)
{
    const TestMedia::ProgramInfo& p = clip.programs[0];
    Source s{};
    s.clip = &clip;
    s.video = p.has_video;
    s.audio = p.audio != TestMedia::AudioCoding::kNone;
    s.position_audio = p.audio == TestMedia::AudioCoding::kPcmPosition;
    s.video_ms = static_cast<int32_t>(TestMedia::VideoDurationMs(clip));
    // A variable-rate file does not keep its last frame's duration: the host knows its video
    // to end one nominal frame after the last frame's start.
    if (clip.vfr && p.frames > 0)
        s.video_ms = TestMedia::FrameTimeMs(clip, p.frames - 1) +
                     static_cast<int32_t>(1000 * p.fps_den / p.fps_num);
    s.audio_ms = s.audio ? TestMedia::AudioEndMs(clip) : 0;
    s.audio_start_ms = s.audio ? TestMedia::AudioStartMs(clip) : 0;
    // Where pictures play, the media's length is its video's when it has video.
    s.end_ms = s.video ? s.video_ms : s.audio_ms;
    return s;
}

int32_t FrameTime(const Source& s, uint32_t frame)
{
    return TestMedia::FrameTimeMs(*s.clip, frame);
}

// Zero without video, which also makes FrameDuration treat whatever frame it is asked for as the
// last one.
uint32_t FrameCount(const Source& s)
{
    return s.video ? s.clip->programs[0].frames : 0;
}

// The last frame has no successor, so it lasts until video_ms. Taking differences keeps rounding
// from adding up: frame times 0, 33, 67 give 33 and 34 ms.
int32_t FrameDuration(const Source& s, uint32_t frame)
{
    return (frame + 1 < FrameCount(s) ? FrameTime(s, frame + 1) : s.video_ms) - FrameTime(s, frame);
}

// Sound of an item starts at this source time.
int32_t SourceStart(const Item& item)
{
    // A frame-accurate item is placed by its first picture's own time, not by the trim_start
    // written beside it.
    return item.trim == TrimKind::kAccurate ? FrameTime(*item.source, item.accurate_first)
                                            : item.trim_start;
}

// Multiplies before dividing so that rates without a whole number of samples per millisecond stay
// exact: at 44100 Hz, 20 ms is 882 samples, while dividing first would give 880.
int64_t Samples(int64_t ms)
{
    return ms * kRate / 1000;
}

// Random integer in [lo, hi].
int32_t Uniform(std::mt19937& random, int32_t lo, int32_t hi)
{
    // An empty range gives lo without drawing a number, so a clip too short for the wanted trim
    // range ends up at the lower bound.
    if (hi <= lo)
        return lo;
    // Taken straight from the generator because the standard fixes the output of mt19937 but not
    // that of uniform_int_distribution; a seed thus gives the same numbers with every standard
    // library.
    return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
}

bool Chance(std::mt19937& random, int percent)
{
    return static_cast<int>(random() % 100) < percent;
}

} // namespace

const std::vector<Source>& Sources()
{
    // Built once and not changed afterwards: items and SourceOf hand out pointers and references
    // into this vector.
    static const std::vector<Source> sources = []
    {
        std::vector<Source> list;
        for (const TestMedia::ClipInfo* clip :
             {&TestMedia::kLongGopMkv, &TestMedia::kPcmPositionMov, &TestMedia::kVfrMkv,
              &TestMedia::kVideoOnlyMp4, &TestMedia::kAudioOnlyM4a})
            list.push_back(Describe(*clip));
        for (const TestMedia::ClipInfo* clip : TestMedia::SoundRateClips())
            list.push_back(Describe(*clip));
        return list;
    }();
    return sources;
}

// Returns a copy that is not part of Sources(); an item pointing at it needs the caller to keep it
// alive.
Source DescribeSource(const TestMedia::ClipInfo& clip)
{
    return Describe(clip);
}

// Adds exactly one level per announced sample, 0 where the format or the plane's size prevents
// reading, so an index into levels stays a sample index over many frames.
void AppendLevels(Zentro::IRawAudioFrame* frame, std::vector<float>* levels)
{
    const uint32_t format = frame->GetSampleFormat();
    const uint32_t bps = Zentro::BytesPerSample(format);
    // In a planar frame plane 0 holds channel 0 alone, so the step is one sample; interleaved, it
    // skips the other channels.
    const uint32_t step = frame->IsInterleaved() ? bps * frame->GetChannels() : bps;
    uint32_t size = 0;
    const uint8_t* plane = frame->GetPlane(0, &size);
    for (uint32_t i = 0; i < frame->GetSampleCount(); ++i)
    {
        const size_t at = static_cast<size_t>(i) * step;
        float level = 0.0f;
        if (plane && at + bps <= size && format == Zentro::kSampleS16)
        {
            int16_t v;
            std::memcpy(&v, plane + at, sizeof(v));
            level = v / 32768.0f;
        }
        else if (plane && at + bps <= size && format == Zentro::kSampleF32)
            std::memcpy(&level, plane + at, sizeof(level));
        levels->push_back(level);
    }
}

// Compares addresses, not contents: pass one of the global clip objects in the list, as any other
// clip yields the first entry.
const Source& SourceOf(const TestMedia::ClipInfo& clip)
{
    for (const Source& s : Sources())
        if (s.clip == &clip)
            return s;
    return Sources().front();
}

void Timeline::Lay()
{
    int32_t at = 0;
    for (Item& item : items)
    {
        const Source& s = *item.source;
        // Mode 2 needs sound, the other modes need pictures. An item removed just before playing
        // still counts here, because it keeps its share of the timeline.
        item.plays = (mode == 2 ? s.audio : s.video) && item.removal != Removal::kBeforeReading;
        item.start = at;
        if (s.still)
        {
            // No length of its own: the trim's (every picture is the same one), with a
            // frame-accurate end picture's own 40 ms; to its end, the length the host gives a
            // still.
            const int32_t end = item.trim_end < 0 ? kStillLengthMs : item.trim_end;
            // With a still length of 5000 ms, a start of 1000 and no end gives 4000, and a start
            // of 6000 gives 0 rather than a negative length.
            item.length = end > item.trim_start ? end - item.trim_start : 0;
            if (item.trim == TrimKind::kAccurate)
                item.length += FrameDuration(s, item.accurate_last);
            item.first_frame = item.last_frame = 0;
        }
        else if (item.trim == TrimKind::kAccurate)
        {
            item.first_frame = item.accurate_first;
            item.last_frame = item.accurate_last;
            // The end picture is included with its whole duration: frames 10..20 at 40 ms each
            // give 800 - 400 + 40 = 440 ms, eleven pictures.
            item.length = FrameTime(s, item.accurate_last) - FrameTime(s, item.accurate_first) +
                          FrameDuration(s, item.accurate_last);
        }
        else
        {
            // Audio-only play lasts as long as the sound.
            const int32_t media_end = mode == 2 && s.audio ? s.audio_ms : s.end_ms;
            // A negative trim end means the media's end, and an end beyond the media is cut back
            // to it.
            const int32_t end = item.trim_end < 0 ? media_end : std::min(item.trim_end, media_end);
            item.length = std::max(0, end - item.trim_start);
            // The pictures are those starting inside [trim_start, end). At 40 ms each, 1010..2000
            // gives frames 26 (1040 ms) to 49, since frame 50 starts at the end itself.
            item.first_frame = TestMedia::FirstFrameAtOrAfter(*s.clip, item.trim_start);
            const uint32_t after = TestMedia::FirstFrameAtOrAfter(*s.clip, end);
            item.last_frame = after > 0 ? after - 1 : 0;
            // First above last marks an item without pictures; the numbers are unsigned, so a last
            // frame of -1 could not say it.
            if (after == 0 || !s.video)
                item.first_frame = 1, item.last_frame = 0;
        }
        // An item that does not play takes no time, so the next one starts at the same place.
        if (!item.plays)
            item.length = 0;
        at += item.length;
    }
}

int32_t Timeline::Duration() const
{
    int32_t total = 0;
    for (const Item& item : items)
        total += item.length;
    return total;
}

// Items cover half-open ranges, so the time of a cut belongs to the item that begins there. Items
// of zero length are passed over, and times outside the timeline give -1.
int Timeline::ItemAt(double ms) const
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        const Item& item = items[i];
        if (item.length > 0 && ms >= item.start && ms < item.start + item.length)
            return static_cast<int>(i);
    }
    return -1;
}

// A slot counts when it starts before the end: 2000 ms at 25 fps has 50 slots, 2010 ms has 51.
int64_t Timeline::SlotCount() const
{
    int64_t n = 0;
    while (SlotTime(n) < Duration())
        ++n;
    return n;
}

double Timeline::SlotTime(int64_t slot) const
{
    // A rate such as 29.97 or 23.976 is the broadcast rate 30000/1001 or 24000/1001, as the
    // plug-in's grid takes it: slot n lies at n x 1001000 / round(1001 x fps) ms.
    const double rate = std::round(1001.0 * fps);
    // For 29.97, round(29999.97) is 30000, which puts slot 30 at 1001 ms; for 25, 25025 divides
    // evenly and slot 1 lies at exactly 40 ms.
    return static_cast<double>(slot) * 1001000.0 / rate;
}

// Gives a range of acceptable pictures rather than one, because rounding and the grid may move a
// picture by a slot. Black shares, stills and an item's first slot are exact.
Timeline::SlotRange Timeline::ExpectedSlot(int64_t slot) const
{
    SlotRange range;
    const double t = SlotTime(slot);
    range.item = ItemAt(t);
    if (range.item < 0)
        return range;
    const Item& item = items[static_cast<size_t>(range.item)];
    // True when the slot before belonged to another item, so a cut between two slots is noticed at
    // the first slot behind it.
    range.first = slot == 0 || ItemAt(SlotTime(slot - 1)) != range.item;
    if (item.removal == Removal::kBeforePlaying)
    {
        range.lo = range.hi = kBlackPicture;
        return range;
    }
    if (item.first_frame > item.last_frame)
        return range;
    if (item.source->still)
    {
        range.lo = range.hi = TestMedia::kStillFrameNumber;
        return range;
    }
    if (range.first)
    {
        range.lo = range.hi = static_cast<int32_t>(item.first_frame);
        return range;
    }
    const Source& s = *item.source;
    const double step = 1000.0 / fps;
    // Maps the slot's place within the item to source time; it keeps its fraction, since slots
    // need not fall on whole milliseconds.
    const double at = SourceStart(item) + (t - item.start);
    // The picture on screen at that source time, and every one within a slot of it; times
    // are whole milliseconds, hence the slack of one.
    // The picture on screen by whole milliseconds, and the one a frame time rounded down by
    // up to a millisecond may put there.
    uint32_t on = item.first_frame;
    uint32_t on_late = item.first_frame;
    // Starts as an inverted range, so that when no picture falls into the window, on and next
    // alone set the bounds below.
    uint32_t lo = item.last_frame + 1;
    uint32_t hi = item.first_frame;
    for (uint32_t n = item.first_frame; n <= item.last_frame; ++n)
    {
        const double ft = FrameTime(s, n);
        if (ft <= at)
            on = n;
        // A picture stamped 41 counts here for a source time of 40.5, but not for on.
        if (ft <= at + 1.0)
            on_late = n;
        if (ft > at - step - 1.0 && ft < at + step + 1.0)
        {
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
    }
    // The grid fills a slot that no picture starts in with the next picture.
    const uint32_t next = std::min(on_late + 1, item.last_frame);
    // Worked through at 25 fps for an untrimmed item at 0: slot 10 has at = 400, the window (359,
    // 441) takes frames 9 to 11, on is 10 and next 11, so 9..11 is accepted.
    range.lo = static_cast<int32_t>(std::min(lo, on));
    range.hi = static_cast<int32_t>(std::max(hi, next));
    return range;
}

// The order of the checks is the precedence: the timeline's replacement sound runs across all
// items, even a removed one; then comes a removed item's silence, then the item's own replacement,
// then its source. kUnknown means no position can be predicted, as only position tracks carry one.
int64_t Timeline::ExpectedSample(int64_t j) const
{
    const int i = ItemAt(static_cast<double>(j) * 1000.0 / kRate);
    if (i < 0)
        return kUnknown;
    const Item& item = items[static_cast<size_t>(i)];
    const int64_t u = j - Samples(item.start);
    if (shared_replace)
    {
        if (!shared_replace->position_audio)
            return kUnknown;
        const int64_t len = Samples(shared_replace->audio_ms);
        // Counted from the start of the timeline, not of the item, so cuts do not restart the
        // sound.
        return shared_loop ? j % len : (j < len ? j : kSilence);
    }
    if (item.removal == Removal::kBeforePlaying)
        return kSilence;
    if (item.replace)
    {
        if (!item.replace->position_audio)
            return kUnknown;
        const int64_t rs = Samples(item.replace_trim_start);
        // A trim end of 0 or less means the replacement's end, and a later one is cut back to it.
        const int64_t re = Samples(item.replace_trim_end > 0
                                       ? std::min(item.replace_trim_end, item.replace->audio_ms)
                                       : item.replace->audio_ms);
        // Looping repeats the trimmed part only. At 48000 Hz a trim of 20..220 ms has rs = 960 and
        // re = 10560, so u = 10000 gives 960 + 400 = 1360. An empty part would divide by zero, so
        // it falls through to silence.
        if (item.replace_loop && re > rs)
            return rs + u % (re - rs);
        return rs + u < re ? rs + u : kSilence;
    }
    const Source& s = *item.source;
    if (!s.audio)
        return kSilence;
    if (!s.position_audio)
        return kUnknown;
    const int64_t pos = Samples(SourceStart(item)) + u;
    // Sound that begins later than the source's time 0 leaves silence before it; after its end the
    // item is silent too, even while pictures go on.
    if (pos < Samples(s.audio_start_ms))
        return kSilence;
    return pos < Samples(s.audio_ms) ? pos : kSilence;
}

// Tells whether a sample lies less than kBlock from either edge of an item that takes time; a
// distance of exactly kBlock is already outside.
bool Timeline::NearCut(int64_t j) const
{
    for (const Item& item : items)
    {
        if (item.length == 0)
            continue;
        if (std::llabs(j - Samples(item.start)) < kBlock ||
            std::llabs(j - Samples(item.start + item.length)) < kBlock)
            return true;
    }
    return false;
}

std::string Timeline::Xml() const
{
    std::ostringstream x;
    // The rate is written from fps_text, not from the number, so the project holds the rate as
    // text such as 29.97 without any formatting of a double.
    x << "<crix>\n<timeline mode=\"" << mode
      << "\" width=\"320\" height=\"240\" pix_fmt=\"0\" fps=\"" << fps_text
      << "\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\"";
    if (shared_replace)
        x << " replace_audio_source=\"@MEDIA@/" << shared_replace->clip->file
          << "\" replace_audio_loop=\"" << (shared_loop ? 1 : 0) << "\"";
    x << ">\n";
    for (const Item& item : items)
    {
        // An item's own file is written as it stands; otherwise the @MEDIA@ mark is left for
        // whoever opens the project to replace.
        const std::string file =
            item.file.empty() ? std::string("@MEDIA@/") + item.source->clip->file : item.file;
        x << "<item source=\"" << file << "\" trim_start=\"" << item.trim_start << "\" trim_end=\""
          << item.trim_end << "\"";
        if (item.trim == TrimKind::kAccurate)
        {
            const uint32_t rows = item.source->clip->programs[0].height;
            // A feature of 0 stands for the fingerprint computed for that frame and picture
            // height; any other value overrides it.
            x << " trim_start_feture=\""
              << (item.start_feature ? item.start_feature
                                     : TestMedia::ExpectedFingerprint(item.accurate_first, rows))
              << "\" trim_end_feture=\""
              << (item.end_feature ? item.end_feature
                                   : TestMedia::ExpectedFingerprint(item.accurate_last, rows))
              << "\"";
        }
        if (item.replace)
            x << " replace_audio_source=\"@MEDIA@/" << item.replace->clip->file
              << "\" replace_audio_loop=\"" << (item.replace_loop ? 1 : 0)
              << "\" replace_audio_trim_start=\"" << item.replace_trim_start
              << "\" replace_audio_trim_end=\"" << item.replace_trim_end << "\"";
        x << "/>\n";
    }
    x << "</timeline>\n</crix>\n";
    return x.str();
}

std::string Timeline::Describe() const
{
    // Indexed by the item's TrimKind, so the names must stay in the order of its values.
    static const char* const kinds[] = {"time", "untrimmed", "past-end", "accurate"};
    std::ostringstream d;
    d << "mode " << mode << ", fps " << fps_text << ", " << items.size() << " items, " << Duration()
      << " ms";
    if (shared_replace)
        d << ", timeline sound " << shared_replace->clip->file << (shared_loop ? " looped" : "");
    d << ":\n";
    for (size_t i = 0; i < items.size(); ++i)
    {
        const Item& item = items[i];
        d << "  #" << i << " " << item.source->clip->file << " " << kinds[int(item.trim)] << " "
          << item.trim_start << ".." << item.trim_end;
        if (item.trim == TrimKind::kAccurate)
            d << " frames " << item.accurate_first << ".." << item.accurate_last;
        if (item.replace)
            d << " sound " << item.replace->clip->file << " " << item.replace_trim_start << ".."
              << item.replace_trim_end << (item.replace_loop ? " looped" : "");
        if (item.removal != Removal::kNone)
            d << (item.removal == Removal::kBeforeReading ? " removed before reading"
                                                          : " removed before playing");
        d << " -> [" << item.start << ", " << item.start + item.length << ")";
        // Lay leaves the picture range of an item that does not play in place, hence the test of
        // plays as well.
        if (item.plays && item.first_frame <= item.last_frame)
            d << " pictures " << item.first_frame << ".." << item.last_frame;
        d << "\n";
    }
    return d.str();
}

Timeline RandomTimeline(std::mt19937& random, const Mix& mix)
{
    static const std::pair<double, const char*> rates[] = {
        {24.0, "24"}, {25.0, "25"}, {29.97, "29.97"}, {30.0, "30"}};
    Timeline t;
    t.mode = mix.modes[random() % mix.modes.size()];
    const auto& rate = rates[mix.timeline_rates ? random() % 4 : 1];
    t.fps = rate.first;
    t.fps_text = rate.second;
    std::vector<const Source*> sources;
    for (const Source& s : mix.pool ? *mix.pool : Sources())
    {
        const bool other_rate = s.video && (s.clip->programs[0].fps_num != 25 ||
                                            s.clip->programs[0].fps_den != 1 || s.clip->vfr);
        // The kept pointers lead into the pool itself, so a pool passed in mix has to outlive the
        // timeline.
        if ((mix.other_rates || !other_rate) && (mix.missing_streams || (s.video && s.audio)))
            sources.push_back(&s);
    }
    const Source& replacement = SourceOf(TestMedia::kPcmPositionMov);
    const Source& long_sound = SourceOf(TestMedia::kLongGopMkv);
    if (mix.replacement && t.mode == 0 && Chance(random, 15))
    {
        t.shared_replace = &replacement;
        t.shared_loop = Chance(random, 50);
    }
    const int count = Uniform(random, 2, std::max(2, mix.max_items));
    for (int i = 0; i < count; ++i)
    {
        Item item;
        item.source = sources[random() % sources.size()];
        const Source& s = *item.source;
        // A lossy tone track's length is known to a frame only: keep its trims inside it.
        const bool exact_end = s.position_audio || !s.audio;
        const bool accurate_ok = s.video && s.clip->programs[0].fps_num == 25 &&
                                 s.clip->programs[0].fps_den == 1 && !s.clip->vfr;
        // One draw picks the kind: below 25 accurate, below 35 untrimmed, below 50 past the end,
        // else a plain trim. A kind the clip or mix rules out falls to the next: 10 on a clip of
        // variable rate becomes untrimmed if that is allowed.
        const int kind = static_cast<int>(random() % 100);
        if (kind < 25 && accurate_ok && mix.accurate)
        {
            item.trim = TrimKind::kAccurate;
            const int32_t frames = static_cast<int32_t>(FrameCount(s));
            const int32_t first = Uniform(random, 0, frames - 10);
            const int32_t last = Uniform(random, first + 1, std::min(frames - 1, first + 60));
            item.accurate_first = static_cast<uint32_t>(first);
            item.accurate_last = static_cast<uint32_t>(last);
            item.trim_start = FrameTime(s, item.accurate_first);
            item.trim_end = FrameTime(s, item.accurate_last);
        }
        else if (kind < 35 && exact_end && mix.untrimmed)
        {
            item.trim = TrimKind::kUntrimmed;
            item.trim_start = Chance(random, 50) ? 0 : Uniform(random, 0, s.end_ms - 200);
            item.trim_end = -1;
        }
        else if (kind < 50 && exact_end && mix.past_end)
        {
            item.trim = TrimKind::kPastEnd;
            item.trim_start = Uniform(random, 0, s.end_ms - 200);
            item.trim_end = s.end_ms + Uniform(random, 1, 20000);
        }
        else
        {
            // The end is kept 100 ms short for an inexact track; starting at least 300 ms before
            // it leaves room for the minimum length of 100 ms.
            const int32_t end_ms = exact_end ? s.end_ms : s.end_ms - 100;
            item.trim_start = Uniform(random, 0, end_ms - 300);
            item.trim_end =
                Uniform(random, item.trim_start + 100, std::min(end_ms, item.trim_start + 2500));
        }
        if (mix.replacement && t.mode == 0 && Chance(random, 15))
        {
            item.replace = Chance(random, 50) ? &replacement : &long_sound;
            item.replace_loop = Chance(random, 50);
            if (Chance(random, 50))
            {
                item.replace_trim_start = 20 * Uniform(random, 0, 50);
                item.replace_trim_end =
                    Chance(random, 50) ? -1
                                       : item.replace_trim_start + 20 * Uniform(random, 10, 60);
            }
        }
        // The percentage is tested first so that a mix without removals spends no draw on it.
        if (mix.removed_percent > 0 && Chance(random, mix.removed_percent))
            item.removal = Chance(random, 50) ? Removal::kBeforeReading : Removal::kBeforePlaying;
        t.items.push_back(item);
    }
    // Needs all items in place, since each start is the sum of the lengths before it.
    t.Lay();
    return t;
}

// Every finding is counted, but only the first three messages of each check are kept, so one
// repeated fault does not bury the others.
void Findings::Add(const std::string& check, const std::string& message)
{
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const std::pair<std::string, int>& c) { return c.first == check; });
    if (it == counts.end())
    {
        counts.emplace_back(check, 1);
        messages.push_back(check + ": " + message);
    }
    else if (++it->second <= 3)
    {
        messages.push_back(check + ": " + message);
    }
}

std::string Findings::Summary() const
{
    std::ostringstream s;
    for (const auto& c : counts)
        s << c.first << " x" << c.second << "; ";
    s << "\n";
    for (const std::string& m : messages)
        s << "  " << m << "\n";
    return s.str();
}

} // namespace PlaybackOracle
