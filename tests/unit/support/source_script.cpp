/*
 * Turns a test script, either a hand-built event list or a generated clip, into a stream of video,
 * audio and failure events. MakeCursor picks the walker: ListCursor steps through the stored
 * vector, while RegularCursor computes frames from their indexes as it goes. Both borrow their
 * data, so the script has to outlive the cursor. Video times are in ms and audio timestamps in 100
 * ns units, so comparing the two means scaling by 10000. The builders append in call order, and
 * only SortByTime reorders the list.
 */
#include "unit/support/source_script.h"

#include <algorithm>

namespace cliprow_test
{

namespace
{

// Delivers in list order, sorted or not. The size is read on each call, so events appended after
// the cursor was made are still delivered.
class ListCursor : public EventCursor
{
public:
    explicit ListCursor(const std::vector<ScriptEvent>* events) : events_(events) {}

    bool Next(ScriptEvent* event) override
    {
        if (next_ >= events_->size())
            return false;
        *event = (*events_)[next_++];
        return true;
    }

    void SeekTo(int32_t ms) override
    {
        // Searching from the front lets a seek go backwards. In an unsorted list the first
        // late-enough event wins, even if an earlier time follows it; when there is none, the
        // cursor stands at the end.
        next_ = 0;
        while (next_ < events_->size() && (*events_)[next_].Time() < ms)
            ++next_;
    }

    int32_t KeyFrameAtOrBefore(int32_t ms) const override
    {
        // Until a key frame is found, best is only the fallback and must not compete: with a first
        // audio event at 100 ms and a key frame at 80 ms, a seek to 90 has to give 80.
        bool found = false;
        int32_t best = events_->empty() ? 0 : (*events_)[0].Time();
        for (const ScriptEvent& e : *events_)
        {
            if (e.type == ScriptEvent::Type::Video && e.key && e.Time() <= ms &&
                (!found || e.Time() >= best))
            {
                best = e.Time();
                found = true;
            }
        }
        return best;
    }

private:
    const std::vector<ScriptEvent>* events_;
    size_t next_ = 0;
};

// Counts are taken once, at construction, so later changes to the clip's length or streams do not
// reach an existing cursor. A stream that is switched off counts as zero frames.
class RegularCursor : public EventCursor
{
public:
    explicit RegularCursor(const RegularClip* clip)
        : clip_(clip), video_count_(clip->video ? clip->VideoCount() : 0),
          audio_count_(clip->audio ? clip->AudioCount() : 0)
    {
    }

    bool Next(ScriptEvent* event) override
    {
        const bool have_video = next_video_ < video_count_;
        const bool have_audio = next_audio_ < audio_count_;
        if (!have_video && !have_audio)
            return false;
        // Merges two index counters by time. With 1024-sample frames at 48000 Hz, the video frame
        // at 40 ms (400000) goes after audio frame 1 (213333) and before audio frame 2 (426666).
        const bool take_video =
            have_video &&
            (!have_audio || static_cast<int64_t>(clip_->VideoTime(next_video_)) * 10000 <=
                                clip_->AudioTimestamp(next_audio_));
        if (take_video)
        {
            const uint64_t i = next_video_++;
            event->type = ScriptEvent::Type::Video;
            // The spec is a template, so it is copied first and the per-frame fields are set over
            // it. The event's audio part keeps whatever it held; type tells which part counts.
            event->video = clip_->video_spec;
            event->video.time = clip_->VideoTime(i);
            if (clip_->feature_of)
                event->video.feature = clip_->feature_of(i, event->video.time);
            event->key = IsKey(event->video.time);
        }
        else
        {
            const uint64_t j = next_audio_++;
            event->type = ScriptEvent::Type::Audio;
            event->audio = clip_->audio_spec;
            event->audio.timestamp = clip_->AudioTimestamp(j);
            // Overrides the template's value so that sample positions run on across frames.
            event->audio.first_sample = j * clip_->audio_spec.samples;
        }
        return true;
    }

