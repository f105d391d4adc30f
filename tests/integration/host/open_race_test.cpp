// A name whose file is swapped for a FIFO while the host opens it: whatever the name leads to at
// the moment of each open, the host reads what it examined (a regular file) or refuses, and
// never waits on the FIFO. A swapper thread exchanges the name with a FIFO's, atomically, as fast
// as it can, while every way of opening media opens the name again and again; an open that
// makes no progress is released (by opening the FIFO's other end) and counted.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/host_objects.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_dir.h"
#include "zentro/error_codes.h"

using namespace IntegrationSupport;

namespace
{

constexpr int kOpens = 150;

struct RaceResult
{
    int opened = 0;   // opens that gave an importer or source
    int released = 0; // opens that waited on the FIFO until released
};

// Opens path kOpens times through open() while path is swapped with a FIFO.
RaceResult Race(const std::string& path, const std::function<bool()>& open_once)
{
    const std::string fifo = path + ".fifo";
    EXPECT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::atomic<bool> stop{false};
    // The FIFO takes the name for a moment (two swaps in a row), again and again: most opens
    // find the file throughout, some meet the FIFO between a check and an open.
    std::thread swapper(
        [&]
        {
            while (!stop)
            {
                renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
                renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    RaceResult result;
    std::atomic<int> done{0};
    std::atomic<int> opened{0};
    std::thread opener(
        [&]
        {
            for (int i = 0; i < kOpens; ++i, ++done)
                opened += open_once() ? 1 : 0;
        });
    int last = -1;
    auto last_progress = std::chrono::steady_clock::now();
    while (done < kOpens)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done != last)
        {
            last = done;
            last_progress = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - last_progress < std::chrono::milliseconds(1500))
            continue;
        // Stuck: a reader blocked in opening the FIFO (under either name) gets a writer.
        for (const std::string& name : {path, fifo})
        {
            const int writer = open(name.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
        }
        ++result.released;
        last_progress = std::chrono::steady_clock::now();
    }
    opener.join();
    stop = true;
    swapper.join();
    result.opened = opened;
    return result;
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    ASSERT_TRUE(in && out);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        std::fwrite(buffer, 1, n, out);
    std::fclose(in);
    std::fclose(out);
}

void WriteProject(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(out);
    std::fprintf(out,
                 "<crix><timeline mode=\"0\"><item source=\"%s\" org_width=\"320\" "
                 "org_height=\"240\" org_samplerate=\"48000\" org_duration=\"1000\"/>"
                 "</timeline></crix>\n",
                 MediaFile(TestMedia::kShortGopMp4.file).c_str());
    std::fclose(out);
}

TEST(OpenRaceTest, FileSwappedForAFifoIsNeverWaitedOn)
{
    TestSupport::TempDir dir;
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    auto open_source = [&](const char* importer)
    {
        return [&host, importer](const std::string& path)
        {
            int32_t first = 0, video = -1, audio = -1;
            Zentro::AVMovieInfo* movie = nullptr;
            SourcePtr source(
                host->OpenSource(path.c_str(), importer, &first, &video, &audio, &movie));
            return source != nullptr;
        };
    };
    const auto clip = [](const std::string& path)
    { CopyFile(MediaFile(TestMedia::kShortGopMp4.file), path); };
    const auto still = [](const std::string& path)
    { CopyFile(MediaFile(TestMedia::kStillPng), path); };
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> make; // the file under the name
        std::function<bool(const std::string&)> open_once;
    } ways[] = {
        {"source by content", clip, open_source("")},
        {"source by FFmpeg", clip, open_source("FFmpegImporter")},
        {"still", still, open_source("ImageImporter")},
        {"nested project", WriteProject, open_source("CliprowImporter")},
        {"importer by file", clip,
         [&](const std::string& path)
         {
             ImporterPtr importer(host->CreateImporterByFile(path.c_str()));
             return importer != nullptr;
         }},
    };
    int n = 0;
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.name);
        const std::string path = dir.File("way" + std::to_string(n++));
        way.make(path);
        const RaceResult result = Race(path, [&] { return way.open_once(path); });
        EXPECT_EQ(result.released, 0) << result.opened << " of " << kOpens << " opened";
        // The swapper leaves the file under its name most of the time.
        EXPECT_GT(result.opened, 0);
    }
}

} // namespace
