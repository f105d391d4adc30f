// CCliprowAVSource2: opening the items' clips through the host importers, and the IAVSourceExt
// view that forwards to the clip being played.
#include <cstring>

#include "base/guard.h"
#include "composite/clip_decorations.h"
#include "composite/cliprow_av_source2.h"
#include "utils/source_url.h"
#include "zentro/zentro.h"

namespace Zentro
{

// Opens a timeline item's clip the first time it is played and seeks the already open clip after
// that, then attaches watermarks, effects and the crop/pad object to the item. The item is
// whatever current_item_ points to, so that must be set before the clip is opened. Opening fills
// clip_importer_, selections_ and movie_id_, in that order, and the clip source is then created
// from all three. The selection queries at the end keep no answers of their own: they pass the
// call to the current item's open clip.
void CCliprowAVSource2::OpenClipExt(int32_t source_pos)
{
    TimeLineItem& item = *current_item_;
    if (!item.opened_clip_ext)
        OpenExtSource(source_pos);
    else
        item.opened_clip_ext->Seek(static_cast<uint32_t>(source_pos));

    const bool video = WantsVideo(timeline_.mode);
    AttachWatermarks(host_, timeline_, item, video, true);
    // This source applies effects with the time since their start: no "start" is passed.
    AttachVideoEffects(host_, item, video, source_pos, false);

    // The crop/pad object is made once per item and kept, so a later seek leaves here with the
    // existing one.
    if (item.source_missing || item.crop_pan || !video)
        return;
    const bool crop = item.crop_left || item.crop_top || item.crop_right || item.crop_bottom;
    const bool pad = item.pad_left || item.pad_top || item.pad_right || item.pad_bottom;
    if (!crop && !pad)
        return;
    // The mark is taken before the host call, so a failure can report the error that this call
    // recorded.
    const CHostErrorMark mark;
    item.crop_pan.reset(CreateRawVideoFrameCropPan());
    if (!item.crop_pan)
        RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                         "cannot create the crop/pad object");
    // This source applies either the crop margins or, without them, the pad margins.
    if (crop)
    {
        item.crop_pan->SetCropLeft(item.crop_left);
        item.crop_pan->SetCropTop(item.crop_top);
        item.crop_pan->SetCropRight(item.crop_right);
        item.crop_pan->SetCropBottom(item.crop_bottom);
    }
    else
    {
        item.crop_pan->SetPadLeft(item.pad_left);
        item.crop_pan->SetPadTop(item.pad_top);
        item.crop_pan->SetPadRight(item.pad_right);
        item.crop_pan->SetPadBottom(item.pad_bottom);
    }
}

void CCliprowAVSource2::OpenExtSource(int32_t source_pos)
{
    TimeLineItem& item = *current_item_;
    // Set before anything can raise and cleared only on the last line, so an opening that fails at
    // any step leaves the item marked as missing.
    item.source_missing = true;
    CSourceUrl url(timeline_.ResolveSource(item.source));
    const std::string path = url.GetPath();

    // Dropped before the new importer is created; passing the new one straight to reset would hold
    // both for a moment.
    clip_importer_.reset();
    if (item.source_importer.empty())
    {
        const CHostErrorMark mark;
        clip_importer_.reset(host_->CreateImporterByFile(path.c_str()));
        if (!clip_importer_)
            RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                             "Create Importer By File error.");
    }
    else
    {
        const CHostErrorMark created_mark;
        clip_importer_.reset(host_->CreateImporterByName(item.source_importer.c_str()));
        if (!clip_importer_)
            RaiseHostErrorOr(created_mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                             "Create Importer By ImpName error.");
        // A second mark, so a failed Open is not reported with something recorded while the
        // importer was created.
        const CHostErrorMark opened_mark;
        if (!clip_importer_->Open(path.c_str()))
            RaiseHostErrorOr(opened_mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                             "Open Importer error");
    }

    // Must be read before the clear below. Only a clip that finds the list empty adds grid
    // counters: a first clip with 2 selections adds 2, and a following one with 2 adds none.
    // CStreamGrid::Snap makes a counter itself for an index beyond those.
    const bool first_selections = selections_.empty();
    selections_.clear();
    for (int32_t i = 0; i < url.GetSelectionCount(); ++i)
        selections_.push_back(*url.FindSelection(i, kStreamNone));

    const AVImporterInfo* info = clip_importer_->GetImporterInfo();
    const bool nested = info && info->name && std::strcmp(info->name, "CliprowImporter") == 0;
    if (nested)
        grid_.AddStreams(100); // a project delivers its own streams, chosen by nobody here
    else if (selections_.empty())
        CLIPROW_RAISE(kErrGeneral, "Bad Params");
    else if (first_selections)
        grid_.AddStreams(static_cast<uint32_t>(selections_.size()));
    movie_id_ = url.GetMovieId();

    const CHostErrorMark source_mark;
    item.opened_clip_ext.reset(CreateClipSource());
    if (!item.opened_clip_ext)
        RaiseHostErrorOr(source_mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                         "Can't create IAVSource from file");
    if (source_pos != 0)
        item.opened_clip_ext->Seek(static_cast<uint32_t>(source_pos));
    // Reached once per successful opening, as a seek does not come through here: items lasting
    // 4000 and 2500 move the end on by 6500 in total.
    timeline_end_ += item.play_duration;
    // Keeps the number of flags and clears each of them for the new clip.
    passed_trim_end_.assign(passed_trim_end_.size(), false);
    item.source_missing = false;
}

