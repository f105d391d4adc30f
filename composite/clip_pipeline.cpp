#include "composite/clip_pipeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "base/guard.h"
#include "base/log_message.h"
#include "composite/black_video_frame.h"
#include "composite/clip_decorations.h"
#include "trim/accurate_trimmed_av_source.h"
#include "trim/trimmed_av_source.h"
#include "utils/source_url.h"
#include "zentro/zentro.h"

namespace Zentro
{

namespace
{

// The pair goes after a query mark when the description has no query yet, so that the importer
// sees it as a parameter and not as part of the path.
void AppendMultithreadPair(std::string& source)
{
    const size_t scheme_end = source.find("://");
    const size_t rest = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const bool has_query = source.find('?', rest) != std::string::npos;
    source += has_query ? "&" : "?";
    source += "usemultithreaddecode";
    source += "=1";
}

} // namespace

CClipPipeline::CClipPipeline(IAVHost* host, OverlayLoader overlay_loader)
    : host_(host), overlay_loader_(overlay_loader)
{
}

void CClipPipeline::CloseClip(TimeLineItem& item)
{
    item.ReleaseAttachments();
}

void CClipPipeline::OpenFiller(const CCliprowTimeLine& timeline, TimeLineItem& item,
                               const OpenRequest& request)
{
    // Whatever the failed opening made goes; nothing of the item's decorations plays.
    item.ReleaseAttachments();
    subtitles_active_ = false;
    const bool want_video = WantsVideo(timeline.mode);
    const bool want_audio = WantsAudio(timeline.mode);
    IAVSource* shared =
        want_audio ? static_cast<IAVSource*>(timeline.shared_replace_audio) : nullptr;
    const int32_t start = request.source_pos;
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(
        INT32_MAX, int64_t{item.trim_start} + std::min<uint32_t>(INT32_MAX, item.play_duration)));
    uint32_t rate = 0, channels = 0;
    timeline.GetMovieAudioFormat(&rate, &channels);
    auto* reader = new CTrimedAVSource(nullptr, shared, start, std::max(start, end),
                                       request.clip_base, want_audio, want_video,
                                       timeline.replace_audio_loop, channels, item.source, 0, -1,
                                       request.index, shared != nullptr, request.clip_base);
    item.trimmed_clip.reset(reader);
    reader->SetSilenceRate(rate);
    reader->StartAt(start);
    if (!want_video)
        return;
    uint32_t width = 0, height = 0;
    timeline.GetMovieFrameSize(&width, &height);
    // Without a picture (one too large to make) the share is silence alone.
    GuardedVoid(CLIPROW_MODULE, __LINE__,
                [&]
                {
                    reader->HandOverVideo(OwnedVideoFrame(CBlackVideoFrame::Create(
                        width, height, start, static_cast<uint32_t>(std::max(end - start, 0)))));
                });
}

void CClipPipeline::OpenClip(CCliprowTimeLine& timeline, TimeLineItem& item,
                             const OpenRequest& request)
{
    if (item.opened_clip)
    {
        // The replacement sound is positioned by the clip reader made below.
        item.opened_clip->Seek(
            static_cast<uint32_t>(std::max(0, request.source_pos - request.lead)));
        if (item.watermark_compositor)
            item.watermark_compositor->SetPosition(request.source_pos < 0 ? 0 : request.source_pos);
    }
    else
    {
        item.source_missing = true;
        // A clip that cannot be opened is skipped, not fatal: its error stays recorded.
        GuardedVoid(CLIPROW_MODULE, __LINE__, [&] { OpenSource(timeline, item, request); });
    }

    item.trimmed_clip.reset();
    if (item.source_missing)
        return;
    CreateReader(timeline, item, request);
    CreateCropPan(timeline, item);
}

void CClipPipeline::OpenAhead(const CCliprowTimeLine& timeline, TimeLineItem& item,
                              bool multithread)
{
    // A still's properties are set before it is positioned, which only its turn does.
    if (item.opened_clip || ahead_.item == &item || item.source_importer == "ImageImporter")
        return;
    ahead_ = Ahead{};
    Ahead ahead;
    ahead.item = &item;
    // The description OpenSource will make: the pair goes into the item's text only there.
    std::string source = item.source;
    if (multithread)
        AppendMultithreadPair(source);
    ahead.url = timeline.PlayedSourceUrl(item, source);
    ahead.read_from = static_cast<int32_t>(item.trim_start);
    {
        // What the host records here belongs to the item's turn, not to the current one.
        const CThreadErrorKeeper keeper;
        try
        {
            ahead.source.reset(OpenHostSource(ahead.url, item.source_importer, &ahead.first,
                                              &ahead.video_id, &ahead.audio_id));
        }
        catch (const CBaseException& failure)
        {
            ahead.failure = std::make_unique<CBaseException>(failure);
        }
        if (ahead.source && ahead.read_from != 0 &&
            !ahead.source->Seek(static_cast<uint32_t>(ahead.read_from)))
            return; // opened again in its turn, where the failure is met as before
    }
    ahead_ = std::move(ahead);
}

