// crix info PROJECT: the movie as the importer describes it, and every item.
#include <cstdio>
#include <memory>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/item_examiner.h"
#include "tools/crix/json_writer.h"
#include "tools/crix/media_probe.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/timeline_import.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace Crix
{

namespace
{

// Minutes are not carried into hours: 3725040 ms gives 62 minutes, 3725 % 60 = 5 seconds and 40
// thousandths, so "62:05.040". The largest uint32_t gives "71582:47.295", well within the buffer.
std::string FormatMs(uint32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%u:%02u.%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

// "25" or "29.97": the rate with at most three decimals, trailing zeros dropped.
std::string FormatRate(double rate)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", rate);
    std::string result = text;
    // Trimming stops at the decimal point, so zeros before it survive: "29.970" becomes "29.97",
    // "25.000" becomes "25." and loses its point in the next step, and "30.000" ends as "30", not
    // "3".
    result.erase(result.find_last_not_of('0') + 1);
    if (!result.empty() && result.back() == '.')
        result.pop_back();
    return result;
}

// "blur radius=4 at 0 ms for 2000 ms", "grayscale at 1000 ms to the end"; a watermark's
// effects count from when it appears and end with it.
std::string DescribeEffect(const EffectReport& effect, bool watermark = false)
{
    std::string text = effect.name;
    for (const auto& param : effect.params)
        text += " " + param.first + "=" + param.second;
    text += " at " + std::to_string(effect.start) + " ms";
    // Any negative duration reads as "to the end", so -1 and -2 look alike here, while 0 is
    // printed as "for 0 ms". The watermark flag changes only the wording of the negative case.
    text += effect.duration >= 0 ? " for " + std::to_string(effect.duration) + " ms"
            : watermark          ? " to the watermark's end"
                                 : " to the end";
    return text;
}

// Prints nothing when the timeline has no replacement audio. Otherwise the first printf leaves its
// line open and each branch below finishes it, either on the same line or with the reason on a
// second one.
void PrintTimelineAudio(const TimelineAudioReport& audio)
{
    if (audio.source.empty())
        return;
    std::printf("replacement audio %s%s for the whole timeline", audio.source.c_str(),
                audio.loop ? " (loop)" : "");
    if (audio.plays)
        std::printf(", instead of every item's sound\n");
    else
        std::printf("\n  left out: error %u: %s\n", audio.code, audio.message.c_str());
}

// The text form leaves out what is at its neutral value (zero crop and pad, no fades, volume 1, no
// subtitles), so a missing line means "nothing set". PrintJson writes those values out instead.
void PrintText(const std::string& path, const MovieFormat& movie, int32_t mode,
               const TimelineAudioReport& timeline_audio, const std::vector<ItemReport>& items)
{
    static const char* const mode_names[] = {"video and audio", "video only", "audio only"};
    std::printf("project  %s\n", path.c_str());
    // The range test protects the array index: a mode outside it prints its number and "?".
    // mode_names depends on the modes running from kModeVideoAudio to kModeAudioOnly as 0, 1, 2,
    // in the order of the names.
    std::printf("mode     %d (%s)\n", mode,
                mode >= Zentro::kModeVideoAudio && mode <= Zentro::kModeAudioOnly ? mode_names[mode]
                                                                                  : "?");
    std::printf("duration %.3f s (%s)\n", movie.duration_seconds,
                FormatMs(movie.DurationMs()).c_str());
    if (movie.has_video)
    {
        // The aspect is the source's picture aspect in thousandths (1333: 4:3); 0 when the
        // description gives none.
        std::printf("video    rawvideo %ux%u, %s fps (%u/%u)", movie.width, movie.height,
                    FormatRate(movie.FrameRate()).c_str(), movie.rate_num, movie.rate_den);
        if (movie.aspect)
            std::printf(", picture aspect %.3f", movie.aspect / 1000.0);
        std::printf("\n");
    }
    if (movie.has_audio)
        std::printf("audio    %u Hz, %s\n", movie.sample_rate,
                    ChannelCount(movie.channels).c_str());
    PrintTimelineAudio(timeline_audio);
    std::printf("items    %zu\n", items.size());
    for (const ItemReport& item : items)
    {
        std::printf("  #%d %s%s\n", item.index, item.source.c_str(),
                    item.missing ? "  [MISSING]" : "");
        // Any negative trim_end is shown as "end". A trim of 500 with trim_end -1 prints "trim
        // 500..end". The line stays open for the frame-accurate note and the play time that
        // follow.
        std::printf("     trim %u..%s", item.trim_start,
                    item.trim_end < 0 ? "end" : std::to_string(item.trim_end).c_str());
        // One non-zero fingerprint is enough for the note, and both are then printed. They are
        // shown as signed numbers, so a value with its top bit set appears negative; PrintJson
        // casts the same way and the two outputs agree.
        if (item.trim_start_feture || item.trim_end_feture)
            std::printf(" (frame-accurate: features %d, %d)",
                        static_cast<int32_t>(item.trim_start_feture),
                        static_cast<int32_t>(item.trim_end_feture));
        std::printf("  plays %u ms at %s\n", item.play_duration,
                    FormatMs(item.timeline_start).c_str());
        // A missing item is not skipped: after the reason, its remaining settings are still listed
        // as for any other item.
        if (item.missing)
            std::printf("     missing: error %u: %s\n", item.missing_code,
                        item.missing_message.c_str());
        for (const ItemProblem& problem : item.problems)
            std::printf("     left out: error %u: %s\n", problem.code, problem.message.c_str());
        if (item.crop[0] || item.crop[1] || item.crop[2] || item.crop[3])
            std::printf("     crop %u,%u,%u,%u\n", item.crop[0], item.crop[1], item.crop[2],
                        item.crop[3]);
        if (item.pad[0] || item.pad[1] || item.pad[2] || item.pad[3])
            std::printf("     pad %u,%u,%u,%u\n", item.pad[0], item.pad[1], item.pad[2],
                        item.pad[3]);
        // The three values share one line, so a changed volume alone still prints "audio fade 0/0
        // ms" in front of it.
        if (item.fade_in || item.fade_out || item.sound_scale != 1.0)
            std::printf("     audio fade %d/%d ms, volume %.3f\n", item.fade_in, item.fade_out,
                        item.sound_scale);
        for (const EffectReport& effect : item.effects)
            std::printf("     effect %s\n", DescribeEffect(effect).c_str());
        // watermark_sources, watermark_texts and watermark_effects are parallel: index w means the
        // same watermark in all three. The loop is bounded by the sources only, so the other two
        // must be at least as long.
        for (size_t w = 0; w < item.watermark_sources.size(); ++w)
        {
            std::printf("     watermark %s%s\n",
                        item.watermark_sources[w].empty() ? "(text only)"
                                                          : item.watermark_sources[w].c_str(),
                        item.watermark_texts[w].empty()
                            ? ""
                            : (" text \"" + item.watermark_texts[w] + "\"").c_str());
            for (const EffectReport& effect : item.watermark_effects[w])
                std::printf("       effect %s\n", DescribeEffect(effect, true).c_str());
        }
        if (!item.subtitle_path.empty())
            std::printf("     subtitles %s\n", item.subtitle_path.c_str());
        // When the item's replacement does not play, the reason is derived, not stored: if the
        // timeline's own replacement plays, that one is named, and every other case is put down to
        // the timeline playing no audio.
        if (!item.replace_audio_source.empty())
            std::printf("     replacement audio %s%s%s\n", item.replace_audio_source.c_str(),
                        item.replace_audio_loop ? " (loop)" : "",
                        item.replace_audio_plays ? ""
                        : timeline_audio.plays
                            ? " (not played: the timeline's replacement audio plays)"
                            : " (not played: the timeline plays no audio)");
    }
}

// Writes only the array, so the caller must have written the key before it. Durations go out as
// the raw number, and a reader of the JSON has to treat negative ones as "to the end" itself.
// Parameter values stay strings, as param.second holds them.
void EffectsJson(JsonWriter& json, const std::vector<EffectReport>& effects)
{
    json.BeginArray();
    for (const EffectReport& effect : effects)
    {
        json.BeginObject();
        json.Key("name");
        json.String(effect.name);
        json.Key("start_ms");
        json.Int(effect.start);
        json.Key("duration_ms");
        json.Int(effect.duration);
        json.Key("params");
        json.BeginObject();
        for (const auto& param : effect.params)
        {
            json.Key(param.first);
            json.String(param.second);
        }
        json.EndObject();
        json.EndObject();
    }
    json.EndArray();
}

// [{"error_code": N, "error_message": "..."}, ...]: what is left out when it plays.
void LeftOutJson(JsonWriter& json, const std::vector<ItemProblem>& problems)
{
    json.BeginArray();
    for (const ItemProblem& problem : problems)
    {
        json.BeginObject();
        json.Key("error_code");
        json.Int(problem.code);
        json.Key("error_message");
        json.String(problem.message);
        json.EndObject();
    }
    json.EndArray();
}

// Unlike EffectsJson and LeftOutJson, this writes its own key, so it must be called inside an open
// object. The value is null without replacement audio and an object otherwise, which lets a reader
// tell "none" from "set but not playing".
void TimelineAudioJson(JsonWriter& json, const TimelineAudioReport& audio)
{
    json.Key("replace_audio");
    if (audio.source.empty())
    {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("source");
    json.String(audio.source);
    json.Key("importer");
    json.String(audio.importer);
    json.Key("loop");
    json.Bool(audio.loop);
    json.Key("plays");
    json.Bool(audio.plays);
    json.Key("left_out");
    // The single reason is wrapped in a list to go through LeftOutJson, so left_out has the same
    // shape here as on an item. It is an empty array when the audio plays.
    std::vector<ItemProblem> problems;
    if (!audio.plays)
        problems.push_back({audio.code, audio.message});
    LeftOutJson(json, problems);
    json.EndObject();
}

// The whole document is built in memory and written by the one fputs at the end, so standard
// output gets either the complete JSON or, if something throws on the way, none of it.
void PrintJson(const std::string& path, const MovieFormat& movie, int32_t mode,
               const TimelineAudioReport& timeline_audio, const std::vector<ItemReport>& items)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("project");
    json.String(path);
    json.Key("mode");
    json.Int(mode);
    json.Key("duration_ms");
    json.Int(movie.DurationMs());
    TimelineAudioJson(json, timeline_audio);
    json.Key("streams");
    json.BeginArray();
    // A stream the movie lacks has no entry, so a reader must pick streams by "kind" and not by
    // position: in an audio-only project the first entry is the audio.
    if (movie.has_video)
    {
        json.BeginObject();
        json.Key("kind");
        json.String("video");
        json.Key("width");
        json.Int(movie.width);
        json.Key("height");
        json.Int(movie.height);
        json.Key("fps");
        json.Double(movie.FrameRate());
        json.Key("rate_num");
        json.Int(movie.rate_num);
        json.Key("rate_den");
        json.Int(movie.rate_den);
        json.Key("aspect_thousandths"); // 1333: 4:3; 0: not given
        json.Int(movie.aspect);
        json.EndObject();
    }
    if (movie.has_audio)
    {
        json.BeginObject();
        json.Key("kind");
        json.String("audio");
        json.Key("sample_rate");
        json.Int(movie.sample_rate);
        json.Key("channels");
        json.Int(movie.channels);
        json.EndObject();
    }
    json.EndArray();
    json.Key("items");
    json.BeginArray();
    for (const ItemReport& item : items)
    {
        json.BeginObject();
        json.Key("index");
        json.Int(item.index);
        json.Key("source");
        json.String(item.source);
        json.Key("trim_start");
        json.Int(item.trim_start);
        json.Key("trim_end");
        json.Int(item.trim_end);
        json.Key("trim_start_feture");
        json.Int(static_cast<int32_t>(item.trim_start_feture));
        json.Key("trim_end_feture");
        json.Int(static_cast<int32_t>(item.trim_end_feture));
        json.Key("crop");
        json.BeginArray();
        for (uint32_t v : item.crop)
            json.Int(v);
        json.EndArray();
        json.Key("pad");
        json.BeginArray();
        for (uint32_t v : item.pad)
            json.Int(v);
        json.EndArray();
        json.Key("fade_in");
        json.Int(item.fade_in);
        json.Key("fade_out");
        json.Int(item.fade_out);
        json.Key("volume");
        json.Double(item.sound_scale);
        json.Key("deinterlace");
        json.Int(item.deinterlace);
        json.Key("effects");
        EffectsJson(json, item.effects);
        json.Key("watermarks");
        json.BeginArray();
        // Relies on the same parallel vectors as PrintText. A text-only watermark keeps its entry,
        // with an empty source.
        for (size_t w = 0; w < item.watermark_sources.size(); ++w)
        {
            json.BeginObject();
            json.Key("source");
            json.String(item.watermark_sources[w]);
            json.Key("text");
            json.String(item.watermark_texts[w]);
            json.Key("effects");
            EffectsJson(json, item.watermark_effects[w]);
            json.EndObject();
        }
        json.EndArray();
        json.Key("subtitles");
        json.String(item.subtitle_path);
        json.Key("replace_audio");
        // Within an item this key holds a plain string, empty when nothing is set, whereas the key
        // of the same name at the top level holds null or an object.
        json.String(item.replace_audio_source);
        json.Key("replace_audio_plays");
        json.Bool(item.replace_audio_plays);
        json.Key("left_out");
        LeftOutJson(json, item.problems);
        json.Key("source_duration_ms");
        json.Int(item.source_duration);
        json.Key("play_duration_ms");
        json.Int(item.play_duration);
        json.Key("timeline_start_ms");
        json.Int(item.timeline_start);
        json.Key("missing");
        json.Bool(item.missing);
        // The two error keys exist only for a missing item, so a reader should test "missing"
        // before asking for them.
        if (item.missing)
        {
            json.Key("error_code");
            json.Int(item.missing_code);
            json.Key("error_message");
            json.String(item.missing_message);
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::fputs(json.Text().c_str(), stdout);
}

// A file that is no project may be media (crix info a.mp4): then what crix probe shows of it,
// and the failure says so. Returns when it is not media either (the reader's error stands).
void ExplainMediaFile(HostSession& session, const std::string& path, bool json)
{
    // Declared outside the block because the result is printed after the log level has been put
    // back.
    MediaProbe probe;
    {
        // Whatever FFmpeg says while trying is no news: the file is not a project either way.
        Zentro::IKeltoLogger* logger = GetKeltoLogger();
        // The level is remembered because the change outlives this function: the logger comes from
        // GetKeltoLogger and is not a local one. Both the failing and the successful path below
        // restore it.
        const int32_t level = logger->GetLevel();
        logger->SetLevel(0);
        try
        {
            probe = ProbeMedia(session, path);
        }
        catch (const CommandError&)
        {
            // Nothing has been printed at this point, so returning lets RunInfo rethrow the error
            // it already holds as if the probe had not been tried.
            logger->SetLevel(level);
            return;
        }
        logger->SetLevel(level);
    }
    // The probe goes to standard output in the form asked for, and only then does the command
    // fail. The error carries kErrBadFile, the code RunInfo caught, so the reported code stays the
    // same and only the message becomes more helpful.
    std::fputs((json ? ProbeJson(probe) : ProbeText(probe)).c_str(), stdout);
    throw CommandError(Zentro::kErrBadFile, path + " is a media file, not a crix project (the " +
                                                "lines above are what crix probe " + path +
                                                " shows; crix edit p.crix add " + path +
                                                " makes a project of it)");
}

} // namespace

// Control runs from the options to the host session, the input, the project and the examiner, and
// ends in one of the two printers. Both get the same values, so a new fact about the movie or an
// item has to be added to each of them.
int RunInfo(const Arguments& args)
{
    OptionParser parser("crix info PROJECT [--json]",
                        "Describes the movie the timeline plug-in makes of PROJECT (streams,\n"
                        "size, frame rate, duration) and every item: source, trims, play length\n"
                        "and whether it is missing, with the host's reason. PROJECT - reads\n"
                        "the project from standard input; an .otio, .edl or FCP7 .xml timeline\n"
                        "is imported first (crix import).");
    parser.Add("json", "", "print JSON instead of text");
    AddTimelineImportOptions(parser);
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;

    // Created before the input and the project, and therefore destroyed after them, so the session
    // the project was built on outlives it. The host options are applied before the project is
    // opened.
    HostSession session;
    ApplyHostOptions(parser, session);
    ProjectInput input(parser, parser.Positionals()[0]);
    // A pointer because the project is constructed inside the try block but used after it; only
    // the opening is covered by the catch.
    std::unique_ptr<Project> opened;
    try
    {
        opened = std::make_unique<Project>(session, input.Path());
    }
    catch (const CommandError& error)
    {
        // The probe is tried only for a file the user named directly: standard input, or an input
        // whose Timeline() is not empty, keeps the reader's error, and so does any code other than
        // kErrBadFile.
        if (error.Code() == Zentro::kErrBadFile && parser.Positionals()[0] != "-" &&
            input.Timeline().empty())
            ExplainMediaFile(session, input.Path(), parser.Has("json"));
        // Reached when no probe was tried or the file was not media either; the bare throw passes
        // on the original exception with its code and message.
        throw;
    }
    Project& project = *opened;
    MovieFormat movie = project.Format();
    ItemExaminer examiner(session, project);
    std::vector<ItemReport> items = examiner.Inspect();
    const int32_t mode = project.Timeline()->GetMode();
    if (parser.Has("json"))
        PrintJson(project.Path(), movie, mode, examiner.TimelineAudio(), items);
    else
        PrintText(project.Path(), movie, mode, examiner.TimelineAudio(), items);
    return kExitOk;
}

} // namespace Crix
