// A .crix project opened as a clip is played by the plug-in loaded from beside the host.
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/frame_log.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"
#include "zentro/error_codes.h"
#include "zentro/importer.h"

using namespace IntegrationSupport;

namespace
{

std::string OneClipProject()
{
    return "<?xml version=\"1.0\"?>\n<crix>\n  <timeline mode=\"0\" width=\"320\" height=\"240\" "
           "fps=\"25\" pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">\n"
           "    <item source=\"" +
           MediaFile(TestMedia::kShortGopMp4.file) +
           "\" trim_start=\"0\" trim_end=\"1000\"/>\n  </timeline>\n</crix>\n";
}

TEST(NestedProjectTest, ProjectPlaysThroughThePlugin)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    CScratchFile project(".crix", OneClipProject());
    ImporterPtr importer(host->CreateImporterByFile(project.Path().c_str()));
    ASSERT_TRUE(importer) << ErrorMessage();
    EXPECT_STREQ(importer->GetImporterInfo()->name, "CliprowImporter");

    const struct
    {
        const char* query;
        bool video;
        bool audio;
    } cases[] = {{"", true, true}, {"?astreamid=-1", true, false}, {"?vstreamid=-1", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        const std::string description = project.Path() + c.query;
        int32_t first = 0, video = -7, audio = -7;
        Zentro::AVMovieInfo* movie = nullptr;
        SourcePtr source(host->OpenSource(description.c_str(), "", &first, &video, &audio, &movie));
        ASSERT_TRUE(source) << ErrorMessage();
        ASSERT_TRUE(movie);
        EXPECT_STREQ(movie->format_name, "crix");
        EXPECT_EQ(first, static_cast<int32_t>(movie->stream_count));
        EXPECT_EQ(video >= 0, c.video);
        EXPECT_EQ(audio >= 0, c.audio);
        uint32_t has_video = 9, has_audio = 9;
        source->GetStreams(&has_video, &has_audio);
        EXPECT_EQ(has_video, c.video ? 1u : 0u);
        EXPECT_EQ(has_audio, c.audio ? 1u : 0u);

        size_t video_frames = 0, audio_frames = 0;
        int32_t next_number = 0;
        for (const FrameRecord& r : ReadAll(source.get(), 0))
        {
            if (r.kind == Zentro::kStreamVideo)
            {
                ++video_frames;
                EXPECT_EQ(r.number, next_number++);
            }
            audio_frames += r.kind == Zentro::kStreamAudio;
        }
        EXPECT_EQ(video_frames, c.video ? 25u : 0u);
        EXPECT_EQ(audio_frames > 0, c.audio);
    }
}

} // namespace