IAVSource* CClipPipeline::OpenHostSource(const std::string& url, const std::string& importer,
                                         int32_t* first, int32_t* video_id, int32_t* audio_id)
{
    const CHostErrorMark mark;
    IAVSource* source =
        host_->OpenSource(url.c_str(), importer.c_str(), first, video_id, audio_id, nullptr);
    if (!source)
        RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                         "Can't create IAVSource from file");
    return source;
}

void CClipPipeline::OpenSource(CCliprowTimeLine& timeline, TimeLineItem& item,
                               const OpenRequest& request)
{
    const int32_t mode = timeline.mode;
    if (request.multithread)
        AppendMultithreadPair(item.source);
    const std::string url = timeline.PlayedSourceUrl(item, item.source);
    const int32_t read_from = std::max(0, request.source_pos - request.lead);

    int32_t first = 0;
    int32_t video_id = kStreamOff;
    int32_t audio_id = kStreamOff;
    bool positioned = false;
    if (ahead_.item == &item && ahead_.url == url && ahead_.read_from == read_from)
    {
        if (ahead_.failure)
        {
            const CBaseException failure = *ahead_.failure;
            ahead_ = Ahead{};
            throw failure;
        }
        item.opened_clip.reset(ahead_.source.release());
        first = ahead_.first;
        video_id = ahead_.video_id;
        audio_id = ahead_.audio_id;
        positioned = true;
    }
    ahead_ = Ahead{};
    if (!item.opened_clip)
        item.opened_clip.reset(
            OpenHostSource(url, item.source_importer, &first, &video_id, &audio_id));

    if (item.source_importer == "ImageImporter")
        SetImageImporterProperties(item);

    if (mode == kModeAudioOnly && audio_id == kStreamOff)
        CLIPROW_RAISE(kErrBadFile, "Source file has no audio stream");
    if (mode != kModeAudioOnly && video_id == kStreamOff)
        CLIPROW_RAISE(kErrBadFile, "Source file has no video stream");
    item.has_audio = audio_id != kStreamOff;

    if (mode == kModeVideoAudio)
        OpenReplaceAudio(timeline, item);

    if (read_from != 0 && !positioned)
        item.opened_clip->Seek(static_cast<uint32_t>(read_from));

    LoadSubtitles(timeline.ResolveSource(item.extern_subtitle_path));
    AttachWatermarks(host_, timeline, item, WantsVideo(mode), false);
    AttachVideoEffects(host_, item, WantsVideo(mode), request.source_pos, true);
    item.source_missing = false;
}

void CClipPipeline::OpenReplaceAudio(const CCliprowTimeLine& timeline, TimeLineItem& item)
{
    if (item.opened_replace_audio || item.replace_audio_source.empty() ||
        item.replace_audio_missing || timeline.shared_replace_audio)
        return;
    CSourceUrl url(timeline.ResolveSource(item.replace_audio_source));
    url.SetVideoStreamId(kStreamOff);
    int32_t first = 0;
    int32_t video_id = kStreamOff;
    int32_t audio_id = kStreamOff;
    item.opened_replace_audio.reset(host_->OpenSource(
        url.Compose(), item.replace_audio_importer.c_str(), &first, &video_id, &audio_id, nullptr));
    // The item plays without it, and it is not tried again.
    if (!item.opened_replace_audio)
        item.replace_audio_missing = true;
}

void CClipPipeline::LoadSubtitles(const std::string& path)
{
    subtitles_active_ = false;
    if (path.empty())
        return;
    if (!overlay_ && overlay_loader_)
        overlay_.reset(overlay_loader_(host_));
    if (!overlay_)
    {
        CLIPROW_LOG("Create Subtitle Overlay failed");
        return;
    }
    overlay_->Reset();
    overlay_->Open(path.c_str());
    subtitles_active_ = true;
}

