/*
 * Plays a script of video, audio and failure events through the host's source interface and notes
 * what happens in a shared log that can outlive the source. ReadFrame gets its event from
 * TakeEvent, which searches the waiting queue before it pulls from the cursor, and turns it into a
 * frame the source owns. Seek moves the cursor and drops what belonged to the old place. The flags
 * and times that ReadFrame sets, and Seek clears or overrides, decide the start marks and what
 * GetPosition answers. Two view objects inside the source serve the property and selection
 * interfaces from the same script and log.
 */
#include "unit/support/scripted_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "unit/support/live_objects.h"
#include "zentro/kglobal.h"

namespace cliprow_test
{

namespace
{

// Copies text, which must not be null, with malloc, so that it comes from the C heap like the
// stream array in MovieInfo. Gives null when the allocation fails.
char* HeapText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

} // namespace

// A null log is replaced by a new one, so the other methods use log_ without checking it.
ScriptedSource::ScriptedSource(SourceScript script, std::shared_ptr<SourceLog> log)
    : script_(std::move(script)), log_(log ? std::move(log) : std::make_shared<SourceLog>())
{
    // Built from the member because the parameter has already been moved from.
    cursor_ = script_.MakeCursor();
    ++Live().sources;
}

ScriptedSource* ScriptedSource::CreateOwnedByReleaser(SourceScript script,
                                                      std::shared_ptr<SourceLog> log)
{
    auto* source = new ScriptedSource(std::move(script), std::move(log));
    source->delete_on_release_ = true;
    return source;
}

ScriptedSource::~ScriptedSource()
{
    // Pointers obtained from MovieInfo end here, whereas the log stays readable for whoever shares
    // it.
    Zentro::ResetMovieInfo(&movie_);
    log_->destroyed = true;
    --Live().sources;
}

void* ScriptedSource::QueryInterface(const char* name)
{
    if (!name)
        return nullptr;
    // Names are logged before they are matched, so unanswered queries show up too.
    log_->queried.emplace_back(name);
    // The views are members, so the returned pointer is valid only while the source lives. The
    // cast fixes the address to the interface the caller will convert the void pointer back to.
    if (script_.answers_property_set && std::strcmp(name, "IAVSourceSetProperty") == 0)
        return static_cast<Zentro::IAVSourcePropertySet*>(&property_view_);
    if (script_.answers_source_ext && std::strcmp(name, "avsourceextinterface") == 0)
        return static_cast<Zentro::IAVSourceExt*>(&ext_view_);
    return nullptr;
}

void ScriptedSource::Release()
{
    // Counted before the delete, because log_ is itself a member.
    ++log_->releases;
    if (delete_on_release_)
    {
        delete this;
        return;
    }
    // Every release after the first counts: three releases add two.
    if (log_->releases > 1)
        ++Live().repeated_releases;
}

bool ScriptedSource::Seek(uint32_t ms)
{
    log_->seeks.push_back(ms);
    const int32_t asked = static_cast<int32_t>(ms);
    int32_t landing = asked;
    switch (script_.seek)
    {
    case SourceScript::SeekRule::Fails:
        // A failed seek leaves before any state changes, so reading goes on from where it was.
        log_->seek_landings.push_back(-1);
        return false;
    case SourceScript::SeekRule::Exact:
        break;
    case SourceScript::SeekRule::Offset:
        landing = asked + script_.seek_offset_ms;
        // Landings stop at the start: asking for 500 with an offset of -1000 gives 0.
        if (landing < 0)
            landing = 0;
        break;
    case SourceScript::SeekRule::PreviousKey:
        landing = cursor_->KeyFrameAtOrBefore(asked);
        break;
    }
    log_->seek_landings.push_back(landing);
    cursor_->SeekTo(landing);
    // TakeEvent serves waiting events first, so any left here would be delivered ahead of those at
    // the new place.
    waiting_.clear();
    video_.reset();
    audio_.reset();
    ended_ = false;
    video_since_start_ = audio_since_start_ = false;
    // Before a frame is read the position is the time asked for, wherever the seek landed, as
    // the reference host reports it.
    asked_ = asked;
    // With these cleared GetPosition falls back to asked_. The last_* times may stay stale, since
    // they are read only when the matching flag is set.
    any_video_ = any_audio_ = false;
    return true;
}

uint32_t ScriptedSource::GetPosition()
{
    int32_t position = asked_;
    switch (script_.position_rule)
    {
    case SourceScript::PositionRule::Fixed:
        return script_.position;
    case SourceScript::PositionRule::LastVideo:
        // If the script has video, audio reads do not move the position; it stays at the time
        // asked for until a video frame is read.
        if (script_.HasVideo())
        {
            if (any_video_)
                position = last_video_time_;
        }
        else if (any_audio_)
        {
            position = last_audio_time_;
        }
        break;
    case SourceScript::PositionRule::LastFrame:
        if (any_video_ || any_audio_)
            position = last_frame_time_;
        break;
    }
    return static_cast<uint32_t>(position < 0 ? 0 : position);
}

bool ScriptedSource::TakeEvent(int32_t wanted_kind, ScriptEvent* event)
{
    auto matches = [wanted_kind](const ScriptEvent& e)
    {
        return wanted_kind == 0 || (wanted_kind == 1 && e.type == ScriptEvent::Type::Video) ||
               (wanted_kind == 2 && e.type == ScriptEvent::Type::Audio);
    };
    // Waiting events were pulled from the cursor earlier than anything still in it, so searching
    // them first keeps each kind in script order.
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
    {
        if (matches(*it))
        {
            *event = std::move(*it);
            waiting_.erase(it);
            return true;
        }
    }
    ScriptEvent next;
    while (cursor_->Next(&next))
    {
        // A failure is returned as soon as it is reached, whatever kind was wanted, so it never
        // enters the waiting queue.
        if (next.type == ScriptEvent::Type::Failure || matches(next))
        {
            *event = std::move(next);
            return true;
        }
        waiting_.push_back(std::move(next));
        // Keeps the peak length of the queue: two video events skipped by audio reads make it 2.
        log_->most_waiting = std::max(log_->most_waiting, waiting_.size());
    }
    // Nothing of the wanted kind is left: the read fails, as the reference host's does, and
    // the frames of the other kind wait for a read that asks for them (or for any kind).
    return false;
}

bool ScriptedSource::ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t extra)
{
    if (script_.record_reads)
        log_->reads.push_back(wanted_kind);
    // The previous frames die here even if this read then fails, so a reader must have cloned what
    // it wants to keep.
    video_.reset();
    audio_.reset();
    if (!result)
        return false;
    ScriptEvent event;
    if (!TakeEvent(wanted_kind, &event))
    {
        // Only a read that finds nothing can set the end, and not while the other kind still
        // waits. Delivering the last frame does not set it.
        ended_ = waiting_.empty();
        result->kind = Zentro::kStreamNone;
        return false;
    }
    // The failure is used up, so the next read carries on with the event after it. A code of 0
    // leaves the error object alone.
    if (event.type == ScriptEvent::Type::Failure)
    {
        ++log_->failures_delivered;
        if (event.fail_code != 0)
        {
            if (Zentro::IKeltoException* error = GetKeltoException())
                error->SetError(event.fail_code, event.fail_message.c_str(), __LINE__,
                                "scripted_source");
        }
        result->kind = Zentro::kStreamNone;
        return false;
    }
    // Computed before the flags are set below, so the first frame of a kind still carries its
    // mark. The low half stands for video and the high half for audio: 0xFFFFFFFF on the first
    // read, 0xFFFF0000 once only video has come.
    if (script_.report_start_marks)
        result->start_marks =
            (video_since_start_ ? 0u : 0x0000FFFFu) | (audio_since_start_ ? 0u : 0xFFFF0000u);
    if (event.type == ScriptEvent::Type::Video)
    {
        video_ =
            std::make_unique<ScriptedVideoFrame>(event.video, ScriptedVideoFrame::Owner::Source);
        result->frame = static_cast<Zentro::IRawVideoFrame*>(video_.get());
        result->kind = Zentro::kStreamVideo;
        video_since_start_ = any_video_ = true;
        last_video_time_ = last_frame_time_ = event.video.time;
        ++log_->video_delivered;
    }
    else
    {
        audio_ =
            std::make_unique<ScriptedAudioFrame>(event.audio, ScriptedAudioFrame::Owner::Source);
        result->frame = static_cast<Zentro::IRawAudioFrame*>(audio_.get());
        result->kind = Zentro::kStreamAudio;
        audio_since_start_ = any_audio_ = true;
        // The audio frame's own timestamp counts 100 ns units, so the time is taken from
        // event.Time().
        last_audio_time_ = last_frame_time_ = event.Time();
        ++log_->audio_delivered;
    }
    return true;
}

