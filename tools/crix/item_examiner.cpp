#include "tools/crix/item_examiner.h"

#include <cstdlib>
#include <map>

#include <tinyxml2.h>

#include "host/services/source_description.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/project_paths.h"
#include "utils/frame_rate.h"
#include "utils/item_length.h"
#include "utils/source_path.h"
#include "zentro/error_codes.h"

namespace Crix
{

// The item fields that only the project file holds: the editing interface reports no frame
// fingerprints, source properties, subtitle file, effects or watermarks of an item.
struct ItemExaminer::FileFields
{
    uint32_t trim_start_feture = 0;
    uint32_t trim_end_feture = 0;
    uint32_t org_duration = 0;
    uint32_t org_width = 0;
    uint32_t org_height = 0;
    uint32_t org_samplerate = 0;
    uint64_t org_framerate = 0;
    std::string subtitle_path;
    std::vector<std::string> watermark_sources;
    std::vector<std::string> watermark_texts;
    std::vector<EffectReport> effects;
};

namespace
{

uint32_t UintAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    // Read as the project reader reads integers (atoi), kept as the same 32 bits.
    return text ? static_cast<uint32_t>(std::atoi(text)) : 0;
}

// A frame-accurate end frame's own duration, which the item's length counts.
uint32_t EndFrameMs(uint32_t trim_end, uint32_t trim_end_feture, uint64_t framerate)
{
    if (trim_end == 0xFFFFFFFFu || trim_end_feture == 0)
        return 0;
    return Zentro::CFrameRate::FromPacked(framerate).FrameDurationMs();
}

} // namespace

ItemExaminer::ItemExaminer(HostSession& session, Project& project)
    : session_(session), project_(project)
{
}

std::string ItemExaminer::Opened(const std::string& stored) const
{
    return KeltoBased::ResolveSourcePath(stored, KeltoBased::DirectoryOf(project_.Path()));
}

void ItemExaminer::ReadFileFields(std::vector<FileFields>& fields)
{
    tinyxml2::XMLDocument document;
    if (project_.Path().empty() || document.LoadFile(project_.Path().c_str()) != 0)
        return;
    const tinyxml2::XMLElement* root = document.FirstChildElement("crix");
    const tinyxml2::XMLElement* timeline = root ? root->FirstChildElement("timeline") : nullptr;
    if (!timeline)
        return;
    const char* replace_audio = timeline->Attribute("replace_audio_source");
    timeline_replace_audio_ = replace_audio ? replace_audio : "";
    size_t index = 0;
    for (const tinyxml2::XMLElement* item = timeline->FirstChildElement("item");
         item && index < fields.size(); item = item->NextSiblingElement("item"), ++index)
    {
        FileFields& f = fields[index];
        f.trim_start_feture = UintAttribute(item, "trim_start_feture");
        f.trim_end_feture = UintAttribute(item, "trim_end_feture");
        f.org_duration = UintAttribute(item, "org_duration");
        f.org_width = UintAttribute(item, "org_width");
        f.org_height = UintAttribute(item, "org_height");
        f.org_samplerate = UintAttribute(item, "org_samplerate");
        const char* framerate = item->Attribute("org_framerate");
        f.org_framerate = framerate ? std::strtoull(framerate, nullptr, 10) : 0;
        const char* subtitles = item->Attribute("extern_subtitle_path");
        f.subtitle_path = subtitles ? subtitles : "";
        const tinyxml2::XMLElement* watermarks = item->FirstChildElement("watermarks");
        for (const tinyxml2::XMLElement* w = watermarks ? watermarks->FirstChildElement("watermark")
                                                        : nullptr;
             w; w = w->NextSiblingElement("watermark"))
            if (const char* source = w->Attribute("source"))
            {
                f.watermark_sources.push_back(source);
                const char* text = w->Attribute("text");
                f.watermark_texts.push_back(text ? text : "");
            }
        const tinyxml2::XMLElement* effects = item->FirstChildElement("video_effects");
        for (const tinyxml2::XMLElement* e = effects ? effects->FirstChildElement("effect")
                                                     : nullptr;
             e; e = e->NextSiblingElement("effect"))
            if (const char* name = e->Attribute("name"))
            {
                EffectReport effect;
                effect.name = name;
                effect.start = e->IntAttribute("start", 0);
                effect.duration = e->IntAttribute("duration", -1);
                for (const tinyxml2::XMLElement* p = e->FirstChildElement("param"); p;
                     p = p->NextSiblingElement("param"))
                    if (p->Attribute("name"))
                        effect.params.emplace_back(p->Attribute("name"), p->Attribute("value")
                                                                             ? p->Attribute("value")
                                                                             : "");
                f.effects.push_back(effect);
            }
    }
}