void CClipPipeline::CreateReader(const CCliprowTimeLine& timeline, TimeLineItem& item,
                                 const OpenRequest& request)
{
    const int32_t mode = timeline.mode;
    IAVSource* audio_source = timeline.shared_replace_audio;
    bool loop = timeline.replace_audio_loop;
    if (!audio_source)
    {
        audio_source = item.opened_replace_audio;
        loop = item.replace_audio_loop;
    }
    const bool want_video = WantsVideo(mode);
    const bool want_audio = WantsAudio(mode);
    if (!want_audio)
        audio_source = nullptr;
    const bool shared = timeline.shared_replace_audio != nullptr;
    // The timeline-wide track plays whole; an item's own replacement trim belongs to its own
    // track, which the timeline-wide one overrides.
    const int32_t replace_trim_start = shared ? 0 : item.replace_audio_trim_start;
    const int32_t replace_trim_end = shared ? -1 : item.replace_audio_trim_end;
    const int32_t trim_start = static_cast<int32_t>(item.trim_start);
    // Every clip reader ends exactly where the item's share of the timeline ends: its trim end
    // or the media's end, whichever comes first (play_duration, as the timeline counted it when
    // the project was read, which counts a frame-accurate end frame's own duration), so that no
    // trim end past the media is filled with silence and every item plays what the timeline
    // reports, whatever its opened source now says it lasts (a still's source goes on for as
    // long as it is read).
    const int32_t length = static_cast<int32_t>(std::min<uint32_t>(INT32_MAX, item.play_duration));
    const int32_t trim_end = static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, static_cast<int64_t>(item.trim_start) + length));
    // Where the replacement sound goes on from: the place in the item where this reading
    // begins, or for the timeline-wide track the timeline time.
    const int32_t replace_start =
        shared ? request.clip_base : std::max(0, request.source_pos - trim_start);
    // Silence comes at the rate of the clip's own sound, or without sound at the movie's, so
    // that no resampling rounds an item's share of samples.
    uint32_t silence_rate = 0, movie_channels = 0;
    timeline.GetMovieAudioFormat(&silence_rate, &movie_channels);
    if (timeline.samplerate == 0 && item.info.org_samplerate != 0 && !audio_source)
        silence_rate = item.info.org_samplerate;

    if (item.IsFrameAccurate())
    {
        auto* reader = new CAccruateTrimedAVSource(
            item.opened_clip, audio_source, trim_start, trim_end,
            static_cast<int32_t>(item.trim_start_feture),
            static_cast<int32_t>(item.trim_end_feture), request.clip_base, want_audio, want_video,
            loop, item.info.org_channels, item.source, replace_trim_start, replace_trim_end,
            request.index, shared, length, request.source_pos);
        item.trimmed_clip.reset(reader);
        reader->SetLead(request.lead);
        reader->SetSilenceRate(silence_rate);
    }
    else
    {
        auto* reader = new CTrimedAVSource(item.opened_clip, audio_source, trim_start, trim_end,
                                           request.clip_base, want_audio, want_video, loop,
                                           item.info.org_channels, item.source, replace_trim_start,
                                           replace_trim_end, request.index, shared, replace_start);
        item.trimmed_clip.reset(reader);
        reader->SetSilenceRate(silence_rate);
        reader->StartAt(request.source_pos);
        if (request.lead > 0)
            reader->ResumeAt(request.source_pos);
    }
}

void CClipPipeline::CreateCropPan(const CCliprowTimeLine& timeline, TimeLineItem& item)
{
    if (item.crop_pan || !WantsVideo(timeline.mode))
        return;
    const uint16_t margins[8] = {item.crop_left, item.crop_top, item.crop_right, item.crop_bottom,
                                 item.pad_left,  item.pad_top,  item.pad_right,  item.pad_bottom};
    bool any = false;
    for (uint16_t margin : margins)
        any = any || margin != 0;
    if (!any)
        return;
    const CHostErrorMark mark;
    item.crop_pan.reset(CreateRawVideoFrameCropPan());
    if (!item.crop_pan)
        RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                         "cannot create the crop/pad object");
    IRawVideoFrameCropPan* crop_pan = item.crop_pan;
    crop_pan->SetCropLeft(margins[0]);
    crop_pan->SetCropTop(margins[1]);
    crop_pan->SetCropRight(margins[2]);
    crop_pan->SetCropBottom(margins[3]);
    crop_pan->SetPadLeft(margins[4]);
    crop_pan->SetPadTop(margins[5]);
    crop_pan->SetPadRight(margins[6]);
    crop_pan->SetPadBottom(margins[7]);
}

void CClipPipeline::SetImageImporterProperties(TimeLineItem& item)
{
    auto* props = static_cast<IAVSourcePropertySet*>(
        item.opened_clip->QueryInterface("IAVSourceSetProperty"));
    if (!props)
        CLIPROW_RAISE(kErrGeneral, "SetImageImporterProperty faild, maybe not image importer");
    props->SetProperty(2, static_cast<int32_t>(item.play_duration));

    std::string title_path;
    for (const ItemEffect& effect : item.effects)
    {
        if (effect.name != "title")
            continue;
        const auto found = effect.params.find("titlePath");
        if (found != effect.params.end())
            title_path = found->second;
        break;
    }
    if (title_path.empty())
        return;

    HostPtr<IAVImporter> importer(host_->CreateImporterByFile(title_path.c_str()));
    if (!importer)
        CLIPROW_RAISE(kErrGeneral, "can not create importer by file:%s", title_path.c_str());
    // Without a movie description there is no frame rate to pass on.
    const AVMovieInfo* movie = importer->GetMovieInfo(0);
    for (uint32_t i = 0; movie && movie->streams && i < movie->stream_count; ++i)
    {
        const AVStreamInfo& stream = movie->streams[i];
        if (stream.kind != kStreamVideo)
            continue;
        const double rate =
            stream.rate_den ? static_cast<double>(stream.rate_num) / stream.rate_den : 0.0;
        if (rate != 0.0)
            props->SetProperty(3, static_cast<int32_t>(std::trunc(1000.0 / rate)));
        break;
    }
}

} // namespace Zentro
