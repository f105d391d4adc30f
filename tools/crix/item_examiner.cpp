#include "tools/crix/item_examiner.h"

#include <map>

#include <tinyxml2.h>

#include "tools/crix/crix_error.h"
#include "tools/crix/source_string.h"
#include "zentro/error_codes.h"

namespace Crix
{

// The item fields that only the project file holds.
struct ItemExaminer::FileFields
{
    uint32_t trim_start_feture = 0;
    uint32_t trim_end_feture = 0;
    uint32_t org_duration = 0;
    uint32_t org_width = 0;
    uint32_t org_height = 0;
    uint32_t org_samplerate = 0;
    std::string subtitle_path;
};

namespace
{

uint32_t UintAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    // Read as the project reader reads integers (atoi), kept as the same 32 bits.
    return text ? static_cast<uint32_t>(std::atoi(text)) : 0;
}

// Play length on the timeline from the trims and the source length (unsigned comparisons).
uint32_t PlayDuration(uint32_t trim_start, uint32_t trim_end, uint32_t org_duration)
{
    if (trim_end != 0xFFFFFFFFu)
    {
        uint32_t length = trim_end - trim_start;
        return (length > org_duration && org_duration != 0) ? org_duration : length;
    }
    return org_duration >= trim_start ? org_duration - trim_start : 0;
}

} // namespace

ItemExaminer::ItemExaminer(HostSession& session, Project& project)
    : session_(session), project_(project)
{
}

void ItemExaminer::ReadFileFields(std::vector<FileFields>& fields) const
{
    tinyxml2::XMLDocument document;
    if (project_.Path().empty() || document.LoadFile(project_.Path().c_str()) != 0)
        return;
    const tinyxml2::XMLElement* root = document.FirstChildElement("crix");
    const tinyxml2::XMLElement* timeline = root ? root->FirstChildElement("timeline") : nullptr;
    if (!timeline)
        return;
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
        const char* subtitles = item->Attribute("extern_subtitle_path");
        f.subtitle_path = subtitles ? subtitles : "";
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
        r.source_duration = f.org_duration;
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
            r.play_duration = PlayDuration(r.trim_start, desc.trim_end, r.source_duration);
        r.timeline_start = timeline_position;
        timeline_position += r.play_duration;
        reports.push_back(r);
    }
    return reports;
}

void ItemExaminer::Probe(ItemReport& report, int32_t mode) const
{
    SourceString source(report.source);
    Zentro::IAVHost* host = session_.Host();
    BoundaryPtr<Zentro::IAVImporter> importer(host->CreateImporterByFile(source.Path().c_str()));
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
        mode == 2 || source.VideoStreamId() == -1 ? nullptr : choose(source.VideoStreamId(), 1);
    const Zentro::AVStreamInfo* audio =
        mode == 1 || source.AudioStreamId() == -1 ? nullptr : choose(source.AudioStreamId(), 2);
    if (video)
        report.source_duration = static_cast<uint32_t>(video->duration * 1000.0);
    if (audio && report.source_duration == 0)
        report.source_duration = static_cast<uint32_t>(audio->duration * 1000.0);
}

void ItemExaminer::ExplainMissing(ItemReport& report) const
{
    ExplainFromHost(session_, Zentro::kErrHostOpenFailed, "the host has no importer for the file",
                    report);
}

void ItemExaminer::ExplainFromHost(const HostSession& session, uint32_t opened_code,
                                   const char* opened_message, ItemReport& report)
{
    ClearErrorObject();
    int32_t first = 0;
    int32_t video_id = -1;
    int32_t audio_id = -1;
    BoundaryPtr<Zentro::IAVSource> source(
        session.Host()->OpenSource(report.source.c_str(), report.source_importer.c_str(), &first,
                                   &video_id, &audio_id, nullptr));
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
