/*
 * Turns the text of an edit list into an EditTimeline with a single track. Read settles the frame
 * rate first, because all timecodes are counted in frames at rate_, then goes through the lines
 * once: an event line adds an EdlEvent to events_, while remark, M2 and AUD lines amend events
 * already there, so their place after the event matters. BuildTracks runs when all lines are in,
 * since a transition can only be understood together with the lines around it. It places the
 * events by record time, and MakeClip turns their frames into exact seconds.
 */
#include "interchange/edl_reader.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "interchange/interchange_error.h"
#include "interchange/timecode.h"

namespace Interchange
{

namespace
{

// Events a CMX 3600 list holds at most; a file is allowed more lines than that, not endless.
constexpr size_t kMaxEvents = 100000;

// One event line with what later lines added to it. A dissolve usually takes two of these with the
// same number: the outgoing clip as a cut, then the incoming one with the transition.
struct EdlEvent
{
    // Kept as written, because the two lines of a transition are paired by comparing this text:
    // "002" and "2" would not match.
    std::string number;
    int line = 0;
    std::string reel;
    std::string channels;
    bool video = false;
    bool audio = false;
    char transition = 'C'; // C cut, D dissolve, W wipe, K key
    std::string transition_text;
    int64_t transition_frames = 0;
    int64_t src_in = 0, src_out = 0, rec_in = 0, rec_out = 0; // frames
    // The FCM state when the event was read; its locators are parsed later with the same setting
    // even if drop_ has changed since.
    bool drop = false;
    std::string clip_name;
    std::string to_clip_name;
    std::string source_file;
    std::vector<std::pair<int64_t, std::string>> locators; // record frame, text after the TC
    bool has_speed = false;
    double speed_fps = 0.0;
    std::vector<std::string> remarks;
};

std::vector<std::string> Tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

std::string Trim(const std::string& text)
{
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    return text.substr(a, b - a);
}

// Ignores case in the text only: prefix has to be given in upper case, or it can never match.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// The limit of 9 digits keeps the number far inside what atoll can return. Empty text is no
// number.
bool AllDigits(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsBlack(const std::string& reel)
{
    return reel == "BL" || reel == "BLK" || reel == "BLACK";
}

// Good for one Read: the result is moved out of timeline_ at the end, and events_ and drop_ are
// not reset.
class EdlReader
{
public:
    EdlReader(const std::string& label, const Rational& rate) : label_(label), rate_(rate) {}
    EditTimeline Read(const std::string& text);

private:
    [[noreturn]] void Fail(int line, const std::string& what) const
    {
        Raise(kErrTimelineFile, label_ + ": line " + std::to_string(line) + ": " + what);
    }
    int64_t Timecode(const std::string& text, bool drop, int line) const;
    void ReadEvent(const std::vector<std::string>& tokens, int line);
    void ReadRemark(const std::string& body, int line);
    void ReadSpeed(const std::vector<std::string>& tokens, int line);
    Element MakeClip(const EdlEvent& e, int number);
    void BuildTracks();

    std::string label_;
    Rational rate_;
    bool drop_ = false;
    bool rate_guessed_ = false;
    std::vector<EdlEvent> events_;
    EditTimeline timeline_;
};

// A semicolon in the timecode asks for drop frame even where no FCM line did. The result of
// TimecodeFormatOf is not checked here because Read has already refused a rate that cannot be
// counted in whole frames.
int64_t EdlReader::Timecode(const std::string& text, bool drop, int line) const
{
    TimecodeFormat format;
    TimecodeFormatOf(rate_, drop || text.find(';') != std::string::npos, &format);
    int64_t frame = 0;
    if (!ParseTimecode(text, format, &frame))
        Fail(line, "'" + text + "' is no timecode at " + rate_.ToString() + " fps");
    return frame;
}

void EdlReader::ReadEvent(const std::vector<std::string>& tokens, int line)
{
    // NUMBER REEL CHANNELS TRANSITION [DURATION] SRC_IN SRC_OUT REC_IN REC_OUT
    if (tokens.size() < 8)
        Fail(line, "an event needs a reel, channels, a transition and four timecodes");
    if (events_.size() >= kMaxEvents)
        Fail(line, "more than " + std::to_string(kMaxEvents) + " events");
    // Filled completely before it joins events_, so remarks never attach to an event that failed
    // halfway.
    EdlEvent e;
    e.line = line;
    e.number = tokens[0];
    e.reel = tokens[1];
    e.channels = tokens[2];
    e.drop = drop_;
    // The letters are looked for anywhere in the field: "AA/V" sets both flags, "A2" only audio,
    // and "B" stands for both.
    for (char c : e.channels)
    {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        e.video = e.video || u == 'V' || u == 'B';
        e.audio = e.audio || u == 'A' || u == 'B';
    }
    if (StartsWith(e.channels, "NONE"))
        e.video = e.audio = false;
    // Counting the four timecodes from the end shows whether a length is there: 8 tokens give tc =
    // 4, a plain cut, and 9 give tc = 5 with the length in tokens[4]. More tokens than that are
    // refused.
    const size_t tc = tokens.size() - 4;
    if (tc < 4 || tc > 5)
        Fail(line, "an event needs a reel, channels, a transition and four timecodes");
    // The whole word is kept beside its first letter: "W001" is handled as W, and the full text
    // later goes into the transition's type.
    e.transition_text = tokens[3];
    e.transition = static_cast<char>(std::toupper(static_cast<unsigned char>(tokens[3][0])));
    if (e.transition != 'C' && e.transition != 'D' && e.transition != 'W' && e.transition != 'K')
        Fail(line, "transition '" + tokens[3] + "' is none of C, D, W, K");
    if (tc == 5)
    {
        if (!AllDigits(tokens[4]))
            Fail(line, "transition length '" + tokens[4] + "' is not a frame count");
        e.transition_frames = std::atoll(tokens[4].c_str());
    }
    else if (e.transition != 'C')
        Fail(line, "transition '" + tokens[3] + "' without a length");
    e.src_in = Timecode(tokens[tc], e.drop, line);
    e.src_out = Timecode(tokens[tc + 1], e.drop, line);
    e.rec_in = Timecode(tokens[tc + 2], e.drop, line);
    e.rec_out = Timecode(tokens[tc + 3], e.drop, line);
    // Equal points are allowed: the outgoing line of a dissolve often has no length at all.
    if (e.rec_out < e.rec_in)
        Fail(line, "the record out point lies before the record in point");
    if (e.src_out < e.src_in)
        Fail(line, "the source out point lies before the source in point");
    events_.push_back(std::move(e));
}

void EdlReader::ReadRemark(const std::string& body, int line)
{
    std::string text = Trim(body);
    // Removes repeated stars too, so "* * LOC: ..." is read like "* LOC: ...". Lines without a
    // star arrive here as well.
    while (!text.empty() && text[0] == '*')
        text = Trim(text.substr(1));
    if (text.empty())
        return;
    if (events_.empty())
    {
        timeline_.notes.Info("line " + std::to_string(line) +
                             ": remark before the first event: " + text);
        return;
    }
    EdlEvent& e = events_.back();
    // The remarks of a transition's line name both sides: the clip it comes from is the line
    // before, of the same event.
    const bool transition =
        e.transition != 'C' && events_.size() > 1 && events_[events_.size() - 2].number == e.number;
    // Cuts the key off by its length, so it may be called only after StartsWith has found that
    // same key at the start of text.
    auto value = [&](const std::string& key) { return Trim(text.substr(key.size())); };
    // On the second line of a transition this names the outgoing clip, so it goes to the event
    // before. BuildTracks needs it there to see whether that line merely continues an earlier
    // clip.
    if (StartsWith(text, "FROM CLIP NAME:") && transition)
        events_[events_.size() - 2].clip_name = value("FROM CLIP NAME:");
    else if (StartsWith(text, "FROM CLIP NAME:"))
        e.clip_name = value("FROM CLIP NAME:");
    else if (StartsWith(text, "TO CLIP NAME:"))
        e.to_clip_name = value("TO CLIP NAME:");
    else if (StartsWith(text, "SOURCE FILE:"))
        e.source_file = value("SOURCE FILE:");
    else if (StartsWith(text, "LOC:"))
    {
        // "LOC: 01:00:01:00 RED Check" is stored as the record frame and the text "RED Check";
        // MakeClip splits colour and name. A first word that is no timecode fails the whole read.
        const std::vector<std::string> tokens = Tokens(value("LOC:"));
        if (tokens.empty())
            return;
        const int64_t at = Timecode(tokens[0], e.drop, line);
        const std::string rest = value("LOC:");
        e.locators.emplace_back(at, Trim(rest.substr(rest.find(tokens[0]) + tokens[0].size())));
    }
    else if (StartsWith(text, "FREEZE FRAME") || (e.transition != 'C' && StartsWith(text, "BLEND")))
    {
        // Said by its M2 line or its transition already.
    }
    else
        e.remarks.push_back(text);
}

void EdlReader::ReadSpeed(const std::vector<std::string>& tokens, int line)
{
    // M2 REEL SPEED SOURCE_TC
    if (events_.empty() || tokens.size() < 3)
    {
        timeline_.notes.Warn("line " + std::to_string(line) + ": an M2 line without its event");
        return;
    }
    // The speed goes to the last event read; the reel on the M2 line is not compared with the
    // event's.
    EdlEvent& e = events_.back();
    e.has_speed = true;
    // With four or more tokens the speed follows the reel; with three the reel is taken to be
    // absent and the speed is the second token.
    e.speed_fps = std::strtod(tokens[tokens.size() >= 4 ? 2 : 1].c_str(), nullptr);
}

// Makes the element that fills the event's place in the record: a gap for a black reel, otherwise
// a clip with its media names, speed and markers. Adds notes for what it cannot carry over.
Element EdlReader::MakeClip(const EdlEvent& e, int number)
{
    Element clip;
    const std::string name = !e.clip_name.empty() ? e.clip_name : e.reel;
    clip.name = name;
    clip.label = "event " + e.number + " '" + name + "'";
    clip.rate = rate_;
    clip.has_source_range = true;
    clip.source_start = Rational(e.src_in) / rate_;
    // The record length, not the source length, so that the clip fills exactly its place on the
    // timeline. With M2 048.0 at 24 fps, 48 source frames over 24 record frames give a duration of
    // 1 second and a speed of 2.
    clip.source_duration = Rational(e.rec_out - e.rec_in) / rate_;
    if (IsBlack(e.reel))
    {
        clip.kind = ElementKind::kGap;
        clip.label = "event " + e.number + " (black)";
        return clip;
    }
    clip.kind = ElementKind::kClip;
    clip.media.kind = MediaKind::kExternal;
    // From the most exact name to the least: the order counts, since the first one left becomes
    // target_url and the rest are tried after it. Empty and repeated names are dropped.
    for (const std::string& n : {e.source_file, e.clip_name, e.reel})
    {
        if (n.empty())
            continue;
        bool known = false;
        for (const std::string& m : clip.media.relink_names)
            known = known || m == n;
        if (!known)
            clip.media.relink_names.push_back(n);
    }
    // front() needs at least one name; the reel guarantees it, being a token of the event line and
    // so never empty.
    clip.media.target_url = clip.media.relink_names.front();
    // An M2 speed explains why source and record lengths differ, so the warning below is for plain
    // cuts without one.
    if (e.has_speed)
    {
        EditEffect speed;
        speed.schema = "M2";
        const double nominal = rate_.ToDouble();
        // M2 gives frames per second, the effect a factor: 12 at a rate of 24 becomes 0.5, and 0
        // becomes a freeze. A factor of exactly 1 adds no effect.
        speed.time_scalar = nominal > 0.0 ? e.speed_fps / nominal : 1.0;
        speed.kind = e.speed_fps == 0.0 ? EditEffect::Kind::kFreeze : EditEffect::Kind::kSpeed;
        if (speed.time_scalar != 1.0)
            clip.effects.push_back(speed);
    }
    else if (e.src_out - e.src_in != e.rec_out - e.rec_in && e.transition == 'C')
        timeline_.notes.Warn(clip.label + ": source and record lengths differ (" +
                             std::to_string(e.src_out - e.src_in) + " and " +
                             std::to_string(e.rec_out - e.rec_in) +
                             " frames) without an M2 line: the record length is played");
    for (const auto& locator : e.locators)
    {
        EditMarker marker;
        const std::vector<std::string> words = Tokens(locator.second);
        // The first word is taken as the colour whatever it says, the rest as the name. A locator
        // with only a timecode gives a marker without either.
        if (!words.empty())
        {
            marker.color = words[0];
            marker.name =
                Trim(locator.second.substr(locator.second.find(words[0]) + words[0].size()));
        }
        // Locators count in record time, markers in the clip's media time. With src_in 100 and
        // rec_in 500, a locator at 510 lands on source frame 110.
        marker.start = Rational(e.src_in + (locator.first - e.rec_in)) / rate_;
        clip.markers.push_back(marker);
    }
    for (const std::string& remark : e.remarks)
        timeline_.notes.Warn(clip.label + ": remark '" + remark + "' not played");
    (void)number;
    return clip;
}

// Lays the events on one track in file order, filling holes in the record with gaps. position is
// the record frame up to which the track is filled.
void EdlReader::BuildTracks()
{
    Element video;
    video.kind = ElementKind::kTrack;
    video.name = "V";
    video.label = "track 'V'";
    video.track_kind = "Video";
    video.rate = rate_;
    Element audio = video;
    audio.name = "A";
    audio.label = "track 'A'";
    audio.track_kind = "Audio";

    // Decides which track is built: one event with video is enough for the video track, and
    // audio-only events are then left out. Without any video, the audio track is built instead.
    bool any_video = false;
    for (const EdlEvent& e : events_)
        any_video = any_video || e.video;
    Element& track = any_video ? video : audio;
    // -1 means that nothing has been placed; 0 would not do, as a record may start at frame 0.
    int64_t position = -1;
    int transitions = 0;
    for (size_t i = 0; i < events_.size(); ++i)
    {
        const EdlEvent& e = events_[i];
        if (any_video && !e.video)
        {
            timeline_.notes.Warn("event " + e.number + " (" + e.reel +
                                 "): audio only: each item plays the sound of its own clip");
            continue;
        }
        if (!any_video && e.audio && e.channels.size() > 0)
            timeline_.notes.Info("event " + e.number + ": audio channels " + e.channels +
                                 ": the clip's own sound is played");
        // The next line has the same number and a transition, so this one may be just the side it
        // comes from.
        const bool outgoing = i + 1 < events_.size() && events_[i + 1].number == e.number &&
                              events_[i + 1].transition != 'C';
        // The first event placed sets the zero of the timeline: a record that starts at
        // 01:00:00:00 does not begin with an hour of gap.
        if (position < 0)
        {
            position = e.rec_in;
            if (position != 0)
            {
                TimecodeFormat format;
                TimecodeFormatOf(rate_, e.drop, &format);
                timeline_.notes.Info("the record starts at " + FormatTimecode(position, format) +
                                     ": the timeline starts there");
            }
        }
        // With position 100 and rec_in 124 at 24 fps, a gap of 24 frames, 1 second, comes first.
        // An overlapping event keeps its full length and is put after the one before.
        if (e.rec_in > position)
        {
            Element gap;
            gap.kind = ElementKind::kGap;
            gap.label = "the record gap before event " + e.number;
            gap.has_source_range = true;
            gap.source_duration = Rational(e.rec_in - position) / rate_;
            gap.rate = rate_;
            track.children.push_back(gap);
        }
        else if (e.rec_in < position)
            timeline_.notes.Warn("event " + e.number + ": starts " +
                                 std::to_string(position - e.rec_in) +
                                 " frames before the previous event ends: placed after it");
        // Goes in ahead of its own clip, so it stands between the outgoing and the incoming one.
        if (e.transition != 'C')
        {
            Element t;
            t.kind = ElementKind::kTransition;
            t.label = "event " + e.number + " transition";
            t.name = e.transition_text;
            t.transition_type = e.transition == 'D'   ? "dissolve"
                                : e.transition == 'W' ? "wipe " + e.transition_text
                                                      : "key " + e.transition_text;
            t.rate = rate_;
            // in_offset stays 0: the event's record in point is where the transition starts, so
            // its whole length reaches into the incoming clip.
            t.out_offset = Rational(e.transition_frames) / rate_;
            track.children.push_back(t);
            ++transitions;
        }
        // The 0-length line before a dissolve that goes on with the clip before is the
        // dissolve's outgoing side, not a clip of its own.
        const bool continues =
            outgoing && e.rec_out == e.rec_in && i > 0 && events_[i - 1].reel == e.reel &&
            events_[i - 1].clip_name == e.clip_name && events_[i - 1].src_out == e.src_in;
        // Example: event 001 plays reel A up to source frame 100, then 002 has a cut on A from 100
        // to 100 and a dissolve to B. The cut is skipped, and the dissolve follows the clip of 001
        // directly.
        if (!continues)
        {
            // A copy, because events_ stays as read: later rounds of the loop compare clip names
            // with the events before them.
            EdlEvent named = e;
            if (e.transition != 'C' && !e.to_clip_name.empty())
                named.clip_name = e.to_clip_name;
            track.children.push_back(MakeClip(named, static_cast<int>(i)));
        }
        // An event that ends earlier than one before it must not move position back, or the next
        // gap would come out too long.
        position = std::max(position, e.rec_out);
    }
    timeline_.tracks.kind = ElementKind::kStack;
    timeline_.tracks.label = "the timeline's stack";
    timeline_.tracks.children.push_back(std::move(track));
    (void)transitions;
}

EditTimeline EdlReader::Read(const std::string& text)
{
    timeline_.format = "CMX 3600 EDL";
    timeline_.names_only = true;
    // Searched in the whole text up front, because the rate is needed before the first timecode.
    // It serves only to guess the rate; which events count in drop frame is decided by the FCM
    // lines as they come.
    const bool says_drop = text.find("FCM: DROP FRAME") != std::string::npos;
    if (!rate_.IsPositive())
    {
        rate_ = says_drop ? Rational(30000, 1001) : Rational(24);
        rate_guessed_ = true;
    }
    TimecodeFormat format;
    // Checked once here, so that Timecode does not have to deal with a rate it cannot count in.
    if (!TimecodeFormatOf(rate_, false, &format))
        Raise(kErrTimelineFile, label_ + ": an EDL counts whole frames per second; " +
                                    rate_.ToString() + " fps is no such rate");
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw))
    {
        ++line;
        // getline leaves the carriage return of a Windows line ending in place.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (raw.find('\0') != std::string::npos)
            Fail(line, "binary data: not an EDL");
        const std::string trimmed = Trim(raw);
        if (trimmed.empty())
            continue;
        // Has at least one token, since trimmed is not empty; the tests on tokens[0] below rely on
        // that.
        const std::vector<std::string> tokens = Tokens(trimmed);
        if (StartsWith(trimmed, "TITLE:"))
            timeline_.name = Trim(trimmed.substr(6));
        else if (StartsWith(trimmed, "FCM:"))
            drop_ = StartsWith(Trim(trimmed.substr(4)), "DROP");
        else if (trimmed[0] == '*')
            ReadRemark(trimmed, line);
        else if (StartsWith(trimmed, "FROM CLIP NAME:") || StartsWith(trimmed, "TO CLIP NAME:") ||
                 StartsWith(trimmed, "SOURCE FILE:") || StartsWith(trimmed, "LOC:"))
            ReadRemark(trimmed, line);
        else if (tokens[0] == "M2")
            ReadSpeed(tokens, line);
        else if (StartsWith(trimmed, "AUD"))
        {
            // Adds its channels to the last event, so "AUD 3 4" turns "V" into "V 3 4". Before the
            // first event the line has no effect.
            if (!events_.empty())
            {
                events_.back().audio = true;
                events_.back().channels += " " + Trim(trimmed.substr(3));
            }
        }
        else if (AllDigits(tokens[0]))
            ReadEvent(tokens, line);
        else
            timeline_.notes.Warn("line " + std::to_string(line) + ": not read: " + trimmed);
    }
    if (events_.empty())
        Raise(kErrTimelineFile, label_ + ": no events: not a CMX 3600 EDL");
    if (rate_guessed_)
        timeline_.notes.Warn("the EDL does not say its rate: " + rate_.ToString() +
                             " fps assumed (--rate gives it)");
    timeline_.rate = rate_;
    BuildTracks();
    // The move leaves timeline_ without its contents, so the reader is not to be used again.
    return std::move(timeline_);
}

} // namespace

EditTimeline ReadEdl(const std::string& text, const std::string& file_label, const Rational& rate)
{
    return EdlReader(file_label, rate).Read(text);
}

} // namespace Interchange
