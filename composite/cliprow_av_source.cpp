#include "composite/cliprow_av_source.h"

#include <cstring>

#include "base/guard.h"

namespace Zentro
{

namespace
{

// After a seek into an item, the item's pictures of this many ms before the place where play
// resumes are read too: one of them is the picture on screen there (this bounds the longest
// frame duration for which a seek finds it).
constexpr int32_t kPictureLeadMs = 320;

} // namespace

CCliprowAVSource::CCliprowAVSource(IAVHost* host, const CCliprowTimeLine& timeline,
                                   OverlayLoader overlay_loader)
    : timeline_(timeline), duration_(0), grid_(CFrameRate::FromFps(timeline_.fps)),
      video_(CVideoChain::Variant::Sequential, timeline_.pix_fmt, timeline_.width,
             timeline_.height),
      audio_(timeline_), pipeline_(host, overlay_loader)
{
    timeline_.host = host;
    // Items edited since the project was read play, and take, the length their sources give.
    timeline_.CountEditedLengths();
    duration_ = static_cast<int32_t>(timeline_.GetPlayableDuration());
    if (timeline_.mode == kModeVideoAudio && !timeline_.replace_audio_source.empty())
        timeline_.OpenSharedReplaceAudio();
}

CCliprowAVSource::~CCliprowAVSource()
{
    video_.Reset();
    audio_.Reset();
    pipeline_.DropAhead();
    timeline_.Clear();
    pipeline_.ReleaseOverlay();
}

void* CCliprowAVSource::QueryInterface(const char* name)
{
    return CLIPROW_GUARD(static_cast<void*>(nullptr),
                         [&]() -> void*
                         {
                             if (!name)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             if (std::strcmp(name, "IAVSourceSetProperty") == 0)
                                 return static_cast<IAVSourcePropertySet*>(this);
                             return nullptr;
                         });
}

void CCliprowAVSource::Release()
{
    CLIPROW_GUARD_VOID([&] { delete this; });
}

bool CCliprowAVSource::Seek(uint32_t ms)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             end_reached_ = false;
                             held_picture_.reset();
                             last_picture_.reset();
                             CloseCurrent();
                             pipeline_.DropAhead();
                             current_item_ = nullptr;
                             current_index_ = -1;
                             grid_.SeekTo(ms);
                             // With a frame grid, play resumes at the start of the slot that
                             // holds ms, so that its picture is the one straight play shows
                             // there (the picture on screen at ms began at or before it).
                             if (grid_.active() && timeline_.mode != kModeAudioOnly)
                                 ms = grid_.SlotTime(grid_.frame_counter());
                             position_ = static_cast<int32_t>(ms);
                             clip_base_ = static_cast<int32_t>(ms);
                             if (IAVSource* shared = timeline_.shared_replace_audio)
                             {
                                 const uint32_t d = shared->GetDuration();
                                 shared->Seek(d == 0 ? ms : ms % d);
                             }
                             audio_.Restart();
                             return true;
                         });
}

void CCliprowAVSource::GetStreams(uint32_t* has_video, uint32_t* has_audio)
{
    CLIPROW_GUARD_VOID(
        [&]
        {
            if (!has_video || !has_audio)
                CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
            switch (timeline_.mode)
            {
            case kModeVideoAudio:
                *has_video = 1;
                *has_audio = 1;
                break;
            case kModeVideoOnly:
                *has_video = 1;
                *has_audio = 0;
                break;
            case kModeAudioOnly:
                *has_video = 0;
                *has_audio = 1;
                break;
            default:
                break;
            }
        });
}

bool CCliprowAVSource::SetProperty(int32_t id, int32_t value)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             if (id == 0)
                                 follow_read_request_ = value != 0;
                             else if (id == 1)
                                 multithread_decode_ = value != 0;
                             else
                                 CLIPROW_RAISE(kErrGeneral, "not expected prop id : %d", id);
                             return true;
                         });
}

bool CCliprowAVSource::ReadFrame(AVReadResult* result, int32_t wanted_kind, int32_t)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             if (!result)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             return Read(result, wanted_kind);
                         });
}

