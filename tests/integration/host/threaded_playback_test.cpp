// One project with an effect, a watermark, subtitles, replacement audio and a nested project,
// played from eight threads at once: through one shared host and through a host per thread.
// Every thread sees what a single playback sees, also with the clips decoding with threads and
// ahead of the plug-in. (The suite's ThreadSanitizer stage runs this.)
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/frame_log.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"

using namespace IntegrationSupport;

namespace
{

constexpr int kThreads = 8;

std::string Timeline(const std::string& items)
{
    return "<crix>\n<timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" "
           "pix_fmt=\"0\">\n" +
           items + "</timeline>\n</crix>\n";
}

struct Listing
{
    bool opened = false;
    size_t video = 0;
    size_t audio_samples = 0;
    uint64_t pictures = 0; // a combination of every picture's hash, in order
    bool operator==(const Listing& o) const
    {
        return opened == o.opened && video == o.video && audio_samples == o.audio_samples &&
               pictures == o.pictures;
    }
};

// threaded: the clips decode with threads, ahead of the plug-in on threads of their own.
Listing Play(Zentro::IAVHost* host, const std::string& project, bool threaded)
{
    Listing listing;
    SourcePtr source(host->OpenSource(project.c_str(), "", nullptr, nullptr, nullptr, nullptr));
    listing.opened = source != nullptr;
    if (!source)
        return listing;
    if (threaded)
    {
        // The hosts give FFmpeg one decoding thread: the host's threads (decoding ahead) are
        // what is checked; FFmpeg's frame threads hand pictures over through atomics that the
        // sanitizer does not see in the uninstrumented libraries.
        auto* properties = static_cast<Zentro::IAVSourcePropertySet*>(
            source->QueryInterface("IAVSourceSetProperty"));
        if (!properties || !properties->SetProperty(1, 1))
        {
            listing.opened = false;
            return listing;
        }
    }
    for (const FrameRecord& r : ReadAll(source.get(), 0))
    {
        if (r.kind == Zentro::kStreamVideo)
        {
            ++listing.video;
            listing.pictures = listing.pictures * 1099511628211ull + r.picture_hash;
        }
        else if (r.kind == Zentro::kStreamAudio)
        {
            listing.audio_samples += r.samples;
        }
    }
    return listing;
}

class ThreadedPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string clip = MediaFile(TestMedia::kShortGopMp4.file);
        nested_ = std::make_unique<CScratchFile>(
            ".crix",
            Timeline("<item source=\"" + clip + "\" trim_start=\"0\" trim_end=\"500\"/>\n"));
        project_ = std::make_unique<CScratchFile>(
            ".crix",
            Timeline("<item source=\"" + clip + "\" trim_start=\"0\" trim_end=\"1000\" " +
                     "extern_subtitle_path=\"" + MediaFile("subtitles.srt") + "\" " +
                     "replace_audio_source=\"" + MediaFile("audio_only.m4a") + "\">\n" +
                     "<video_effects><effect name=\"lavfi\"><param name=\"graph\" "
                     "value=\"hflip\"/></effect></video_effects>\n"
                     "<watermarks><watermark source=\"" +
                     MediaFile("still.png") +
                     "\" x=\"8\" y=\"8\"/><watermark source=\"?size=20\" text=\"cliprow\"/>"
                     "</watermarks>\n</item>\n"
                     "<item source=\"" +
                     nested_->Path() + "\"/>\n"));
    }

    static HostPtr MakeReadyHost()
    {
        HostPtr host = MakeHost();
        if (host)
        {
            SetReferenceHostSetting(host.get(), "mkvFontConfigPath", "/etc/fonts/fonts.conf");
            SetReferenceHostSetting(host.get(), "decodeThreads", "1");
        }
        return host;
    }

    std::unique_ptr<CScratchFile> nested_;
    std::unique_ptr<CScratchFile> project_;
};

TEST_F(ThreadedPlayback, EveryThreadSeesTheSinglePlayback)
{
    Listing reference;
    {
        HostPtr host = MakeReadyHost();
        ASSERT_TRUE(host);
        reference = Play(host.get(), project_->Path(), false);
    }
    ASSERT_TRUE(reference.opened) << ErrorMessage();
    // One second of the decorated clip and half a second of the nested project.
    EXPECT_EQ(reference.video, 38u);

    for (const bool threaded : {false, true})
        for (const bool shared : {true, false})
        {
            SCOPED_TRACE(std::string(shared ? "one shared host" : "a host per thread") +
                         (threaded ? ", threaded decoding" : ""));
            HostPtr shared_host = shared ? MakeReadyHost() : nullptr;
            std::vector<Listing> results(kThreads);
            std::vector<std::thread> threads;
            std::atomic<int> ready{0};
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back(
                    [&, t]
                    {
                        HostPtr own = shared ? nullptr : MakeReadyHost();
                        Zentro::IAVHost* host = shared ? shared_host.get() : own.get();
                        // Start together, so that first uses (the plug-in's loading) overlap.
                        ++ready;
                        while (ready < kThreads)
                            std::this_thread::yield();
                        results[size_t(t)] = Play(host, project_->Path(), threaded);
                    });
            for (std::thread& thread : threads)
                thread.join();
            for (int t = 0; t < kThreads; ++t)
                EXPECT_TRUE(results[size_t(t)] == reference) << "thread " << t;
        }
}

} // namespace
