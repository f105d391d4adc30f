// Reads a scripted one-hour clip (25 fps video, 48 kHz stereo audio in 1024-sample frames)
// through CTrimedAVSource and prints the reader's throughput and the peak resident memory at
// 10 and at 60 minutes of clip time, which stay flat when the reader keeps nothing per frame.
#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

#include "trim/trimmed_av_source.h"
#include "unit/support/scripted_host.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int32_t kClipMs = 60 * 60 * 1000;

cliprow_test::SourceScript HourClip()
{
    auto clip = std::make_shared<cliprow_test::RegularClip>();
    clip->duration_ms = kClipMs;
    clip->audio_spec.samples = 1024;
    cliprow_test::SourceScript script;
    script.clip = clip;
    script.record_reads = false;
    return script;
}

long PeakRssKiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The scripted source read on its own, to take its share out of the reader's figure.
double SourceSeconds(uint64_t* frames)
{
    cliprow_test::ScriptedSource source(HourClip());
    const auto start = Clock::now();
    Zentro::AVReadResult result;
    for (;;)
    {
        Zentro::InitReadResult(&result);
        if (!source.ReadFrame(&result, 0, -1))
            break;
        ++*frames;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    uint64_t source_frames = 0;
    const double source_seconds = SourceSeconds(&source_frames);

    cliprow_test::ScriptedSource source(HourClip());
    auto* reader = new Zentro::CTrimedAVSource(&source, nullptr, 0, -1, 0, true, true, false, 2,
                                               "hour.mp4", 0, -1, 0, false);
    long rss_10min = 0;
    uint64_t frames = 0;
    const auto start = Clock::now();
    for (;;)
    {
        Zentro::IRawVideoFrame* video = nullptr;
        Zentro::IRawAudioFrame* audio = nullptr;
        int32_t video_time = 0;
        int64_t audio_time = 0;
        if (!reader->ReadFrame(&video, &audio, &video_time, &audio_time, 0))
            break;
        ++frames;
        if (rss_10min == 0 && video && video->GetTime() >= 10 * 60 * 1000)
            rss_10min = PeakRssKiB();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long rss_60min = PeakRssKiB();
    reader->Destroy();

    const double reader_only = seconds > source_seconds ? seconds - source_seconds : seconds;
    std::printf("trim: %llu frames of a 60 min clip in %.3f s (%.0f frames/s with the source)\n",
                static_cast<unsigned long long>(frames), seconds, frames / seconds);
    std::printf("trim: scripted source alone %.3f s; reader alone %.0f frames/s\n", source_seconds,
                frames / reader_only);
    std::printf("trim: peak RSS %ld KiB at 10 min, %ld KiB at 60 min (%+ld KiB)\n", rss_10min,
                rss_60min, rss_60min - rss_10min);
    return frames >= source_frames ? 0 : 1;
}
