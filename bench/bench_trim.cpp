// Reads a scripted one-hour clip (25 fps video, 48 kHz stereo audio in 1024-sample frames)
// through CTrimedAVSource, in interleaved pairs with the scripted source read on its own: the
// median ratio of the two times is what the reader adds on top of its source (no subtraction
// of separately timed runs). Also prints the peak resident memory at 10 and at 60 minutes of
// clip time, which stays flat when the reader keeps nothing per frame.
//
//   bench_trim [pairs]   (default 5)
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/resource.h>

#include "bench/bench_support.h"
#include "trim/trimmed_av_source.h"
#include "unit/support/scripted_host.h"

namespace
{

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

// The scripted source read on its own.
long SourceFrames()
{
    cliprow_test::ScriptedSource source(HourClip());
    Zentro::AVReadResult result;
    long frames = 0;
    for (;;)
    {
        Zentro::InitReadResult(&result);
        if (!source.ReadFrame(&result, 0, -1))
            break;
        ++frames;
    }
    return frames;
}

// The reader over the scripted source; *rss_10min: the peak resident memory at 10 minutes.
long ReaderFrames(long* rss_10min)
{
    cliprow_test::ScriptedSource source(HourClip());
    auto* reader = new Zentro::CTrimedAVSource(&source, nullptr, 0, -1, 0, true, true, false, 2,
                                               "hour.mp4", 0, -1, 0, false);
    long frames = 0;
    for (;;)
    {
        Zentro::IRawVideoFrame* video = nullptr;
        Zentro::IRawAudioFrame* audio = nullptr;
        int32_t video_time = 0;
        int64_t audio_time = 0;
        if (!reader->ReadFrame(&video, &audio, &video_time, &audio_time, 0))
            break;
        ++frames;
        if (*rss_10min == 0 && video && video->GetTime() >= 10 * 60 * 1000)
            *rss_10min = PeakRssKiB();
    }
    reader->Destroy();
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::CommandLine command(
        argc, argv,
        "[PAIRS]\n  the trimmed reader on a scripted one-hour clip beside the clip alone "
        "(default 5 pairs)\n",
        {}, {}, 1);
    const int pairs = command.PositionalCount(0, 5, 1);
    long rss_10min = 0;
    const BenchSupport::Pairs runs = BenchSupport::RunPairs(
        pairs, [] { return BenchSupport::InProcess(SourceFrames); },
        [&] { return BenchSupport::InProcess([&] { return ReaderFrames(&rss_10min); }); });
    const long rss_60min = PeakRssKiB();

    BenchSupport::PrintHeader("60 min scripted clip: A scripted source alone, B CTrimedAVSource "
                              "reading it",
                              pairs);
    BenchSupport::PrintPairs(runs, "source", "reader + source");
    std::vector<double> source_rate, reader_rate;
    for (size_t i = 0; i < runs.a.size(); ++i)
    {
        source_rate.push_back(runs.a[i].count / runs.a[i].wall_s / 1e6);
        reader_rate.push_back(runs.b[i].count / runs.b[i].wall_s / 1e6);
    }
    std::printf("  A delivers %ld frames, B %ld reads (a read may hand over video and audio)\n",
                runs.a.front().count, runs.b.front().count);
    BenchSupport::PrintSpread("A: frames/s", source_rate, " M");
    BenchSupport::PrintSpread("B: reads/s (reader with its source)", reader_rate, " M");
    std::printf("  peak RSS %ld KiB at 10 min of the first reader run, %ld KiB after all runs "
                "(%+ld KiB)\n",
                rss_10min, rss_60min, rss_60min - rss_10min);
    return runs.b.front().count >= runs.a.front().count ? 0 : 1;
}