namespace
{

// A project of one second of clip followed by the given items (each an element's attributes).
std::string ProjectWith(const std::vector<std::string>& items)
{
    std::string xml = "<crix>\n  <timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" "
                      "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">\n"
                      "    <item source=\"" +
                      MediaFile(TestMedia::kShortGopMp4.file) +
                      "\" trim_start=\"0\" trim_end=\"1000\"/>\n";
    for (const std::string& item : items)
        xml += "    <item " + item + "/>\n";
    return xml + "  </timeline>\n</crix>\n";
}

// The item attributes that give a nested project's facts without probing it: the reader then
// opens it only when it plays.
constexpr const char* kKnownFacts =
    " org_width=\"320\" org_height=\"240\" org_samplerate=\"48000\" "
    "org_channels=\"2\" org_duration=\"1000\"";

size_t VideoFrames(const std::vector<FrameRecord>& records)
{
    size_t count = 0;
    for (const FrameRecord& r : records)
        count += r.kind == Zentro::kStreamVideo;
    return count;
}

class ProjectDir
{
public:
    ProjectDir()
    {
        std::string pattern = "/tmp/cliprow-nest-XXXXXX";
        path_ = mkdtemp(&pattern[0]) ? pattern : "";
        EXPECT_FALSE(path_.empty());
        mkdir((path_ + "/sub").c_str(), 0700);
    }
    ~ProjectDir()
    {
        for (const std::string& file : files_)
            unlink(file.c_str());
        rmdir((path_ + "/sub").c_str());
        rmdir(path_.c_str());
    }
    // Writes name (in the directory) and returns its path.
    std::string Write(const std::string& name, const std::string& xml)
    {
        const std::string path = path_ + "/" + name;
        std::ofstream(path) << xml;
        files_.push_back(path);
        return path;
    }
    // Another spelling of the same file.
    std::string Detour(const std::string& name) const { return path_ + "/sub/../" + name; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Projects that contain themselves, directly or through others, open and play to their end:
// the nested copy that would start the loop again is missing, whatever spelling names it and
// whether it is met while loading or only once it plays. Met while playing, after the project
// gave its length, it keeps that share as black (one black picture on its slots).
TEST(NestedProjectTest, ProjectThatContainsItselfPlaysWithoutTheLoop)
{
    const struct
    {
        const char* name;
        bool known_facts; // the self-reference is opened only when it plays
        uint32_t duration;
        size_t black_pictures;
    } cases[] = {
        {"probed while loading", false, 2000, 0},
        {"met while playing", true, 3000, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HostPtr host = MakeHost();
        ASSERT_TRUE(host);
        ProjectDir dir;
        const std::string facts = c.known_facts ? kKnownFacts : "";
        const std::string a =
            dir.Write("a.crix", ProjectWith({"source=\"" + dir.Detour("a.crix") + "\"" + facts,
                                             "source=\"" + dir.Detour("b.crix") + "\"" + facts}));
        dir.Write("b.crix", ProjectWith({"source=\"" + dir.Detour("a.crix") + "\"" + facts}));
        int32_t first = 0, video = -1, audio = -1;
        Zentro::AVMovieInfo* movie = nullptr;
        SourcePtr source(host->OpenSource(a.c_str(), "", &first, &video, &audio, &movie));
        ASSERT_TRUE(source) << ErrorMessage();
        EXPECT_EQ(source->GetDuration(), c.duration);
        // a: its clip, a (missing), b; b: its clip, a (missing, or black past b's second).
        const std::vector<FrameRecord> frames = ReadAll(source.get(), 0);
        size_t black = 0;
        for (const FrameRecord& r : frames)
            black += r.kind == Zentro::kStreamVideo && r.number < 0 && r.fingerprint == 16 * 240;
        EXPECT_EQ(VideoFrames(frames), 50u + c.black_pictures);
        EXPECT_EQ(black, c.black_pictures);
    }
}

TEST(NestedProjectTest, NestingDeeperThanTheLimitIsMissing)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ProjectDir dir;
    // level0 holds level1 ... level11 holds only its clip: each level adds one second.
    const int levels = 12;
    for (int level = levels - 1; level >= 0; --level)
    {
        std::vector<std::string> items;
        if (level + 1 < levels)
            items.push_back("source=\"" +
                            dir.Detour("level" + std::to_string(level + 1) + ".crix") + "\"");
        dir.Write("level" + std::to_string(level) + ".crix", ProjectWith(items));
    }
    const std::string top = dir.Detour("level0.crix");
    SourcePtr source(host->OpenSource(top.c_str(), "", nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(source) << ErrorMessage();
    // Eight levels play one second each; the ninth is missing.
    EXPECT_EQ(VideoFrames(ReadAll(source.get(), 0)), 25u * 8);
}

// A tree of projects each naming seven others of the next level (all different files, so no
// probe is shared): the number of nested projects one outermost open may load is bounded, so
// the work stays linear in the file's items.
TEST(NestedProjectTest, FanOutOfNestedProjectsIsBounded)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ProjectDir dir;
    // 1 + 7 + 49 + 343 projects to load without the bound.
    const int levels = 4;
    const int fan_out = 7;
    auto name = [](int level, int index)
    { return "n" + std::to_string(level) + "_" + std::to_string(index) + ".crix"; };
    int count = 1;
    for (int level = 1; level < levels; ++level)
        count *= fan_out;
    for (int level = levels - 1; level >= 0; --level, count /= fan_out)
    {
        for (int index = 0; index < count; ++index)
        {
            std::string items;
            for (int child = 0; level + 1 < levels && child < fan_out; ++child)
                items += "<item source=\"" + dir.Detour(name(level + 1, index * fan_out + child)) +
                         "\"/>";
            dir.Write(name(level, index), "<crix><timeline>" + items + "</timeline></crix>");
        }
    }
    ClearError();
    ImporterPtr importer(host->CreateImporterByFile(dir.Detour(name(0, 0)).c_str()));
    ASSERT_TRUE(importer) << ErrorMessage();
    EXPECT_NE(ErrorMessage().find("too many nested projects"), std::string::npos) << ErrorMessage();
}

// An embedder opens the outermost project with the plug-in itself, outside the host: the plug-in
// still finds its own project among the items it loads.
TEST(NestedProjectTest, PluginOpenedDirectlyFindsItsOwnProject)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    void* library = dlopen(CLIPROW_LIB_DIR "/" ZENTRO_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto factory = reinterpret_cast<CreateImporterFn>(dlsym(library, ZENTRO_PLUGIN_FACTORY));
    ASSERT_NE(factory, nullptr);
    {
        ProjectDir dir;
        const std::string a =
            dir.Write("a.crix", ProjectWith({"source=\"" + dir.Detour("a.crix") + "\""}));
        ImporterPtr importer(factory(host.get()));
        ASSERT_TRUE(importer);
        ASSERT_TRUE(importer->Open(a.c_str()));
        SourcePtr source(importer->CreateSource(0, 0, 0));
        ASSERT_TRUE(source) << ErrorMessage();
        // Its clip, and the copy of itself missing.
        EXPECT_EQ(VideoFrames(ReadAll(source.get(), 0)), 25u);
    }
    dlclose(library);
}

TEST(NestedProjectTest, LoopIsReportedWithItsReason)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ProjectDir dir;
    const std::string a =
        dir.Write("a.crix", ProjectWith({"source=\"" + dir.Detour("a.crix") + "\""}));
    ClearError();
    ImporterPtr importer(host->CreateImporterByFile(a.c_str()));
    ASSERT_TRUE(importer) << ErrorMessage();
    // The missing item's reason is left in the error object by the probe.
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostOpenFailed);
    EXPECT_NE(ErrorMessage().find("contains itself"), std::string::npos) << ErrorMessage();
}

} // namespace