    void SeekTo(int32_t ms) override
    {
        next_video_ = 0;
        next_audio_ = 0;
        if (video_count_ > 0)
        {
            // Clamped because a point before the start would turn into a huge unsigned index.
            const int64_t rel = std::max<int64_t>(0, static_cast<int64_t>(ms) - clip_->video_start);
            uint64_t i = static_cast<uint64_t>(rel * clip_->fps_num / (1000 * clip_->fps_den));
            // The division only estimates the index, since VideoTime truncates to whole ms; the
            // two loops settle it. At 30000/1001 fps a seek to 33 estimates 0, then steps up to
            // frame 1, whose time is 33.
            while (i > 0 && clip_->VideoTime(i - 1) >= ms)
                --i;
            while (i < video_count_ && clip_->VideoTime(i) < ms)
                ++i;
            // May exceed the count after a seek past the end, which Next treats as finished.
            next_video_ = i;
        }
        if (audio_count_ > 0)
        {
            const int64_t target = static_cast<int64_t>(ms) * 10000;
            const int64_t rel = std::max<int64_t>(0, target - clip_->audio_start);
            const int64_t per_frame =
                static_cast<int64_t>(clip_->audio_spec.samples) * 10000000 / clip_->audio_spec.rate;
            // per_frame is rounded down, so the estimate can be too high far into a clip and is
            // then walked back. Frames shorter than 100 ns give 0 and are searched from the start.
            uint64_t j = per_frame > 0 ? static_cast<uint64_t>(rel / per_frame) : 0;
            while (j > 0 && clip_->AudioTimestamp(j - 1) >= target)
                --j;
            while (j < audio_count_ && clip_->AudioTimestamp(j) < target)
                ++j;
            next_audio_ = j;
        }
    }

    int32_t KeyFrameAtOrBefore(int32_t ms) const override
    {
        if (clip_->key_interval_ms <= 0)
            return ms;
        // Integer division rounds down to a multiple: interval 2000 and ms 5300 give 4000. The
        // result never lies before the video start.
        const int32_t key = ms / clip_->key_interval_ms * clip_->key_interval_ms;
        return std::max(key, clip_->video_start);
    }

private:
    bool IsKey(int32_t time) const
    {
        return clip_->key_interval_ms <= 0 || time % clip_->key_interval_ms == 0;
    }

    const RegularClip* clip_;
    uint64_t video_count_;
    uint64_t audio_count_;
    uint64_t next_video_ = 0;
    uint64_t next_audio_ = 0;
};

// End time in ms, rounded down: 1024 samples at 48000 Hz from 0 end at 21. A failure, or audio
// without a rate, ends where it starts, and negative ends become 0.
uint32_t EventEnd(const ScriptEvent& e)
{
    const int64_t start = e.Time();
    int64_t end = start;
    if (e.type == ScriptEvent::Type::Video)
        end += e.video.duration;
    else if (e.type == ScriptEvent::Type::Audio && e.audio.rate > 0)
        end =
            (e.audio.timestamp + static_cast<int64_t>(e.audio.samples) * 10000000 / e.audio.rate) /
            10000;
    return static_cast<uint32_t>(std::max<int64_t>(0, end));
}

// A forced setting wins, then the generated clip's flag, then whether the list holds such an
// event.
bool HasStream(const SourceScript& script, int32_t forced, bool RegularClip::*clip_flag,
               ScriptEvent::Type type)
{
    if (forced >= 0)
        return forced != 0;
    if (script.clip)
        return (*script.clip).*clip_flag;
    return std::any_of(script.events.begin(), script.events.end(),
                       [type](const ScriptEvent& e) { return e.type == type; });
}

} // namespace

int32_t ScriptEvent::Time() const
{
    switch (type)
    {
    case Type::Video:
        return video.time;
    case Type::Audio:
        // Drops the part below 1 ms, so 213333 gives 21.
        return static_cast<int32_t>(audio.timestamp / 10000);
    default:
        return fail_time;
    }
}

ScriptEvent ScriptEvent::Video(int32_t time, int32_t feature, uint32_t duration)
{
    ScriptEvent e;
    e.type = Type::Video;
    e.video.time = time;
    e.video.feature = feature;
    e.video.duration = duration;
    return e;
}

ScriptEvent ScriptEvent::Audio(int64_t ts, uint32_t samples, uint32_t rate, uint32_t channels,
                               uint64_t first_sample)
{
    ScriptEvent e;
    e.type = Type::Audio;
    e.audio.timestamp = ts;
    e.audio.samples = samples;
    e.audio.rate = rate;
    e.audio.channels = channels;
    // Only one and two channels get a layout; other counts leave it 0.
    e.audio.layout = channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0;
    e.audio.first_sample = first_sample;
    return e;
}

ScriptEvent ScriptEvent::Failure(int32_t time, uint32_t code, const char* message)
{
    ScriptEvent e;
    e.type = Type::Failure;
    e.fail_time = time;
    e.fail_code = code;
    // A std::string cannot be built from a null pointer.
    e.fail_message = message ? message : "";
    return e;
}

int32_t RegularClip::VideoTime(uint64_t index) const
{
    return video_start +
           static_cast<int32_t>(static_cast<int64_t>(index) * 1000 * fps_den / fps_num);
}

int64_t RegularClip::AudioTimestamp(uint64_t index) const
{
    // Multiplying before dividing keeps rounding from adding up: frame 3 of 1024 samples at 48000
    // Hz lies at 640000, not at 3 * 213333 = 639999.
    return audio_start +
           static_cast<int64_t>(index) * audio_spec.samples * 10000000 / audio_spec.rate;
}

uint64_t RegularClip::VideoCount() const
{
    if (duration_ms <= video_start)
        return 0;
    const int64_t span = duration_ms - video_start;
    // Frames i with VideoTime(i) < duration_ms.
    uint64_t n = static_cast<uint64_t>(span * fps_num / (1000 * fps_den));
    while (VideoTime(n) < duration_ms)
        ++n;
    while (n > 0 && VideoTime(n - 1) >= duration_ms)
        --n;
    return n;
}

uint64_t RegularClip::AudioCount() const
{
    const int64_t end = static_cast<int64_t>(duration_ms) * 10000;
    if (end <= audio_start || audio_spec.samples == 0)
        return 0;
    const int64_t per_frame = static_cast<int64_t>(audio_spec.samples) * 10000000 / audio_spec.rate;
    uint64_t n = per_frame > 0 ? static_cast<uint64_t>((end - audio_start) / per_frame) : 0;
    while (AudioTimestamp(n) < end)
        ++n;
    while (n > 0 && AudioTimestamp(n - 1) >= end)
        --n;
    return n;
}

SourceScript& SourceScript::Add(const ScriptEvent& event)
{
    events.push_back(event);
    return *this;
}

SourceScript& SourceScript::AddVideo(int32_t time, int32_t feature, uint32_t duration)
{
    return Add(ScriptEvent::Video(time, feature, duration));
}

SourceScript& SourceScript::AddAudio(int64_t ts, uint32_t samples, uint32_t rate, uint32_t channels)
{
    return Add(ScriptEvent::Audio(ts, samples, rate, channels));
}

SourceScript& SourceScript::AddFailure(int32_t time, uint32_t code, const char* message)
{
    return Add(ScriptEvent::Failure(time, code, message));
}

SourceScript& SourceScript::AddVideoRun(int32_t start, uint32_t count, uint32_t interval,
                                        int32_t feature)
{
    // The interval doubles as the duration, so each frame ends where the next begins.
    for (uint32_t i = 0; i < count; ++i)
        AddVideo(start + static_cast<int32_t>(i * interval), feature, interval);
    return *this;
}

SourceScript& SourceScript::AddAudioRun(int64_t ts, uint32_t count, uint32_t samples, uint32_t rate,
                                        uint32_t channels, uint64_t first_sample)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Timestamps come from the running sample total rather than from adding rounded frame
        // lengths, so no gaps build up.
        const uint64_t done = static_cast<uint64_t>(i) * samples;
        Add(ScriptEvent::Audio(ts + static_cast<int64_t>(done * 10000000 / rate), samples, rate,
                               channels, first_sample + done));
    }
    return *this;
}

