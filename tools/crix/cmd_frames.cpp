// crix frames PROJECT: one line per delivered frame, for golden listings and debugging.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/ext_streams.h"
#include "tools/crix/frame_digest.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/project.h"
#include "tools/crix/render_range.h"
#include "tools/crix/timeline_import.h"
#include "tools/crix/timeline_reader.h"

namespace Crix
{

namespace
{

// 100 ns units as milliseconds with four decimals, exactly (no floating point).
std::string HundredNsAsMs(int64_t value)
{
    // There are 10000 units in a millisecond, so -12345 becomes "-1.2345" and 5 becomes "0.0005".
    // The sign is printed separately because a value between -1 ms and 0 has a whole part of 0,
    // which could not carry it.
    char text[48];
    const char* sign = value < 0 ? "-" : "";
    // Negating the smallest int64_t would overflow. Adding 1 before the negation and again after
    // the cast to unsigned gives the right magnitude for every value.
    const uint64_t magnitude =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    std::snprintf(text, sizeof(text), "%s%" PRIu64 ".%04" PRIu64, sign, magnitude / 10000,
                  magnitude % 10000);
    return text;
}

// What of a delivered frame a listing shows: all of it, or its part in the range.
struct Shown
{
    // When false the caller skips the frame: it is neither printed nor counted.
    bool any = true;
    bool whole = true;
    uint32_t first = 0; // video: the first slot shown, as an offset; audio: the first sample
    uint32_t count = 0; // video: slots; audio: samples
};

// The time comes from the caller because a cut at the range's start moves it to the first slot
// shown. The digest covers the full picture even for a cut frame, since its slots all repeat that
// picture, and dur remains the frame's own duration.
void PrintVideo(Zentro::IRawVideoFrame* frame, const Shown& shown, int32_t time)
{
    uint32_t width = 0;
    uint32_t height = 0;
    frame->GetSize(&width, &height);
    std::printf("video time=%d dur=%u repeat=%ux%u size=%ux%u fmt=%d md5=%s\n", time,
                frame->GetFrameDuration(), shown.count, frame->GetRepeatDuration(), width, height,
                frame->GetPixelFormat(), VideoFrameMd5(frame).c_str());
}

// Unlike video, a cut changes the data itself: the duration and the digest cover just the samples
// shown. 1024 samples at 48000 Hz print as dur=21.3333, and a rate of 0 prints 0 instead of
// dividing by it. The "p" after the format code marks planar samples.
void PrintAudio(Zentro::IRawAudioFrame* frame, const Shown& shown, int64_t timestamp)
{
    const uint32_t rate = frame->GetSampleRate();
    const double duration = rate ? shown.count * 1000.0 / rate : 0.0;
    const std::string md5 =
        shown.whole ? AudioFrameMd5(frame) : AudioFrameMd5(frame, shown.first, shown.count);
    std::printf("audio time=%s dur=%.4f samples=%u ch=%u rate=%u fmt=%u%s md5=%s\n",
                HundredNsAsMs(timestamp).c_str(), duration, shown.count, frame->GetChannels(), rate,
                frame->GetSampleFormat(), frame->IsInterleaved() ? "" : "p", md5.c_str());
}

// Cuts delivered frames to a range as crix render does: the slots starting in it, the samples
// of it. Without a range every frame is shown whole.
class ListingRange
{
public:
    ListingRange(bool active, const RenderRange& range, const MovieFormat& movie)
        : active_(active), range_(range), movie_(movie)
    {
        // A kind the movie does not have counts as finished from the start; otherwise Done would
        // wait for frames that never come and the listing would run on to the end of the project.
        video_done_ = !active || !movie.has_video;
        audio_done_ = !active || !movie.has_audio;
    }

    // Both kinds have passed the range's end (never without a range).
    bool Done() const { return active_ && video_done_ && audio_done_; }

