// SourceScript: what a scripted source delivers and how it behaves (seeking, position, the
// interfaces it answers), and SourceLog: what was asked of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "unit/support/scripted_audio_frame.h"
#include "unit/support/scripted_video_frame.h"

namespace cliprow_test
{

struct ScriptEvent
{
    enum class Type
    {
        Video,
        Audio,
        Failure // ReadFrame fails once here (recording fail_code when non-zero), then goes on
    };
    Type type = Type::Video;
    VideoFrameSpec video;
    AudioFrameSpec audio;
    bool key = true;        // a video frame that a previous-key-frame seek may land on
    int32_t fail_time = 0;  // ms, where a failure event lies for seeking
    uint32_t fail_code = 0; // left in the thread's error object when non-zero
    std::string fail_message;

    // Time in ms: the video time, the audio timestamp / 10000, or fail_time.
    int32_t Time() const;

    static ScriptEvent Video(int32_t time, int32_t feature = 0, uint32_t duration = 40);
    // n samples at ts (100 ns) and the given rate; samples encode positions from first_sample.
    static ScriptEvent Audio(int64_t ts, uint32_t samples, uint32_t rate = 48000,
                             uint32_t channels = 2, uint64_t first_sample = 0);
    static ScriptEvent Failure(int32_t time = 0, uint32_t code = 0, const char* message = "");
};

// A long regular clip generated on the fly: video at a constant rate and audio in frames of a
// constant sample count, merged in time order (video first on a tie), so hours of media cost
// no memory.
struct RegularClip
{
    int32_t duration_ms = 10000;
    bool video = true;
    int32_t video_start = 0; // ms
    uint32_t fps_num = 25;   // frame rate num / den
    uint32_t fps_den = 1;
    VideoFrameSpec video_spec; // time and feature are set per frame
    // Feature of frame i at time t; null: every frame has video_spec.feature.
    std::function<int32_t(uint64_t index, int32_t time)> feature_of;
    int32_t key_interval_ms = 0; // previous-key-frame seeks land on multiples of this
    bool audio = true;
    int64_t audio_start = 0;   // 100 ns
    AudioFrameSpec audio_spec; // samples per frame, rate, channels, format; timestamp per frame

    int32_t VideoTime(uint64_t index) const;
    int64_t AudioTimestamp(uint64_t index) const;
    uint64_t VideoCount() const; // frames whose time lies before duration_ms
    uint64_t AudioCount() const;
};

// Walks a script in delivery order.
class EventCursor
{
public:
    virtual ~EventCursor() = default;
    // The next event; false at the end.
    virtual bool Next(ScriptEvent* event) = 0;
    // The next event becomes the first one whose time is at or after ms.
    virtual void SeekTo(int32_t ms) = 0;
    // The time of the last key video frame at or before ms (the first event's time when none).
    virtual int32_t KeyFrameAtOrBefore(int32_t ms) const = 0;
};

struct SourceScript
{
    enum class SeekRule
    {
        Exact,       // lands on the first frame at or after the asked point
        Offset,      // lands seek_offset_ms away from it (negative: before)
        PreviousKey, // lands on the last key video frame at or before it
        Fails        // Seek returns false and nothing moves
    };
    // Before the first frame after a seek every rule but Fixed gives the time the seek asked
    // for, wherever it landed, as the reference host does.
    enum class PositionRule
    {
        LastVideo, // time of the last delivered video frame (audio when the source has no video)
        LastFrame, // time of the last delivered frame of either kind
        Fixed      // always `position`
    };

    std::vector<ScriptEvent> events;   // delivered in this order, unless clip is set
    std::shared_ptr<RegularClip> clip; // a generated clip instead of the list
    int32_t has_video = -1;            // GetStreams; -1: whether any video event exists
    int32_t has_audio = -1;
    uint32_t duration = 0xFFFFFFFFu; // GetDuration; all ones: end of the last event
    SeekRule seek = SeekRule::Exact;
    int32_t seek_offset_ms = 0;
    PositionRule position_rule = PositionRule::LastVideo;
    uint32_t position = 0;
    bool report_start_marks = true;    // fill AVReadResult::start_marks; false leaves them as given
    bool answers_property_set = false; // QueryInterface("IAVSourceSetProperty")
    bool property_result = true;
    bool answers_source_ext = false; // QueryInterface("avsourceextinterface")
    // For the IAVSourceExt view: (stream id, kind) per selection.
    std::vector<std::pair<int32_t, int32_t>> ext_selections;
    bool record_reads = true; // SourceLog::reads (turn off for very long clips)

    // Builders.
    SourceScript& Add(const ScriptEvent& event);
    SourceScript& AddVideo(int32_t time, int32_t feature = 0, uint32_t duration = 40);
    SourceScript& AddAudio(int64_t ts, uint32_t samples, uint32_t rate = 48000,
                           uint32_t channels = 2);
    SourceScript& AddFailure(int32_t time = 0, uint32_t code = 0, const char* message = "");
    // count video frames from start, every interval ms.
    SourceScript& AddVideoRun(int32_t start, uint32_t count, uint32_t interval = 40,
                              int32_t feature = 0);
    // count audio frames of n samples from ts, timestamps exactly continuous; their samples
    // carry continuous positions starting at first_sample.
    SourceScript& AddAudioRun(int64_t ts, uint32_t count, uint32_t samples, uint32_t rate = 48000,
                              uint32_t channels = 2, uint64_t first_sample = 0);
    // Orders the list by time (stable; video before audio on equal times).
    SourceScript& SortByTime();

    bool HasVideo() const;
    bool HasAudio() const;
    uint32_t Duration() const;
    std::unique_ptr<EventCursor> MakeCursor() const;
};

// Everything a scripted source was asked; shared so it outlives the source.
struct SourceLog
{
    std::string description;            // the description it was opened with (host-made sources)
    std::vector<uint32_t> seeks;        // positions asked
    std::vector<int32_t> seek_landings; // where each seek landed (ms)
    std::vector<int32_t> reads;         // wanted kind of every ReadFrame
    std::vector<std::pair<int32_t, int32_t>> properties; // SetProperty(id, value)
    std::vector<std::string> queried;                    // QueryInterface names
    uint32_t video_delivered = 0;
    uint32_t audio_delivered = 0;
    uint32_t failures_delivered = 0;
    size_t most_waiting = 0; // the most frames ever kept waiting for a read of their kind
    uint32_t get_streams_calls = 0;
    uint32_t releases = 0;
    bool destroyed = false;
};

} // namespace cliprow_test
