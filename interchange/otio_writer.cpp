/*
 * Serializes an export plan as an OpenTimelineIO timeline holding one stack with a video track, an
 * audio track or both. WriteOtio writes the timeline and stack, Track loops over the plan's clips,
 * and Item writes each one with its range, effects, markers and media. All of them append to one
 * streaming writer, so each StartObject or StartArray needs its matching end, and the order of the
 * calls is the order in the file. When both tracks are written, they list the same clips, and
 * crix's own metadata goes on the video items only.
 */
#include "interchange/otio_writer.h"

#include "interchange/edit_model.h"
#include "interchange/otio_cliprow.h"
#include "interchange/otio_json.h"

namespace Interchange
{

namespace
{

// The value is a count of frames at rate, not seconds: 48 at rate 24 means 2 s.
void Time(JsonWriter& w, const char* key, double value, const Rational& rate)
{
    w.Key(key);
    w.StartObject();
    WriteString(w, "OTIO_SCHEMA", "RationalTime.1");
    WriteDouble(w, "rate", rate.ToDouble());
    WriteDouble(w, "value", value);
    w.EndObject();
}

void Range(JsonWriter& w, const char* key, double start, double duration, const Rational& rate)
{
    w.Key(key);
    w.StartObject();
    WriteString(w, "OTIO_SCHEMA", "TimeRange.1");
    Time(w, "duration", duration, rate);
    Time(w, "start_time", start, rate);
    w.EndObject();
}

void Markers(JsonWriter& w, const ExportClip& clip)
{
    w.Key("markers");
    w.StartArray();
    for (const Zentro::ItemMarker& marker : clip.item->markers)
    {
        // Marker times are in the clip's media time, like its source range.
        const double per_ms = clip.rate.ToDouble() / 1000.0;
        w.StartObject();
        WriteString(w, "OTIO_SCHEMA", "Marker.2");
        w.Key("metadata");
        w.StartObject();
        w.EndObject();
        WriteString(w, "name", marker.name);
        WriteString(w, "color", marker.color);
        const double base = clip.gap ? 0.0 : static_cast<double>(clip.timecode_start + clip.start);
        Range(w, "marked_range", base + marker.start * per_ms, marker.duration * per_ms, clip.rate);
        WriteString(w, "comment", marker.comment);
        w.EndObject();
    }
    w.EndArray();
}

// The array is written even when empty. The repeated cut on the audio track carries no effects, so
// an import does not meet them twice.
void Effects(JsonWriter& w, const ExportClip& clip, bool with_crix)
{
    w.Key("effects");
    w.StartArray();
    if (with_crix)
        for (const Zentro::ItemEffect& effect : clip.item->effects)
        {
            w.StartObject();
            WriteString(w, "OTIO_SCHEMA", "Effect.1");
            w.Key("metadata");
            w.StartObject();
            WriteCliprowEffect(w, effect);
            w.EndObject();
            WriteString(w, "name", effect.name);
            WriteString(w, "effect_name", effect.name);
            w.EndObject();
        }
    w.EndArray();
}

// One item as a Clip.2 or a Gap.1; with_crix: the video track's copy, which carries crix's
// attributes (the audio track's repeats only the cut).
void Item(JsonWriter& w, const ExportClip& clip, bool with_crix)
{
    // Source times count from the media's timecode: a clip starting at frame 50 of media whose
    // timecode starts at 90000 is written as 90050. A gap has no media and starts at 0.
    const double start = static_cast<double>(clip.timecode_start + clip.start);
    const double duration = static_cast<double>(clip.duration);
    // Records the same start, duration and rate that go into source_range below. The two must stay
    // equal, or an import would take an untouched clip for an edited one.
    WrittenRange written;
    written.target_url = clip.target_url;
    written.has_range = true;
    written.start = clip.gap ? 0.0 : start;
    written.duration = duration;
    written.rate = clip.rate.ToDouble();

    w.StartObject();
    WriteString(w, "OTIO_SCHEMA", clip.gap ? "Gap.1" : "Clip.2");
    w.Key("metadata");
    w.StartObject();
    if (with_crix)
        WriteCliprowItem(w, *clip.item, written);
    w.EndObject();
    WriteString(w, "name", clip.gap ? "" : clip.name);
    Range(w, "source_range", written.start, duration, clip.rate);
    Effects(w, clip, with_crix);
    Markers(w, clip);
    WriteBool(w, "enabled", true);
    // A gap ends here, as it refers to no media.
    if (!clip.gap)
    {
        w.Key("media_references");
        w.StartObject();
        // This key and the active_media_reference_key written below must match, as a reader finds
        // the reference through it.
        w.Key("DEFAULT_MEDIA");
        w.StartObject();
        WriteString(w, "OTIO_SCHEMA", clip.missing ? "MissingReference.1" : "ExternalReference.1");
        w.Key("metadata");
        w.StartObject();
        w.EndObject();
        WriteString(w, "name", clip.name);
        if (clip.has_available)
            Range(w, "available_range", static_cast<double>(clip.timecode_start),
                  static_cast<double>(clip.available_duration), clip.rate);
        else
        {
            w.Key("available_range");
            w.Null();
        }
        if (!clip.missing)
            WriteString(w, "target_url", clip.target_url);
        w.EndObject();
        w.EndObject();
        WriteString(w, "active_media_reference_key", "DEFAULT_MEDIA");
    }
    w.EndObject();
}

// Writes every clip of the plan in order, whatever the kind, so the video and audio tracks stay
// aligned item by item.
void Track(JsonWriter& w, const ExportPlan& plan, const char* name, const char* kind,
           bool with_crix)
{
    w.StartObject();
    WriteString(w, "OTIO_SCHEMA", "Track.1");
    w.Key("metadata");
    w.StartObject();
    w.EndObject();
    WriteString(w, "name", name);
    w.Key("source_range");
    w.Null();
    w.Key("effects");
    w.StartArray();
    w.EndArray();
    w.Key("markers");
    w.StartArray();
    w.EndArray();
    WriteBool(w, "enabled", true);
    w.Key("children");
    w.StartArray();
    for (const ExportClip& clip : plan.clips)
        Item(w, clip, with_crix);
    w.EndArray();
    WriteString(w, "kind", kind);
    w.EndObject();
}

} // namespace

std::string WriteOtio(const Zentro::CCliprowTimeLine& t, const ExportPlan& plan)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.SetIndent(' ', 4);
    w.StartObject();
    WriteString(w, "OTIO_SCHEMA", "Timeline.1");
    w.Key("metadata");
    w.StartObject();
    // The output format comes from the timeline, but the stamped rate from the plan, which is the
    // rate the times in this file are written at.
    CliprowSettings settings;
    settings.mode = t.mode;
    settings.width = t.width;
    settings.height = t.height;
    settings.pix_fmt = t.pix_fmt;
    settings.fps = t.fps;
    settings.samplerate = t.samplerate;
    settings.channels = t.channels;
    settings.sampleformat = t.sampleformat;
    settings.littlendian = t.littlendian;
    settings.replace_audio_source = t.replace_audio_source;
    settings.replace_audio_importer = t.replace_audio_importer;
    settings.replace_audio_loop = t.replace_audio_loop;
    settings.stamped_rate = plan.rate;
    WriteCliprowSettings(w, settings);
    w.EndObject();
    WriteString(w, "name", plan.name);
    // The start is zero; the member matters for its rate, which ReadOtio takes as the timeline's.
    Time(w, "global_start_time", 0.0, plan.rate);
    w.Key("tracks");
    w.StartObject();
    WriteString(w, "OTIO_SCHEMA", "Stack.1");
    w.Key("metadata");
    w.StartObject();
    w.EndObject();
    WriteString(w, "name", "tracks");
    w.Key("source_range");
    w.Null();
    w.Key("effects");
    w.StartArray();
    w.EndArray();
    w.Key("markers");
    w.StartArray();
    w.EndArray();
    WriteBool(w, "enabled", true);
    w.Key("children");
    w.StartArray();
    const bool video = plan.mode != Zentro::kModeAudioOnly;
    if (video)
        Track(w, plan, "V1", "Video", true);
    // crix's attributes go on the audio items only when there is no video track to carry them, so
    // each clip holds them once in every mode.
    if (plan.mode != Zentro::kModeVideoOnly)
        Track(w, plan, "A1", "Audio", !video);
    w.EndArray();
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

} // namespace Interchange