    // Returns the part of the frame inside the range and sets *time to where that part starts. A
    // repeat count of 0 is taken as one slot. A frame without a time can not be placed in the
    // range and is shown whole.
    Shown Video(Zentro::IRawVideoFrame* frame, int32_t* time)
    {
        Shown shown;
        shown.count = std::max<uint32_t>(1, frame->GetRepeatCount());
        *time = frame->GetTime();
        if (!active_ || *time == Zentro::kNoFrameTime)
            return shown;
        if (movie_.rate_num == 0 || movie_.rate_den == 0)
        {
            // No frame grid: the frames whose time lies in the range.
            video_done_ = *time >= range_.to_ms;
            shown.any = *time >= range_.from_ms && *time < range_.to_ms;
            return shown;
        }
        // Frame times are whole milliseconds, so the nearest slot is taken: at 30000/1001 frames a
        // second, 33 ms is 0.989 slots and means slot 1. Rounding down would put it in slot 0.
        const int64_t slot =
            std::llround(*time * static_cast<double>(movie_.rate_num) / (1000.0 * movie_.rate_den));
        // Slot intervals are half open. At 25 fps a frame at 80 ms with repeat 3 covers slots 2 to
        // 4, that is [2, 5). If the range is [3, 4), first is 3 and end is 4, which gives an
        // offset of 1, a count of 1 and a time of 120 ms.
        const int64_t first = std::max(slot, range_.FirstSlot(movie_.rate_num, movie_.rate_den));
        const int64_t end_slot = range_.EndSlot(movie_.rate_num, movie_.rate_den);
        const int64_t end = std::min<int64_t>(slot + shown.count, end_slot);
        // Set as soon as a frame reaches the range's end, even if that frame is itself shown, and
        // kept from then on. Listing goes on until audio is finished too; video frames past the
        // end are then dropped by the test of any.
        video_done_ = video_done_ || end >= end_slot;
        shown.any = first < end;
        shown.whole = first == slot && end == slot + shown.count;
        shown.first = static_cast<uint32_t>(std::max<int64_t>(0, first - slot));
        // For a frame wholly outside the range end lies before first, and the negative difference
        // must not reach the unsigned cast.
        shown.count = static_cast<uint32_t>(std::max<int64_t>(0, end - first));
        if (first != slot)
            *time = static_cast<int32_t>(SlotStartMs(first, movie_.rate_num, movie_.rate_den));
        return shown;
    }