SourceScript& SourceScript::SortByTime()
{
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b)
                     {
                         // Audio is compared by its raw timestamp, because Time() would make
                         // 210000 and 213333 equal at 21 ms.
                         const int64_t ta = a.type == ScriptEvent::Type::Audio
                                                ? a.audio.timestamp
                                                : static_cast<int64_t>(a.Time()) * 10000;
                         const int64_t tb = b.type == ScriptEvent::Type::Audio
                                                ? b.audio.timestamp
                                                : static_cast<int64_t>(b.Time()) * 10000;
                         if (ta != tb)
                             return ta < tb;
                         // On equal times only video moves ahead; audio and failures keep their
                         // insertion order.
                         return a.type == ScriptEvent::Type::Video &&
                                b.type != ScriptEvent::Type::Video;
                     });
    return *this;
}

bool SourceScript::HasVideo() const
{
    return HasStream(*this, has_video, &RegularClip::video, ScriptEvent::Type::Video);
}

bool SourceScript::HasAudio() const
{
    return HasStream(*this, has_audio, &RegularClip::audio, ScriptEvent::Type::Audio);
}

uint32_t SourceScript::Duration() const
{
    if (duration != 0xFFFFFFFFu)
        return duration;
    if (clip)
        return static_cast<uint32_t>(clip->duration_ms);
    // Looks at every event, since the list may be unsorted and a long early frame can end last. An
    // empty list gives 0.
    uint32_t end = 0;
    for (const ScriptEvent& e : events)
        end = std::max(end, EventEnd(e));
    return end;
}

std::unique_ptr<EventCursor> SourceScript::MakeCursor() const
{
    if (clip)
        return std::make_unique<RegularCursor>(clip.get());
    return std::make_unique<ListCursor>(&events);
}

} // namespace cliprow_test