bool ScriptedSource::IsEnd()
{
    return ended_;
}

void ScriptedSource::GetStreams(uint32_t* has_video, uint32_t* has_audio)
{
    ++log_->get_streams_calls;
    if (has_video)
        *has_video = script_.HasVideo() ? 1 : 0;
    if (has_audio)
        *has_audio = script_.HasAudio() ? 1 : 0;
}

// A negative id leaves that stream out, so ids 0 and -1 describe video alone. Each call rebuilds
// the same record, which invalidates the contents handed out before.
Zentro::AVMovieInfo* ScriptedSource::MovieInfo(int32_t video_id, int32_t audio_id)
{
    Zentro::ResetMovieInfo(&movie_);
    const uint32_t count = (video_id >= 0 ? 1u : 0u) + (audio_id >= 0 ? 1u : 0u);
    movie_.stream_count = count;
    // At least one element is allocated even without streams, and calloc zeroes the fields not
    // filled in below.
    movie_.streams = static_cast<Zentro::AVStreamInfo*>(
        std::calloc(count ? count : 1, sizeof(Zentro::AVStreamInfo)));
    movie_.format_name = HeapText("scripted");
    const double seconds = script_.Duration() / 1000.0;
    uint32_t n = 0;
    if (video_id >= 0)
    {
        Zentro::AVStreamInfo& s = movie_.streams[n++];
        s.kind = Zentro::kStreamVideo;
        s.id = video_id;
        s.codec_name = HeapText("scripted-video");
        s.width = 64;
        s.height = 48;
        s.rate_den = 1;
        s.rate_num = 25;
        s.duration = seconds;
    }
    if (audio_id >= 0)
    {
        Zentro::AVStreamInfo& s = movie_.streams[n++];
        s.kind = Zentro::kStreamAudio;
        s.id = audio_id;
        s.codec_name = HeapText("scripted-audio");
        s.sample_rate = 48000;
        s.channels = 2;
        s.duration = seconds;
    }
    return &movie_;
}