bool CCliprowAVSource::Read(AVReadResult* result, int32_t wanted_kind)
{
    result->frame = nullptr;
    held_picture_.reset();
    if (end_reached_)
        return false;
    const uint32_t wanted = static_cast<uint32_t>(wanted_kind);
    if (!current_item_)
        FindItem();
    result->start_marks = start_marks_;

    for (;;)
    {
        ITrimedAVSource* reader = current_item_->trimmed_clip;
        IRawVideoFrame* video = nullptr;
        IRawAudioFrame* audio = nullptr;
        int32_t video_ms = 0;
        int64_t audio_time = 0;
        // A current item left without a reader (its reader could not be made) counts as ended.
        if (!reader || !reader->ReadFrame(&video, &audio, &video_ms, &audio_time, wanted))
        {
            if (IRawVideoFrame* held = HoldLastPicture())
            {
                result->frame = held;
                result->kind = kStreamVideo;
                start_marks_ &= 0xFFFF0000u;
                return true;
            }
            Advance();
            continue;
        }
        if (timeline_.mode == kModeAudioOnly)
            video = nullptr;
        else if (timeline_.mode == kModeVideoOnly)
            audio = nullptr;

        if (video)
        {
            if (IRawVideoFrame* delivered = DeliverVideo(video, video_ms))
            {
                result->frame = delivered;
                result->kind = kStreamVideo;
                start_marks_ &= 0xFFFF0000u;
                return true;
            }
        }
        else if (audio)
        {
            IRawAudioFrame* delivered = audio_.Process(*current_item_, audio, item_start_);
            result->frame = delivered;
            result->kind = kStreamAudio;
            if (timeline_.mode == kModeAudioOnly)
                position_ = static_cast<int32_t>(delivered->GetTimestamp() / 10000);
            start_marks_ &= 0x0000FFFFu;
            return true;
        }
    }
}

IRawVideoFrame* CCliprowAVSource::DeliverVideo(IRawVideoFrame* frame, int32_t clip_ms)
{
    frame = video_.Process(*current_item_, frame, clip_ms);
    const int32_t timeline_ms = frame->GetTime();
    IAVCaptionOverlay* overlay = pipeline_.overlay();
    if (pipeline_.subtitles_active() && overlay && overlay->GetState() != kOverlayFailed)
    {
        // The subtitle file is timed to the item's media: the overlay sees the source time.
        frame->SetTime(clip_ms + static_cast<int32_t>(current_item_->trim_start));
        const CHostErrorMark mark;
        IRawVideoFrame* drawn = overlay->Overlay(frame);
        frame->SetTime(timeline_ms);
        if (!drawn)
            RaiseHostErrorOr(mark, CLIPROW_MODULE, __LINE__, kErrGeneral,
                             "subtitle overlay gave no frame");
        drawn->SetTime(timeline_ms);
        frame = drawn;
    }
    if (!grid_.active())
    {
        IRawVideoFrame* placed = grid_.Snap(frame);
        if (placed)
            position_ = timeline_ms;
        return placed;
    }
    if (!frame->GetPlaneData(0))
        return nullptr;
    // A picture is on screen until the next one's time: it goes on the grid once the next one
    // comes (or at the end of the share), on the slots that begin before that time. The item's
    // first picture also takes the slots of its share before its own time.
    IRawVideoFrame* placed = nullptr;
    if (last_picture_)
    {
        // The first picture read from the item's start takes the share's first slot even
        // when the next one is on screen there already.
        const bool first_slot = first_picture_ && static_cast<int64_t>(grid_.frame_counter()) ==
                                                      grid_.FirstSlotAtOrAfter(item_start_);
        first_picture_ = false;
        held_picture_ = std::move(last_picture_);
        placed = grid_.PlaceUntil(held_picture_.get(), timeline_ms, first_slot);
    }
    last_picture_.reset(frame->Clone()); // a failed copy only leaves nothing to place
    if (placed)
        position_ = placed->GetTime();
    return placed;
}

IRawVideoFrame* CCliprowAVSource::HoldLastPicture()
{
    if (timeline_.mode == kModeAudioOnly || !last_picture_ || grid_.SlotsLeftInShare() <= 0)
        return nullptr;
    held_picture_ = std::move(last_picture_);
    IRawVideoFrame* held = grid_.Hold(held_picture_.get());
    if (held)
        position_ = held->GetTime();
    return held;
}

