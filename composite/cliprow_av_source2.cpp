/*
 * Plays a timeline's items back to back, handing out the clips' frames with their times moved onto
 * the timeline. Construction opens the first item it can; a read then pulls from the current clip,
 * asks PassesTrimEnd whether that clip is over and lets Retime shift the frame. When the clip
 * gives nothing more or has passed its end, AdvanceToNextItem opens the next one within the same
 * read. State between reads lives in current_item_ and its opened_clip_ext: an item left without a
 * clip is passed over by the next read. Running out of items sets end_reached_ and raises.
 */
#include "composite/cliprow_av_source2.h"

#include <cstring>

#include "base/guard.h"
#include "zentro/pixel_formats.h"

namespace Zentro
{

namespace
{

// Frames of the host's sources, by what the read result says they are.
int64_t FrameTimeMs(const AVReadResult& result)
{
    // The data flag is tested before kind, so a flagged frame is cast to IAVDataFrame whatever its
    // kind says.
    if (result.data_flag)
    {
        // Start times count 100 ns units, 10000 to the millisecond. A missing time is handed on
        // undivided so that PassesTrimEnd still recognises it.
        const int64_t start = static_cast<IAVDataFrame*>(result.frame)->GetStartTime();
        return start == kNoTimestamp ? kNoTimestamp : start / 10000;
    }
    switch (result.kind)
    {
    case kStreamVideo:
        return static_cast<IRawVideoFrame*>(result.frame)->GetTime();
    case kStreamAudio:
        return static_cast<IRawAudioFrame*>(result.frame)->GetTimestamp() / 10000;
    case kStreamSubtitle:
        return static_cast<IAVSubtitleFrame*>(result.frame)->GetTime();
    default:
        return kNoTimestamp;
    }
}

} // namespace

CCliprowAVSource2::CCliprowAVSource2(IAVHost* host, const CCliprowTimeLine& timeline)
    : timeline_(timeline), duration_(0), host_(host), grid_(CFrameRate::FromFps(timeline_.fps)),
      passed_trim_end_(100, false), video_(CVideoChain::Variant::PassThrough, kPixNone, 0, 0)
{
    timeline_.host = host;
    // Items edited since the project was read play, and take, the length their sources give.
    timeline_.CountEditedLengths();
    // Has to follow CountEditedLengths, which can change the lengths this total is made of.
    duration_ = timeline_.GetPlayableDuration();
    SelectFirstItem();
}

CCliprowAVSource2::~CCliprowAVSource2()
{
    video_.Reset();
    clip_importer_.reset();
    selections_.clear();
    timeline_.Clear();
}

void* CCliprowAVSource2::QueryInterface(const char* name)
{
    return CLIPROW_GUARD(static_cast<void*>(nullptr),
                         [&]() -> void*
                         {
                             // The cast to IAVSourceExt comes before the conversion to void*: with
                             // two base classes the views can have different addresses, and the
                             // caller gets back only an untyped pointer.
                             if (name && std::strcmp(name, "avsourceextinterface") == 0)
                                 return static_cast<IAVSourceExt*>(this);
                             CLIPROW_RAISE(kErrGeneral, "No the interface=%s", name ? name : "");
                         });
}

void CCliprowAVSource2::Release()
{
    // The object deletes itself, so it must have been created with new and must not be used after
    // this call.
    CLIPROW_GUARD_VOID([&] { delete this; });
}

bool CCliprowAVSource2::ReadFrame(AVReadResult* result, int32_t wanted_kind, int32_t extra)
{
    return CLIPROW_GUARD(false,
                         [&]
                         {
                             if (!result)
                                 CLIPROW_RAISE(kErrBadPointer, "Bad pointer");
                             return Read(result, wanted_kind, extra);
                         });
}

void CCliprowAVSource2::SelectFirstItem()
{
    while (!current_item_)
    {
        stream_flags_ = 0xFFFFFFFFu;
        int32_t index = -1;
        int32_t source_pos = 0;
        // An item that holds no share of the timeline plays nothing: it is not opened.
        TimeLineItem* item = timeline_.FindItemWithShareAt(position_, &index, &source_pos);
        if (!item)
        {
            end_reached_ = true;
            CLIPROW_RAISE(kErrEndOfTimeline, "End of timeline");
        }
        current_item_ = item;
        current_index_ = index;
        // A clip that cannot be opened is skipped; its error stays recorded.
        GuardedVoid(CLIPROW_MODULE, __LINE__, [&] { OpenClipExt(source_pos); });
        // Clearing current_item_ keeps the loop going. position_ is the same on the next try, so
        // getting further relies on the lookup passing over items marked source_missing.
        if (item->source_missing)
            current_item_ = nullptr;
    }
}

void CCliprowAVSource2::AdvanceToNextItem()
{
    do
    {
        current_item_->opened_clip_ext.reset();
        int32_t index = -1;
        TimeLineItem* next = timeline_.NextItemWithShare(current_item_, &index);
        if (!next)
        {
            end_reached_ = true;
            CLIPROW_RAISE(kErrEndOfTimeline, "End of timeline");
        }
        // Set before the opening, which is not guarded here: if OpenClipExt raises, the read fails
        // with the failed item as the current one, and the next read continues from it instead of
        // trying the same item again.
        current_item_ = next;
        current_index_ = index;
        OpenClipExt(static_cast<int32_t>(next->trim_start));
    } while (current_item_->source_missing);
}

bool CCliprowAVSource2::Read(AVReadResult* result, int32_t wanted_kind, int32_t extra)
{
    // Once the end has been raised, later reads return false here without raising it again.
    if (end_reached_)
        return false;
    if (!current_item_)
        SelectFirstItem();
    // The item whose opening failed in an earlier read is passed over now.
    if (!current_item_->opened_clip_ext)
        AdvanceToNextItem();

    for (;;)
    {
        bool ok = current_item_->opened_clip_ext->ReadFrame(result, wanted_kind, extra);
        // A source that writes no stream index leaves -1: its frames count as stream 0.
        const int32_t index = static_cast<int32_t>(result->stream_index & 0xFFFFFFFF);
        const uint32_t stream = index < 0 ? 0 : static_cast<uint32_t>(index);
        if (ok)
            ok = !PassesTrimEnd(*result, stream);
        result->start_marks = stream_flags_;
        if (ok)
        {
            if (Retime(result, stream))
                return true;
            continue; // a video frame dropped by the grid
        }
        // Reached when the clip gave no frame or PassesTrimEnd ended it; in the second case the
        // frame just read is not delivered.
        AdvanceToNextItem();
    }
}

bool CCliprowAVSource2::PassesTrimEnd(const AVReadResult& result, uint32_t stream)
{
    if (!result.frame)
        return false;
    const int64_t time = FrameTimeMs(result);
    // The end is exclusive and compared with the frame's start: with an end of 5000, a frame at
    // 4960 still plays and one at 5000 is past.
    const bool past = time != kNoTimestamp && time >= ClipEnd(*current_item_);
    if (past)
    {
        if (stream >= passed_trim_end_.size())
            passed_trim_end_.resize(static_cast<size_t>(stream) + 1, false);
        // The mark outlasts this frame, so streams may reach the end in different reads. With
        // video as stream 0 and audio as stream 1, video frames past the end are still let through
        // until audio is marked too.
        passed_trim_end_[stream] = true;
    }
    if (selections_.empty())
        return past;
    // The clip ends only when every non-subtitle stream has reached the trim end.
    bool any = false;
    // The place of a selection in the list is taken as its stream index. If all selections are
    // subtitles, the result is false and the clip plays until its reader stops.
    for (size_t i = 0; i < selections_.size(); ++i)
    {
        if (selections_[i].kind == kStreamSubtitle)
            continue;
        any = true;
        if (i >= passed_trim_end_.size() || !passed_trim_end_[i])
            return false;
    }
    return any;
}

int64_t CCliprowAVSource2::ClipEnd(const TimeLineItem& item)
{
    if (item.trim_end != kTrimToEnd)
        return item.trim_end;
    // For trim_start 2000 and play_duration 3000 the cut is at source time 5000; the sum is made
    // in 64 bits so that it cannot overflow.
    return static_cast<int64_t>(item.trim_start) + item.play_duration;
}

bool CCliprowAVSource2::Retime(AVReadResult* result, uint32_t stream)
{
    // Example: timeline_end_ 9000, play_duration 4000 and trim_start 1500 put the item's start at
    // 5000 and give a shift of 3500, so a frame at source time 2000 moves to 5500.
    TimeLineItem& item = *current_item_;
    // Source time trim_start lands where the item starts on the timeline.
    const int64_t shift = (timeline_end_ - static_cast<int64_t>(item.play_duration)) -
                          static_cast<int64_t>(item.trim_start);
    if (!result->frame)
        return true;
    if (result->data_flag)
    {
        auto* data = static_cast<IAVDataFrame*>(result->frame);
        const int64_t end = data->GetEndTime();
        const int64_t start = data->GetStartTime();
        // The shift is in milliseconds and these times in 100 ns units, hence the factor. Unless
        // both times are known, neither is moved.
        if (end != kNoTimestamp && start != kNoTimestamp)
            data->SetTimes(start + shift * 10000, end + shift * 10000);
        return true;
    }
    switch (result->kind)
    {
    case kStreamVideo:
    {
        auto* frame = static_cast<IRawVideoFrame*>(result->frame);
        const int32_t t = frame->GetTime();
        // The video chain is given the source time; the timeline time is set afterwards, from the
        // saved t, on whichever frame the chain returns.
        frame = video_.Process(item, frame, t);
        frame->SetTime(static_cast<int32_t>(t + shift));
        // Snapping needs the timeline time, so it comes last. A null frame means the grid dropped
        // it, and Read goes on to the clip's next frame.
        frame = grid_.Snap(stream, frame);
        if (!frame)
            return false;
        result->frame = frame;
        return true;
    }
    case kStreamAudio:
    {
        auto* frame = static_cast<IRawAudioFrame*>(result->frame);
        const int64_t ts = frame->GetTimestamp();
        if (ts != kNoTimestamp)
            frame->SetTimestamp(ts + shift * 10000);
        return true;
    }
    case kStreamSubtitle:
    {
        auto* frame = static_cast<IAVSubtitleFrame*>(result->frame);
        frame->SetTime(static_cast<int32_t>(frame->GetTime() + shift));
        return true;
    }
    default:
        return true;
    }
}

} // namespace Zentro