IAVSource* CCliprowAVSource2::CreateClipSource()
{
    const int32_t count = static_cast<int32_t>(selections_.size());
    // Only a nested project gets here with no selections, since OpenExtSource raises for other
    // importers; the settings are then not consulted.
    if (count == 0)
        return clip_importer_->CreateSourceExt(movie_id_, selections_.data(), 0);

    const bool pre_read = SettingIsTrue("UsePreReadSubtitle");
    const bool subtitles_only = SettingIsTrue("ReadSubtitleOnly");
    if (!pre_read)
        return clip_importer_->CreateSourceExt(movie_id_, selections_.data(), count);

    std::vector<AVStreamSelection> subtitles;
    for (const AVStreamSelection& selection : selections_)
    {
        if (selection.kind == kStreamSubtitle)
            subtitles.push_back(selection);
    }
    // Passes a leading part of selections_, so it relies on subtitles being listed last: video,
    // audio, subtitle gives 3 - 1 = 2, the video and the audio.
    if (!subtitles_only)
        return clip_importer_->CreateSourceExt(movie_id_, selections_.data(),
                                               count - static_cast<int32_t>(subtitles.size()));
    return clip_importer_->CreateSourceExt(movie_id_, subtitles.data(),
                                           static_cast<int32_t>(subtitles.size()));
}

// The comparison is exact: "true", "1" or a setting left empty all count as false.
bool CCliprowAVSource2::SettingIsTrue(const char* name)
{
    // Cleared first: a host may leave the buffer alone for a setting it does not have.
    char buffer[100] = {};
    uint32_t length = sizeof buffer;
    host_->GetSetting(name, buffer, &length);
    // Ends the string even if the host filled all 100 bytes, so strcmp stays inside the buffer.
    buffer[sizeof buffer - 1] = '\0';
    return std::strcmp(buffer, "TRUE") == 0;
}

// Dereferences the current item and its clip unchecked; AskClipExt tests both before calling.
IAVSourceExt* CCliprowAVSource2::ClipExt()
{
    auto* ext = static_cast<IAVSourceExt*>(
        current_item_->opened_clip_ext->QueryInterface("avsourceextinterface"));
    if (!ext)
        CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
    return ext;
}

// Shared by the four queries, which differ only in the member function passed. With no item or no
// open clip the answer is 0 or false and *out is set to 0, so the caller never reads a stale
// value.
template <typename Result>
Result CCliprowAVSource2::AskClipExt(Result (IAVSourceExt::*query)(uint32_t, int32_t*),
                                     uint32_t value, int32_t* out)
{
    if (!current_item_ || !current_item_->opened_clip_ext)
    {
        if (out)
            *out = 0;
        return Result{};
    }
    return (ClipExt()->*query)(value, out);
}

uint32_t CCliprowAVSource2::GetSelectedStreamId(uint32_t value, int32_t* out)
{
    return CLIPROW_GUARD(0u, [&]
                         { return AskClipExt(&IAVSourceExt::GetSelectedStreamId, value, out); });
}

bool CCliprowAVSource2::GetSelectionKind(uint32_t value, int32_t* out)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             // Checked here because AskClipExt accepts a null out; the call is
                             // refused even when no clip is open.
                             if (!out)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             return AskClipExt(&IAVSourceExt::GetSelectionKind, value, out);
                         });
}

bool CCliprowAVSource2::GetSelectionPosition(uint32_t value, int32_t* out)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             if (!out)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             return AskClipExt(&IAVSourceExt::GetSelectionPosition, value, out);
                         });
}

// As in GetSelectedStreamId, a null out is not refused here but handed on to the clip.
uint32_t CCliprowAVSource2::GetSelectionCount(uint32_t value, int32_t* out)
{
    return CLIPROW_GUARD(0u,
                         [&] { return AskClipExt(&IAVSourceExt::GetSelectionCount, value, out); });
}

} // namespace Zentro