void CCliprowAVSource::FindItem()
{
    start_marks_ = 0xFFFFFFFFu;
    while (!current_item_)
    {
        int32_t index = -1;
        int32_t source_pos = 0;
        // An item that holds no share of the timeline plays nothing: it is not opened.
        TimeLineItem* item =
            timeline_.FindItemWithShareAt(static_cast<uint32_t>(position_), &index, &source_pos);
        if (!item)
            EndOfTimeline();
        clip_base_ = position_;
        item_start_ = position_ - (source_pos - static_cast<int32_t>(item->trim_start));
        current_index_ = index;
        current_item_ = item;
        OpenCurrent(source_pos, PictureLead());
        if (follow_read_request_)
            timeline_.SetClipFlag(index, true);
        if (!AcceptOpenedItem())
            OpenNextAfter(item); // a refused item is passed over, never opened again here
        else
            OpenNextAhead();
    }
}

void CCliprowAVSource::OpenNextAhead()
{
    int32_t index = -1;
    if (TimeLineItem* next = timeline_.NextItemWithShare(current_item_, &index))
        pipeline_.OpenAhead(timeline_, *next, multithread_decode_);
}

int32_t CCliprowAVSource::PictureLead() const
{
    // The slot play resumes on shows the picture on screen then, which began before it.
    const int32_t into = clip_base_ - item_start_;
    if (!grid_.active() || timeline_.mode == kModeAudioOnly || into <= 0)
        return 0;
    return std::min(kPictureLeadMs, into);
}

void CCliprowAVSource::Advance()
{
    CloseCurrent();
    OpenNextAfter(current_item_);
}

void CCliprowAVSource::OpenNextAfter(TimeLineItem* after)
{
    for (;;)
    {
        int32_t index = -1;
        TimeLineItem* next = timeline_.NextItemWithShare(after, &index);
        if (!next)
            EndOfTimeline();
        current_item_ = next;
        current_index_ = index;
        // The next item's share begins where the timeline puts it, whatever the reader of
        // the previous one reported.
        clip_base_ = item_start_ = static_cast<int32_t>(timeline_.ShareStart(next));
        OpenCurrent(static_cast<int32_t>(next->trim_start), 0);
        if (AcceptOpenedItem())
        {
            OpenNextAhead();
            return;
        }
        after = next;
    }
}

void CCliprowAVSource::OpenCurrent(int32_t source_pos, int32_t lead)
{
    audio_.ResetFades();
    last_picture_.reset();
    first_picture_ = true;
    CClipPipeline::OpenRequest request;
    request.index = current_index_;
    request.clip_base = clip_base_;
    request.source_pos = source_pos;
    request.lead = lead;
    request.multithread = multithread_decode_;
    pipeline_.OpenClip(timeline_, *current_item_, request);
    filling_ = current_item_->source_missing;
    if (filling_)
    {
        // It still counts in the timeline's length, which the source reports and every later
        // item's place depends on: its share is filled instead of being passed over.
        current_item_->source_missing = false;
        pipeline_.OpenFiller(timeline_, *current_item_, request);
    }
    grid_.SetShareEnd(static_cast<int64_t>(item_start_) + current_item_->play_duration);
}

bool CCliprowAVSource::AcceptOpenedItem()
{
    // A filled share has no clip to tell of.
    IItemCallback* callback = timeline_.item_callback;
    if (!callback || filling_ ||
        callback->OnItemOpened(&timeline_, current_index_, current_item_->opened_clip))
        return true;
    CloseCurrent();
    return false;
}

void CCliprowAVSource::CloseCurrent()
{
    if (!current_item_)
        return;
    if (ITrimedAVSource* reader = current_item_->trimmed_clip)
    {
        // The next clip's reading begins where this one's ended.
        clip_base_ = item_start_ = reader->GetPosition();
        current_item_->trimmed_clip.reset();
    }
    IItemCallback* callback = timeline_.item_callback;
    if (callback && !filling_)
        callback->OnItemOpened(&timeline_, current_index_, nullptr);
    filling_ = false;
    CClipPipeline::CloseClip(*current_item_);
}

void CCliprowAVSource::EndOfTimeline()
{
    end_reached_ = true;
    CLIPROW_RAISE(kErrEndOfTimeline, "End of timeline");
}

} // namespace Zentro
