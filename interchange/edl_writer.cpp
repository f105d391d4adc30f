/*
 * Writes an export plan as edit list text in which each item is one cut. WriteEdl first refuses
 * what the format cannot count (the rate, too many items), then goes through the clips in order
 * with a running record frame, so events follow each other without holes. Source and record times
 * share the plan's rate. Names are shortened to reels for the event line and given in full in
 * remarks, and what a cut cannot express goes into the notes.
 */
#include "interchange/edl_writer.h"

#include <cctype>
#include <cstdio>

#include "interchange/interchange_error.h"
#include "interchange/timecode.h"

namespace Interchange
{

namespace
{

// The event number is printed with three digits.
constexpr size_t kMaxEvents = 999;
// Turned into frames at the timeline's rate: 86400 at 24 fps, 107892 at 29.97 after rounding.
constexpr int64_t kRecordStartSeconds = 3600; // 01:00:00:00

// A name on one line of a remark: line breaks and other control characters of a name would
// start lines of their own (events even).
std::string OneLine(const std::string& text)
{
    std::string line = text;
    // The cast matters where char is signed: the bytes of a UTF-8 name would be negative there and
    // be blanked as control characters.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return line;
}

} // namespace

// Up to 8 characters from the name without its extension: "my clip.mov" gives "my_clip". A dot in
// first place does not start an extension, so ".mov" gives "_mov". Long names can end up with the
// same reel, which is why the full name is written as a remark.
std::string ReelOf(const std::string& name)
{
    std::string stem = name.substr(0, name.rfind('.') == 0 ? name.size() : name.rfind('.'));
    std::string reel;
    for (char c : stem)
    {
        if (reel.size() == 8)
            break;
        reel += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return reel.empty() ? "AX" : reel;
}

std::string WriteEdl(const ExportPlan& plan, Notes& notes)
{
    TimecodeFormat format;
    const Rational& rate = plan.rate;
    // Asks for drop frame; format.drop then tells whether the rate is counted that way.
    if (!TimecodeFormatOf(rate, true, &format))
        Raise(kErrDoesNotFit, "an EDL counts whole frames per second: the timeline's " +
                                  rate.ToString() + " fps is no such rate (--rate gives one)");
    if (plan.clips.size() > kMaxEvents)
        Raise(kErrDoesNotFit, "the project has " + std::to_string(plan.clips.size()) +
                                  " items; a CMX 3600 EDL holds at most 999 events");
    // Frames in 24 hours. Drop frame skips 18 labels every ten minutes at base 30, 2592 a day,
    // which leaves 2589408; at 24 fps it is 2073600.
    const int64_t day =
        24 * 3600 * format.base - (format.drop ? 24 * 6 * 18 * format.base / 30 : 0);
    std::string text =
        "TITLE: " + (plan.name.empty() ? std::string("cliprow") : OneLine(plan.name)) + "\n";
    text += format.drop ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
    const char* channels = plan.mode == Zentro::kModeVideoOnly   ? "V"
                           : plan.mode == Zentro::kModeAudioOnly ? "AA"
                                                                 : "AA/V";
    // Record frames count at the timeline's rate; the timecode labels follow its format.
    int64_t record = (Rational(kRecordStartSeconds) * rate).Round();
    int event = 0;
    for (const ExportClip& clip : plan.clips)
    {
        // Its trim is in milliseconds and is rounded up to a frame, so no picture from before the
        // trim is shown: 1001 ms at 24 fps is 24.024 and becomes frame 25.
        const Zentro::TimeLineItem& item = *clip.item;
        // Source frames at the EDL's rate too: an EDL has one.
        const int64_t start =
            clip.gap ? 0 : (Rational(item.trim_start) * rate / Rational(1000)).Ceil();
        const int64_t timecode =
            clip.has_timecode ? (Rational(clip.timecode_start) / clip.rate * rate).Round() : 0;
        const int64_t length = clip.record_frames;
        // Trim counted from the media's start timecode: a start at one hour, 86400 at 24 fps, and
        // a trim of 1500 ms give 86436.
        const int64_t src_in = timecode + start;
        if (src_in + length >= day || record + length >= day)
            Raise(kErrDoesNotFit, "item " + std::to_string(clip.index) +
                                      ": its timecode passes 24 hours, which CMX 3600 does not "
                                      "count");
        // The reader takes BL for black and makes it a gap again.
        const std::string reel = clip.gap ? "BL" : ReelOf(clip.name);
        char line[160];
        std::snprintf(
            line, sizeof(line), "%03d  %-8s %-5s C        %s %s %s %s\n", ++event, reel.c_str(),
            clip.gap ? "V" : channels, FormatTimecode(src_in, format).c_str(),
            FormatTimecode(src_in + length, format).c_str(), FormatTimecode(record, format).c_str(),
            FormatTimecode(record + length, format).c_str());
        text += line;
        if (!clip.gap)
        {
            text += "* FROM CLIP NAME: " + OneLine(clip.name) + "\n";
            if (!clip.missing)
                text += "* SOURCE FILE: " + OneLine(clip.written_path) + "\n";
            if (reel != clip.name)
                notes.Info("item " + std::to_string(clip.index) + ": reel " + reel + " for " +
                           clip.name + " (its full name in the remarks)");
        }
        // Markers count in milliseconds from the item's start, locators in record time: 500 ms at
        // 24 fps is 12 frames after record. A colour is written even when the marker has none,
        // because the reader takes the first word for it and would otherwise cut that word from
        // the name.
        for (const Zentro::ItemMarker& marker : item.markers)
        {
            const int64_t at = record + (Rational(marker.start) * rate / Rational(1000)).Round();
            text += "* LOC: " + FormatTimecode(at, format) + " " +
                    (marker.color.empty() ? "WHITE" : OneLine(marker.color)) + " " +
                    OneLine(marker.name) + "\n";
        }
        const std::string left_out = AttributesBeyondTheCut(item);
        if (!left_out.empty())
            notes.Warn("item " + std::to_string(clip.index) + " (" + clip.name +
                       "): not in the EDL, which holds only the cut: " + left_out +
                       " (an .otio export keeps them)");
        // Gaps advance the record too, so the next event starts at this one's out point.
        record += length;
    }
    return text;
}

} // namespace Interchange