std::vector<ItemReport> ItemExaminer::Inspect()
{
    Zentro::ICliprowTimeLine* timeline = project_.Timeline();
    int32_t count = timeline->GetItemCount();
    std::vector<FileFields> fields(count > 0 ? static_cast<size_t>(count) : 0);
    ReadFileFields(fields);
    int32_t mode = timeline->GetMode();

    struct Probed
    {
        bool missing;
        uint32_t missing_code;
        std::string missing_message;
        uint32_t source_duration;
    };
    std::map<std::string, Probed> probed;
    std::vector<ItemReport> reports;
    uint32_t timeline_position = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Zentro::TimeLineItemDesc desc{};
        if (!timeline->GetItemDesc(i, &desc))
            RaiseFromErrorObject("item " + std::to_string(i), Zentro::kErrBadIndex,
                                 "Bad item index");
        ItemReport r;
        r.index = i;
        r.source = desc.source ? desc.source : "";
        r.opened_source = Opened(r.source);
        r.source_importer = desc.source_importer ? desc.source_importer : "";
        r.replace_audio_source = desc.replace_audio_source ? desc.replace_audio_source : "";
        r.replace_audio_loop = desc.replace_audio_loop != 0;
        r.trim_start = desc.trim_start;
        r.trim_end = static_cast<int32_t>(desc.trim_end);
        r.crop[0] = desc.crop_left;
        r.crop[1] = desc.crop_top;
        r.crop[2] = desc.crop_right;
        r.crop[3] = desc.crop_bottom;
        r.pad[0] = desc.pad_left;
        r.pad[1] = desc.pad_top;
        r.pad[2] = desc.pad_right;
        r.pad[3] = desc.pad_bottom;
        r.sound_scale = timeline->GetItemSoundScale(i);
        timeline->GetItemAudioFade(i, &r.fade_in, &r.fade_out);
        r.deinterlace = timeline->GetItemDeinterlace(i);
        r.effect_count = timeline->GetItemEffectCount(i);
        r.watermark_count = timeline->GetItemWatermarkCount(i);

        const FileFields& f = fields[static_cast<size_t>(i)];
        r.trim_start_feture = f.trim_start_feture;
        r.trim_end_feture = f.trim_end_feture;
        r.subtitle_path = f.subtitle_path;
        r.watermark_sources = f.watermark_sources;
        r.watermark_texts = f.watermark_texts;
        r.effects = f.effects;
        r.source_duration = f.org_duration;
        r.source_framerate = f.org_framerate;
        // The reader probes exactly the items whose video size and sample rate are unknown.
        // Items of the same source probe once: what it gives depends on nothing else.
        if ((f.org_width == 0 || f.org_height == 0) && f.org_samplerate == 0)
        {
            const std::string key = r.source + '\n' + r.source_importer + '\n' +
                                    std::to_string(mode) + '\n' + std::to_string(r.source_duration);
            auto found = probed.find(key);
            if (found == probed.end())
            {
                Probe(r, mode);
                found = probed
                            .emplace(key, Probed{r.missing, r.missing_code, r.missing_message,
                                                 r.source_duration})
                            .first;
            }
            r.missing = found->second.missing;
            r.missing_code = found->second.missing_code;
            r.missing_message = found->second.missing_message;
            r.source_duration = found->second.source_duration;
        }
        if (!r.missing)
            r.play_duration = Zentro::ItemShareLength(
                r.trim_start, desc.trim_end, r.source_duration,
                EndFrameMs(desc.trim_end, r.trim_end_feture, r.source_framerate));
        r.timeline_start = timeline_position;
        timeline_position += r.play_duration;
        if (!r.missing)
            FindProblems(r);
        reports.push_back(r);
    }
    return reports;
}

