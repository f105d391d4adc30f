/*
 * Builds OpenTimelineIO JSON by joining strings, then imports it for the tests. Times nest in
 * ranges, ranges in clips and gaps, those in tracks and stacks, and a timeline wraps the whole;
 * each helper returns one complete JSON object that the next takes as a child. Nothing is escaped
 * or checked, which lets tests slip in broken children or impossible numbers, but names and URLs
 * must already be valid inside a JSON string. ImportOtio runs the text through reader and builder,
 * and Trims reduces the result to strings that compare in one line.
 */
#include "otio_text.h"

#include <cstdio>

#include "interchange/otio_reader.h"

namespace InterchangeTest
{

namespace
{

std::string Number(double value)
{
    char text[64];
    // Seventeen significant digits bring a double back unchanged when it is parsed, so rates such
    // as 24000/1001 and values such as 1e300 survive the trip through text.
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    // The separator depends on text being non-empty, so an empty first part would get no comma
    // after it. {"A", "B"} gives "A, B", and an empty list gives an empty children array.
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

} // namespace

std::string Time(double value, double rate)
{
    return "{\"OTIO_SCHEMA\": \"RationalTime.1\", \"rate\": " + Number(rate) +
           ", \"value\": " + Number(value) + "}";
}

std::string Range(double start, double duration, double rate)
{
    return "{\"OTIO_SCHEMA\": \"TimeRange.1\", \"start_time\": " + Time(start, rate) +
           ", \"duration\": " + Time(duration, rate) + "}";
}

std::string Clip(const std::string& name, const std::string& url, double start, double duration,
                 double rate, double avail_start, double avail_duration, const std::string& extra)
{
    // Only a negative duration means no range; zero still writes an available range of zero
    // length.
    const std::string available =
        avail_duration < 0 ? "null" : Range(avail_start, avail_duration, rate);
    // extra is appended after a comma, so callers pass bare members without a leading one. The
    // active key has to match the one key in media_references for the URL to be found.
    return "{\"OTIO_SCHEMA\": \"Clip.2\", \"name\": \"" + name +
           "\", \"source_range\": " + Range(start, duration, rate) +
           ", \"media_references\": {\"DEFAULT_MEDIA\": {\"OTIO_SCHEMA\": "
           "\"ExternalReference.1\", \"target_url\": \"" +
           url + "\", \"available_range\": " + available +
           "}}, \"active_media_reference_key\": \"DEFAULT_MEDIA\"" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

std::string Gap(double duration, double rate)
{
    return "{\"OTIO_SCHEMA\": \"Gap.1\", \"name\": \"\", \"source_range\": " +
           Range(0, duration, rate) + "}";
}

std::string Transition(double in, double out, double rate)
{
    return "{\"OTIO_SCHEMA\": \"Transition.1\", \"name\": \"dissolve\", \"transition_type\": "
           "\"SMPTE_Dissolve\", \"in_offset\": " +
           Time(in, rate) + ", \"out_offset\": " + Time(out, rate) + "}";
}

std::string Track(const std::vector<std::string>& children, const std::string& name,
                  const std::string& kind, const std::string& range)
{
    // range is pasted in as raw JSON, so it must be the word null or the output of Range, not a
    // quoted string.
    return "{\"OTIO_SCHEMA\": \"Track.1\", \"name\": \"" + name + "\", \"kind\": \"" + kind +
           "\", \"source_range\": " + range + ", \"children\": [" + Join(children) + "]}";
}

std::string Stack(const std::vector<std::string>& children, const std::string& name,
                  const std::string& range, const std::string& extra)
{
    return "{\"OTIO_SCHEMA\": \"Stack.1\", \"name\": \"" + name + "\", \"source_range\": " + range +
           ", \"children\": [" + Join(children) + "]" + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string Timeline(const std::vector<std::string>& tracks, double rate)
{
    // rate applies only to the zero start time; the children keep the rates they were written
    // with.
    return "{\"OTIO_SCHEMA\": \"Timeline.1\", \"name\": \"test\", \"global_start_time\": " +
           Time(0, rate) + ", \"tracks\": " + Stack(tracks, "tracks") + "}";
}

Interchange::ImportResult ImportOtio(const std::string& text,
                                     const Interchange::ImportOptions& options)
{
    const Interchange::EditTimeline model = Interchange::ReadOtio(text, "test.otio");
    return Interchange::BuildTimeline(model, "", options, nullptr);
}

std::vector<std::string> Trims(const Interchange::ImportResult& result)
{
    std::vector<std::string> trims;
    // Gap items are listed too, so positions in this list match the indexes of timeline->items.
    for (const auto& item : result.timeline->items)
        trims.push_back(std::to_string(item->trim_start) + ".." + std::to_string(item->trim_end));
    return trims;
}

} // namespace InterchangeTest
