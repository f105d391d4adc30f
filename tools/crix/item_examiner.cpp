/*
 * Turns a project file into one report per item, and finds out why an item is missing or what it
 * names that cannot be used. Inspect drives the work: it loads the timeline, settles whether the
 * timeline's own replacement audio plays, then copies each item into a report and passes it on
 * either to ExplainMissing or to FindProblems. Reasons for failed opens travel through the shared
 * error object, so it is cleared before a call whose outcome is read from it. The accessors for
 * the timeline's audio and for opened paths depend on what Inspect loaded.
 */
#include "tools/crix/item_examiner.h"

#include "host/services/processing/processing_factory.h"
#include "host/services/project_nesting.h"
#include "host/zentro/host_error.h"
#include "timeline/cliprow_timeline.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/project_paths.h"
#include "zentro/error_codes.h"

namespace Crix
{

namespace
{

// Enters the project into the calling thread's chain of nested projects, as the host does
// when it opens a project; a refusal becomes the command's failure.
HostServices::CProjectNestingScope EnterProject(const std::string& path)
{
    try
    {
        return HostServices::CProjectNestingScope::Opening(path);
    }
    catch (const Zentro::CHostError& error)
    {
        throw CommandError(error.Code(), error.what());
    }
}

} // namespace

// The timeline is created empty here; the project's file is read only when Inspect runs.
ItemExaminer::ItemExaminer(HostSession& session, Project& project)
    : session_(session), project_(project),
      timeline_(std::make_unique<Zentro::CCliprowTimeLine>(session.Host()))
{
}

ItemExaminer::~ItemExaminer() = default;

const std::string& ItemExaminer::TimelineReplaceAudio() const
{
    return timeline_->replace_audio_source;
}

std::string ItemExaminer::Opened(const std::string& stored) const
{
    return timeline_->ResolveSource(stored);
}

void ItemExaminer::Read()
{
    // The host's notices about the files were shown when the plug-in read the project first.
    QuietHost quiet;
    // The test after Load reads the error object, so a code left by earlier work must not be there
    // to be mistaken for this file's. A bad-file code fails the project only if no item was read.
    ClearErrorObject();
    timeline_->Load(project_.Path().c_str());
    // As when the plug-in opened it: a code left by a missing clip is not the project's.
    if (ErrorObjectCode() == Zentro::kErrBadFile && timeline_->items.empty())
        RaiseFromErrorObject(project_.Path() + WhyNotAProject(project_.Path()), Zentro::kErrBadFile,
                             "Bad crix file");
}

std::vector<ItemReport> ItemExaminer::Inspect()
{
    std::vector<ItemReport> reports;
    // A project without a path has no file to read, so it gives no reports.
    if (project_.Path().empty())
        return reports;
    // Held in a named variable so that the project stays in the chain until Inspect returns,
    // covering the sources opened again to explain missing items as well as the load itself.
    const HostServices::CProjectNestingScope nesting = EnterProject(project_.Path());
    Read();
    // Must come before the first Report, which uses the result to decide whether an item's own
    // replacement audio is heard.
    ExamineTimelineAudio();
    uint32_t timeline_position = 0;
    for (size_t i = 0; i < timeline_->items.size(); ++i)
    {
        ItemReport report = Report(static_cast<int32_t>(i));
        // Start times are the running sum of play lengths, and a missing item adds 0. Items of
        // 4000 ms, missing and 3000 ms therefore start at 0, 4000 and 4000.
        report.timeline_start = timeline_position;
        timeline_position += report.play_duration;
        if (report.missing)
            ExplainMissing(report);
        else
            FindProblems(report);
        reports.push_back(std::move(report));
    }
    return reports;
}

ItemReport ItemExaminer::Report(int32_t index) const
{
    const Zentro::TimeLineItem& item = timeline_->CheckedItem(index);
    ItemReport r;
    r.index = index;
    r.source = item.source;
    r.opened_source = Opened(item.source);
    r.source_importer = item.source_importer;
    r.replace_audio_source = item.replace_audio_source;
    r.replace_audio_loop = item.replace_audio_loop;
    r.trim_start = item.trim_start;
    r.trim_end = static_cast<int32_t>(item.trim_end);
    r.trim_start_feture = item.trim_start_feture;
    r.trim_end_feture = item.trim_end_feture;
    r.crop[0] = item.crop_left;
    r.crop[1] = item.crop_top;
    r.crop[2] = item.crop_right;
    r.crop[3] = item.crop_bottom;
    r.pad[0] = item.pad_left;
    r.pad[1] = item.pad_top;
    r.pad[2] = item.pad_right;
    r.pad[3] = item.pad_bottom;
    r.sound_scale = item.sound_scale;
    r.fade_in = item.audio_fadein;
    r.fade_out = item.audio_fadeout;
    r.deinterlace = item.deinterlace;
    r.subtitle_path = item.extern_subtitle_path;
    for (const Zentro::ItemWatermark& watermark : item.watermarks)
    {
        r.watermark_sources.push_back(watermark.source);
        r.watermark_texts.push_back(watermark.text);
        // Added for each watermark, even one without effects, so that the same index fits the
        // sources, the texts and the effect lists.
        r.watermark_effects.emplace_back();
        for (const Zentro::WatermarkEffect& effect : watermark.effects)
            r.watermark_effects.back().push_back(
                EffectReport{effect.name,
                             effect.start,
                             effect.duration,
                             {effect.params.begin(), effect.params.end()}});
    }
    // An item's own audio is heard only if it names one, the timeline is in the video and audio
    // mode, and the timeline's replacement does not play. If the timeline names a replacement that
    // fails to open, the item's own is still used.
    r.replace_audio_plays = !r.replace_audio_source.empty() &&
                            timeline_->mode == Zentro::kModeVideoAudio && !timeline_audio_.plays;
    for (const Zentro::ItemEffect& effect : item.effects)
        r.effects.push_back(EffectReport{effect.name,
                                         effect.start,
                                         effect.duration,
                                         {effect.params.begin(), effect.params.end()}});
    r.source_duration = item.info.org_duration;
    r.missing = item.source_missing;
    r.play_duration = r.missing ? 0 : item.play_duration;
    return r;
}

// An unknown name returns at once with a single problem, since its parameters can only be checked
// against a known effect. For a known one, each refused parameter adds a problem of its own, so
// one effect can give several.
std::vector<ItemProblem> EffectProblems(HostSession& session, const std::string& what,
                                        const EffectReport& effect, bool watermark)
{
    const std::string& name = effect.name;
    if (watermark && !IsWatermarkEffect(name))
        return {
            {Zentro::kErrHostUnsupported, what + "unknown watermark effect '" + name +
                                              "'; watermark effects: " + WatermarkEffectNames()}};
    if (!watermark && !IsVideoEffect(session, name))
        return {{Zentro::kErrHostUnsupported, what + "unknown effect '" + name +
                                                  "'; effects: " + EffectNames() +
                                                  " (crix effects describes them)"}};
    std::vector<ItemProblem> problems;
    for (const auto& param : effect.params)
    {
        const std::string problem =
            HostServices::EffectParamProblem(name, param.first, param.second, watermark);
        if (!problem.empty())
            problems.push_back({Zentro::kErrHostUnsupported, what + "effect " + name + " --param " +
                                                                 param.first + "=" + param.second +
                                                                 ": " + problem});
    }
    return problems;
}

// Asks the host by making the object and looking at its kind, because a name may also belong to an
// object that is not a video effect. The object is released on return, and the error object is
// cleared so that a failed creation is not taken for the reason of some later failure.
bool IsVideoEffect(HostSession& session, const std::string& name)
{
    QuietHost quiet;
    Zentro::BoundaryPtr<Zentro::IAVVideoObject> object(session.Host()->CreateObject(name.c_str()));
    ClearErrorObject();
    return object && object->GetKind() == 2;
}

bool IsWatermarkEffect(const std::string& name)
{
    for (const HostServices::VideoEffectInfo& effect : HostServices::WatermarkEffects())
        if (name == effect.name)
            return true;
    return false;
}

// Starts from a fresh report, so a second Inspect keeps nothing from the first. With no source
// named, plays stays false and code stays 0, which tells "none given" from "given but not
// playing".
void ItemExaminer::ExamineTimelineAudio()
{
    timeline_audio_ = TimelineAudioReport();
    timeline_audio_.source = timeline_->replace_audio_source;
    timeline_audio_.importer = timeline_->replace_audio_importer;
    timeline_audio_.loop = timeline_->replace_audio_loop;
    if (timeline_audio_.source.empty())
        return;
    // Checked before opening, so the source is not opened in a mode that would not play it.
    if (timeline_->mode != Zentro::kModeVideoAudio)
    {
        timeline_audio_.code = Zentro::kErrHostUnsupported;
        timeline_audio_.message = "the timeline plays replacement audio only in mode 0";
        return;
    }
    ItemReport probe;
    probe.opened_source = Opened(timeline_audio_.source);
    probe.source_importer = timeline_audio_.importer;
    int32_t video_id = -1;
    int32_t audio_id = -1;
    if (!OpensThroughHost(session_, probe, &video_id, &audio_id))
    {
        timeline_audio_.code = probe.missing_code;
        timeline_audio_.message = probe.missing_message;
        return;
    }
    timeline_audio_.plays = true;
}

// Collects problems in a fixed order: the item's effects, the effects of its watermarks, then the
// files it names. Watermarks are numbered from 0 in the messages. Inspect calls this only for
// items that are not missing.
void ItemExaminer::FindProblems(ItemReport& report) const
{
    QuietHost quiet;
    for (const EffectReport& effect : report.effects)
        for (ItemProblem& problem : EffectProblems(session_, "", effect, false))
            report.problems.push_back(std::move(problem));
    for (size_t w = 0; w < report.watermark_effects.size(); ++w)
        for (const EffectReport& effect : report.watermark_effects[w])
            for (ItemProblem& problem :
                 EffectProblems(session_, "watermark " + std::to_string(w) + ": ", effect, true))
                report.problems.push_back(std::move(problem));
    // A missing file matters here only if this audio would be heard; when the timeline's audio
    // replaces it, nothing is reported.
    if (report.replace_audio_plays && NamesMissingFile(Opened(report.replace_audio_source)))
        report.problems.push_back({Zentro::kErrHostOpenFailed,
                                   "no such replacement audio: " + report.replace_audio_source});
    for (size_t w = 0; w < report.watermark_sources.size(); ++w)
        if (NamesMissingFile(Opened(report.watermark_sources[w])))
            report.problems.push_back(
                {Zentro::kErrHostOpenFailed, "watermark " + std::to_string(w) +
                                                 ": no such file: " + report.watermark_sources[w]});
    if (NamesMissingFile(Opened(report.subtitle_path)))
        report.problems.push_back(
            {Zentro::kErrHostOpenFailed, "no such subtitle file: " + report.subtitle_path});
}

// Opens the source again to learn the reason. If that fails, OpensThroughHost has already written
// the code and message, so nothing is left to do here.
void ItemExaminer::ExplainMissing(ItemReport& report) const
{
    int32_t video_id = -1;
    int32_t audio_id = -1;
    if (!OpensThroughHost(session_, report, &video_id, &audio_id))
        return;
    // The host opens it, yet the reader found it missing: it lacks the stream the timeline
    // plays, or the host makes no importer of the file itself.
    const bool audio_only = timeline_->mode == Zentro::kModeAudioOnly;
    // Audio-only mode needs a sound stream, and the other modes need a picture. A sound file in
    // mode 0 leaves video_id at -1 and is reported as having no video stream.
    if ((audio_only ? audio_id : video_id) < 0)
    {
        report.missing_code = Zentro::kErrBadFile;
        report.missing_message =
            audio_only ? "Source file has no audio stream" : "Source file has no video stream";
        return;
    }
    report.missing_code = Zentro::kErrHostOpenFailed;
    report.missing_message = "the host has no importer for the file";
}

void ItemExaminer::ExplainFromHost(const HostSession& session, uint32_t opened_code,
                                   const char* opened_message, ItemReport& report)
{
    int32_t video_id = -1;
    int32_t audio_id = -1;
    if (!OpensThroughHost(session, report, &video_id, &audio_id))
        return;
    report.missing_code = opened_code;
    report.missing_message = opened_message;
}

// The source serves only as a test and is released on return; just the stream numbers outlive it.
// Callers set both to -1 beforehand. The error object is cleared first, so a code found afterwards
// comes from this open.
bool ItemExaminer::OpensThroughHost(const HostSession& session, ItemReport& report,
                                    int32_t* video_id, int32_t* audio_id)
{
    QuietHost quiet;
    ClearErrorObject();
    int32_t first = 0;
    Zentro::BoundaryPtr<Zentro::IAVSource> source(
        session.Host()->OpenSource(report.opened_source.c_str(), report.source_importer.c_str(),
                                   &first, video_id, audio_id, nullptr));
    if (source)
        return true;
    report.missing_code = ErrorObjectCode();
    report.missing_message = ErrorObjectMessage();
    // The host may give null without leaving an error; the fallback keeps a failed open from being
    // reported with code 0.
    if (report.missing_code == 0)
    {
        report.missing_code = Zentro::kErrHostOpenFailed;
        report.missing_message = "cannot open the source";
    }
    return false;
}

} // namespace Crix