    // The audio counterpart of Video, counted in samples at the frame's own rate, so the range's
    // bounds are worked out anew for each frame. A frame with no timestamp or a rate of 0 is shown
    // whole.
    Shown Audio(Zentro::IRawAudioFrame* frame, int64_t* timestamp)
    {
        Shown shown;
        shown.count = frame->GetSampleCount();
        *timestamp = frame->GetTimestamp();
        const uint32_t rate = frame->GetSampleRate();
        if (!active_ || *timestamp == Zentro::kNoTimestamp || rate == 0)
            return shown;
        // Timestamps are in 100 ns units and seldom fall exactly on a sample: at 48000 Hz, 213333
        // gives 1023.998, which has to become sample 1024.
        const int64_t position = std::llround(static_cast<double>(*timestamp) * rate / 1e7);
        const int64_t first = std::max(position, range_.FirstSample(rate));
        const int64_t end = std::min<int64_t>(position + shown.count, range_.EndSample(rate));
        audio_done_ = audio_done_ || end >= range_.EndSample(rate);
        // With 1024 samples from position 0 at 48000 Hz and a range starting at 10 ms, first is
        // 480: the listing shows 544 samples from offset 480, and the timestamp becomes 100000,
        // printed as 10.0000.
        shown.any = first < end;
        shown.whole = first == position && end == position + shown.count;
        shown.first = static_cast<uint32_t>(std::max<int64_t>(0, first - position));
        shown.count = static_cast<uint32_t>(std::max<int64_t>(0, end - first));
        if (first != position)
            *timestamp = first * 10000000 / rate;
        return shown;
    }

private:
    bool active_;
    RenderRange range_;
    MovieFormat movie_;
    bool video_done_ = true;
    bool audio_done_ = true;
};

} // namespace

int RunFrames(const Arguments& args)
{
    OptionParser parser(
        "crix frames PROJECT [options]",
        "Plays PROJECT and prints one line per delivered frame: kind, time (ms;\n"
        "audio to 100 ns), duration, repeat count x duration, size, format code\n"
        "and the MD5 of the data (plane rows without padding); PROJECT - reads the\n"
        "project from standard input; an .otio, .edl or FCP7 .xml timeline is imported\n"
        "first (crix import). The listing is the same on every run, for golden\n"
        "tests. With --from or --to it lists the range [from, to) as crix render writes\n"
        "it: the frame-grid slots that start in it (a frame covering slots outside shows\n"
        "the count of those inside, from the first of them) and exactly its samples (a\n"
        "frame reaching outside shows its samples inside, with their time and MD5).");
    parser.Add("from", "TIME", "list from this timeline time (seeks the source first)");
    parser.Add("to", "TIME", "list up to this timeline time (default: the end)");
    parser.Add("max", "N", "stop after N frames");
    parser.Add("ext", "", "play through the pass-through source (CreateSourceExt)");
    AddTimelineImportOptions(parser);
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;
    // Negative means no limit; 0 lists no frames and prints only the totals line.
    const int64_t max = parser.GetInt("max", -1);
    const int64_t from = parser.GetMs("from", 0);
    const int64_t to = parser.Has("to") ? parser.GetMs("to", 0) : -1;
    // Without --from the start is 0, so --to 0 is refused as well: the range may not be empty.
    if (parser.Has("to") && to <= from)
        throw UsageError("--to: must be after --from");

    HostSession session;
    ApplyHostOptions(parser, session);
    ProjectInput input(parser, parser.Positionals()[0]);
    Project project(session, input.Path());
    const MovieFormat movie = project.Format();
    // Either option alone turns the cutting on. A missing --from starts at 0, and a missing --to
    // ends at the movie's duration.
    ListingRange range(parser.Has("from") || parser.Has("to"),
                       RenderRange{from, to >= 0 ? to : movie.DurationMs()}, movie);
    if (parser.Has("ext"))
        CheckPassThroughStreams(session, ItemExaminer(session, project).Inspect(),
                                project.Timeline()->GetMode());
    TimelineReader reader(project, parser.Has("ext"));
    if (from > 0)
        reader.Seek(static_cast<uint32_t>(from));

    uint64_t video = 0;
    uint64_t shown = 0;
    uint64_t audio = 0;
    uint64_t samples = 0;
    Zentro::AVReadResult result{};
    // Done is tested before Next, so no further frame is read once both kinds have passed the
    // range's end. The counter is raised at the foot of the body, which the continue statements
    // skip: frames outside the range do not use up --max.
    for (int64_t n = 0; (max < 0 || n < max) && !range.Done() && reader.Next(&result);)
    {
        if (result.kind == Zentro::kStreamVideo && result.frame)
        {
            auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
            int32_t time = 0;
            const Shown part = range.Video(frame, &time);
            if (!part.any)
                continue;
            PrintVideo(frame, part, time);
            ++video;
            shown += part.count;
        }
        else if (result.kind == Zentro::kStreamAudio && result.frame)
        {
            auto* frame = static_cast<Zentro::IRawAudioFrame*>(result.frame);
            int64_t timestamp = 0;
            const Shown part = range.Audio(frame, &timestamp);
            if (!part.any)
                continue;
            PrintAudio(frame, part, timestamp);
            ++audio;
            samples += part.count;
        }
        else
        {
            // Reached by other stream kinds and by a result without a frame. Such a line ignores
            // the range and counts towards --max, but enters none of the totals.
            std::printf("other kind=%u\n", result.kind);
        }
        ++n;
    }
    // The totals cover what was printed, not all that was read: shown adds up the video slots
    // inside the range, so it exceeds the frame count when frames repeat.
    std::printf("# video frames=%" PRIu64 " shown=%" PRIu64 " audio frames=%" PRIu64
                " samples=%" PRIu64 "\n",
                video, shown, audio, samples);
    return kExitOk;
}

} // namespace Crix