void ItemExaminer::Probe(ItemReport& report, int32_t mode) const
{
    // The string read as the host reads it when it opens the clip.
    const HostServices::CSourceDescription source(report.opened_source);
    Zentro::IAVHost* host = session_.Host();
    QuietHost quiet;
    Zentro::BoundaryPtr<Zentro::IAVImporter> importer(
        host->CreateImporterByFile(source.Path().c_str()));
    if (!importer)
    {
        report.missing = true;
        ExplainMissing(report);
        return;
    }

    const Zentro::AVMovieInfo* movie = nullptr;
    uint32_t movie_count = importer->GetMovieCount();
    if (source.MovieId() == -2)
        movie = movie_count ? importer->GetMovieInfo(0) : nullptr;
    for (uint32_t m = 0; source.MovieId() != -2 && m < movie_count && !movie; ++m)
    {
        const Zentro::AVMovieInfo* candidate = importer->GetMovieInfo(m);
        if (candidate && candidate->movie_id == source.MovieId())
            movie = candidate;
    }
    if (!movie)
        return;

    auto choose = [&](int32_t chosen, uint32_t kind) -> const Zentro::AVStreamInfo*
    {
        for (uint32_t s = 0; movie->streams && s < movie->stream_count; ++s)
        {
            const Zentro::AVStreamInfo& stream = movie->streams[s];
            if (chosen == -2 ? stream.kind == kind : stream.id == chosen)
                return &stream;
        }
        return nullptr;
    };
    const Zentro::AVStreamInfo* video =
        mode == Zentro::kModeAudioOnly || source.StreamId(Zentro::kStreamVideo) == -1
            ? nullptr
            : choose(source.StreamId(Zentro::kStreamVideo), Zentro::kStreamVideo);
    const Zentro::AVStreamInfo* audio =
        mode == Zentro::kModeVideoOnly || source.StreamId(Zentro::kStreamAudio) == -1
            ? nullptr
            : choose(source.StreamId(Zentro::kStreamAudio), Zentro::kStreamAudio);
    if (video)
    {
        report.source_duration = static_cast<uint32_t>(video->duration * 1000.0);
        report.source_framerate = Zentro::PackFrameRate(video->rate_den, video->rate_num);
    }
    if (audio && report.source_duration == 0)
        report.source_duration = static_cast<uint32_t>(audio->duration * 1000.0);
    // As the plug-in does: a source without the stream the timeline plays holds no share.
    if (mode == Zentro::kModeAudioOnly ? !audio : !video)
    {
        report.missing = true;
        report.missing_code = Zentro::kErrBadFile;
        report.missing_message = mode == Zentro::kModeAudioOnly ? "Source file has no audio stream"
                                                                : "Source file has no video stream";
    }
}

void ItemExaminer::FindProblems(ItemReport& report) const
{
    QuietHost quiet;
    for (const EffectReport& effect : report.effects)
    {
        const std::string& name = effect.name;
        Zentro::BoundaryPtr<Zentro::IAVVideoObject> object(
            session_.Host()->CreateObject(name.c_str()));
        if (!object)
            report.problems.push_back({Zentro::kErrHostUnsupported,
                                       "unknown effect '" + name + "' (crix effects lists them)"});
        else if (object->GetKind() != 2)
            report.problems.push_back(
                {Zentro::kErrHostUnsupported, "'" + name + "' is not a video effect"});
    }
    for (size_t w = 0; w < report.watermark_sources.size(); ++w)
        if (NamesMissingFile(Opened(report.watermark_sources[w])))
            report.problems.push_back(
                {Zentro::kErrHostOpenFailed, "watermark " + std::to_string(w) +
                                                 ": no such file: " + report.watermark_sources[w]});
    if (NamesMissingFile(Opened(report.subtitle_path)))
        report.problems.push_back(
            {Zentro::kErrHostOpenFailed, "no such subtitle file: " + report.subtitle_path});
}

void ItemExaminer::ExplainMissing(ItemReport& report) const
{
    ExplainFromHost(session_, Zentro::kErrHostOpenFailed, "the host has no importer for the file",
                    report);
}

void ItemExaminer::ExplainFromHost(const HostSession& session, uint32_t opened_code,
                                   const char* opened_message, ItemReport& report)
{
    QuietHost quiet;
    ClearErrorObject();
    int32_t first = 0;
    int32_t video_id = -1;
    int32_t audio_id = -1;
    Zentro::BoundaryPtr<Zentro::IAVSource> source(
        session.Host()->OpenSource(report.opened_source.c_str(), report.source_importer.c_str(),
                                   &first, &video_id, &audio_id, nullptr));
    if (source)
    {
        report.missing_code = opened_code;
        report.missing_message = opened_message;
        return;
    }
    report.missing_code = ErrorObjectCode();
    report.missing_message = ErrorObjectMessage();
    if (report.missing_code == 0)
    {
        report.missing_code = Zentro::kErrHostOpenFailed;
        report.missing_message = "cannot open the source";
    }
}

} // namespace Crix
