// crix frames PROJECT: one line per delivered frame, for golden listings and debugging.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/frame_digest.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/project.h"
#include "tools/crix/timeline_reader.h"

namespace Crix
{

namespace
{

// 100 ns units as milliseconds with four decimals, exactly (no floating point).
std::string HundredNsAsMs(int64_t value)
{
    char text[48];
    const char* sign = value < 0 ? "-" : "";
    // Negating INT64_MIN directly would overflow, so 1 is added before the negation and again
    // afterwards in unsigned arithmetic: -15 becomes -14, 14, then 15, and prints as "-0.0015".
    // The sign is kept apart because -15 / 10000 is 0 and would lose it.
    const uint64_t magnitude =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    std::snprintf(text, sizeof(text), "%s%" PRIu64 ".%04" PRIu64, sign, magnitude / 10000,
                  magnitude % 10000);
    return text;
}

// Prints the repeat count as the frame reports it, so a line may say 0 although RunFrames counts
// that frame as shown once.
void PrintVideo(Zentro::IRawVideoFrame* frame)
{
    uint32_t width = 0;
    uint32_t height = 0;
    frame->GetSize(&width, &height);
    std::printf("video time=%d dur=%u repeat=%ux%u size=%ux%u fmt=%d md5=%s\n", frame->GetTime(),
                frame->GetFrameDuration(), frame->GetRepeatCount(), frame->GetRepeatDuration(),
                width, height, frame->GetPixelFormat(), VideoFrameMd5(frame).c_str());
}

void PrintAudio(Zentro::IRawAudioFrame* frame)
{
    // A rate of 0 would divide by zero, so the duration is then printed as 0. Otherwise 1024
    // samples at 48000 Hz give 21.3333 ms. The "p" after the format code marks planar data.
    const uint32_t rate = frame->GetSampleRate();
    const double duration = rate ? frame->GetSampleCount() * 1000.0 / rate : 0.0;
    std::printf("audio time=%s dur=%.4f samples=%u ch=%u rate=%u fmt=%u%s md5=%s\n",
                HundredNsAsMs(frame->GetTimestamp()).c_str(), duration, frame->GetSampleCount(),
                frame->GetChannels(), rate, frame->GetSampleFormat(),
                frame->IsInterleaved() ? "" : "p", AudioFrameMd5(frame).c_str());
}

} // namespace

int RunFrames(const Arguments& args)
{
    OptionParser parser(
        "crix frames PROJECT [options]",
        "Plays PROJECT and prints one line per delivered frame: kind, time (ms;\n"
        "audio to 100 ns), duration, repeat count x duration, size, format code\n"
        "and the MD5 of the data (plane rows without padding); PROJECT - reads the\n"
        "project from standard input. The listing is\n"
        "the same on every run, for golden tests.");
    parser.Add("from", "TIME", "seek to this timeline time first");
    parser.Add("max", "N", "stop after N frames");
    parser.Add("ext", "", "play through the pass-through source (CreateSourceExt)");
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;
    // A negative value means no limit, and that is the default; --max 0 prints just the summary
    // line.
    const int64_t max = parser.GetInt("max", -1);
    const int64_t from = parser.GetMs("from", 0);

    HostSession session;
    ApplyHostOptions(parser, session);
    ProjectArgument input(parser.Positionals()[0]);
    Project project(session, input.Path());
    TimelineReader reader(project, parser.Has("ext"));
    // Playback from time 0 runs without a seek, so the listing then shows what the source delivers
    // from its start on its own.
    if (from > 0)
        reader.Seek(static_cast<uint32_t>(from));

    uint64_t video = 0;
    uint64_t shown = 0;
    uint64_t audio = 0;
    uint64_t samples = 0;
    Zentro::AVReadResult result{};
    // The limit is tested before reader.Next, so no frame beyond the last wanted one is read.
    for (int64_t n = 0; (max < 0 || n < max) && reader.Next(&result); ++n)
    {
        if (result.kind == Zentro::kStreamVideo && result.frame)
        {
            auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
            PrintVideo(frame);
            ++video;
            // A repeat count of 0 still means the picture is shown once: two frames with the
            // counts 0 and 3 give frames=2 and shown=4.
            shown += std::max<uint32_t>(1, frame->GetRepeatCount());
        }
        else if (result.kind == Zentro::kStreamAudio && result.frame)
        {
            auto* frame = static_cast<Zentro::IRawAudioFrame*>(result.frame);
            PrintAudio(frame);
            ++audio;
            samples += frame->GetSampleCount();
        }
        else
        {
            // Results of another kind, and video or audio results without a frame, end up here.
            // They count towards --max but not in the totals below.
            std::printf("other kind=%u\n", result.kind);
        }
    }
    std::printf("# video frames=%" PRIu64 " shown=%" PRIu64 " audio frames=%" PRIu64
                " samples=%" PRIu64 "\n",
                video, shown, audio, samples);
    return kExitOk;
}

} // namespace Crix
