// Project file speed: saving and loading timelines of 1 000, 10 000 and 100 000 items whose
// source properties are in the file (so nothing is probed). Prints items per second for each
// size; equal rates across the sizes show that both directions grow linearly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "tests/support/temp_dir.h"
#include "timeline/cliprow_timeline.h"
#include "zentro/kglobal.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Appends to whatever the timeline already holds, so the item count checked in main is right only
// if the timeline passed in starts out empty.
void Fill(Zentro::CCliprowTimeLine* timeline, int count)
{
    timeline->fps = 25.0;
    for (int i = 0; i < count; ++i)
    {
        auto item = std::make_unique<Zentro::TimeLineItem>();
        item->source = "media/clip" + std::to_string(i) + ".mp4?astreamid=1";
        // Start points cycle through 0 to 999 and so stay below the fixed trim_end of 5000: item
        // 1234 starts at 234 and spans 4766.
        item->trim_start = static_cast<uint32_t>(i % 1000);
        item->trim_end = 5000;
        item->crop_left = 8;
        item->info.org_width = 1920;
        item->info.org_height = 1080;
        item->info.org_duration = 60000;
        item->info.org_samplerate = 48000;
        item->info.org_channels = 2;
        item->info.org_framerate = Zentro::PackFrameRate(1001, 30000);
        Zentro::ItemEffect effect;
        effect.name = "blur";
        effect.params = {{"radius", "3"}};
        item->effects.push_back(effect);
        timeline->items.push_back(std::move(item));
    }
}

// The clock is steady, so a change of the system time during a run cannot distort the result.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Success is read from the library's error object, not from a return value: code 0 means no error,
// any other code is printed with its message.
bool Check(const char* what)
{
    Zentro::IKeltoException* error = GetKeltoException();
    if (error->GetCode() == 0)
        return true;
    std::fprintf(stderr, "%s failed: %u %s\n", what, error->GetCode(), error->GetMessage());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::CommandLine command(
        argc, argv,
        "\n  saving and loading projects of 1 000, 10 000 and 100 000 items: items per second\n",
        {}, {}, 0);
    const TestSupport::TempDir dir;
    const std::string path = dir.File("bench.crix");
    std::printf("%10s %14s %14s %12s\n", "items", "save items/s", "load items/s", "file bytes");
    int status = 0;
    for (int count : {1000, 10000, 100000})
    {
        Zentro::CCliprowTimeLine original(nullptr);
        Fill(&original, count);

        const Clock::time_point save_start = Clock::now();
        original.Save(path.c_str());
        // The time is taken before Check runs, so error handling and printing stay out of the
        // figure.
        const double save_seconds = Seconds(save_start);
        if (!Check("save"))
        {
            status = 1;
            break;
        }

        // A second, empty timeline, so that the items counted below can only have come from the
        // file.
        Zentro::CCliprowTimeLine loaded(nullptr);
        const Clock::time_point load_start = Clock::now();
        loaded.Load(path.c_str());
        const double load_seconds = Seconds(load_start);
        // The count also catches a load that reports no error but yields fewer or more items than
        // were saved.
        if (!Check("load") || loaded.items.size() != static_cast<size_t>(count))
        {
            status = 1;
            break;
        }

        // The size is read outside both timed spans; it stays 0 if the file cannot be opened.
        FILE* file = std::fopen(path.c_str(), "rb");
        long bytes = 0;
        if (file)
        {
            std::fseek(file, 0, SEEK_END);
            bytes = std::ftell(file);
            std::fclose(file);
        }
        // Items divided by seconds: 10000 items saved in 0.05 s print as 200000.
        std::printf("%10d %14.0f %14.0f %12ld\n", count, count / save_seconds, count / load_seconds,
                    bytes);
    }
    return status;
}