bool ScriptedSource::PropertyView::SetProperty(int32_t id, int32_t value)
{
    // The call is logged even when the scripted answer is false.
    owner_->log_->properties.emplace_back(id, value);
    return owner_->script_.property_result;
}

uint32_t ScriptedSource::ExtView::GetSelectedStreamId(uint32_t value, int32_t* out)
{
    // Here value is an index into the scripted selections, whose pairs hold the id first and the
    // kind second. An index past the end leaves out untouched.
    const auto& selections = owner_->script_.ext_selections;
    if (value >= selections.size())
        return 0;
    if (out)
        *out = selections[value].first;
    return 1;
}

bool ScriptedSource::ExtView::GetSelectionKind(uint32_t value, int32_t* out)
{
    const auto& selections = owner_->script_.ext_selections;
    if (value >= selections.size())
        return false;
    if (out)
        *out = selections[value].second;
    return true;
}

bool ScriptedSource::ExtView::GetSelectionPosition(uint32_t value, int32_t* out)
{
    if (value >= owner_->script_.ext_selections.size())
        return false;
    // All valid indices report the one position of the whole source.
    if (out)
        *out = static_cast<int32_t>(owner_->GetPosition());
    return true;
}

uint32_t ScriptedSource::ExtView::GetSelectionCount(uint32_t value, int32_t* out)
{
    const uint32_t n = static_cast<uint32_t>(owner_->script_.ext_selections.size());
    if (out)
        *out = static_cast<int32_t>(n);
    return n;
}

} // namespace cliprow_test
