// Probing many files side by side beforehand: an importer by file of a prefetched path describes
// the file exactly as one that opens it, plays it, and opens the file again when it changed since;
// files that fail, stills and projects are left to their importers, which report as before. The
// containers probing keeps open for first sources are few, and not read once their file changed.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/services/reference_host.h"
#include "support/host_objects.h"
#include "tests/support/temp_dir.h"
#include "zentro/error_codes.h"

using namespace IntegrationSupport;

namespace
{

namespace fs = std::filesystem;

// The movie descriptions of path as an importer by file of host gives them, one line each;
// "failed CODE" when it makes none.
std::string Describe(Zentro::IAVHost* host, const std::string& path)
{
    ClearError();
    ImporterPtr importer(host->CreateImporterByFile(path.c_str()));
    if (!importer)
        return "failed " + std::to_string(ErrorCode());
    std::string text = std::string(importer->GetImporterInfo()->name) + "\n";
    for (uint32_t m = 0; m < importer->GetMovieCount(); ++m)
    {
        const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(m);
        if (!movie)
            return text + "no movie " + std::to_string(m);
        text += "movie " + std::to_string(movie->movie_id) + "\n";
        for (uint32_t s = 0; s < movie->stream_count; ++s)
        {
            const Zentro::AVStreamInfo& st = movie->streams[s];
            text += "  stream " + std::to_string(st.id) + " kind " + std::to_string(st.kind) + " " +
                    (st.codec_name ? st.codec_name : "") + " " + std::to_string(st.width) + "x" +
                    std::to_string(st.height) + " " + std::to_string(st.rate_num) + "/" +
                    std::to_string(st.rate_den) + " ratio " + std::to_string(st.aspect) + " " +
                    std::to_string(st.sample_rate) + " Hz " + std::to_string(st.channels) + " ch " +
                    std::to_string(st.duration) + " s\n";
        }
    }
    return text;
}

int Frames(Zentro::IAVImporter* importer);

// Frames a source of the first movie of path's importer by file delivers.
int Frames(Zentro::IAVHost* host, const std::string& path)
{
    ImporterPtr importer(host->CreateImporterByFile(path.c_str()));
    return importer ? Frames(importer.get()) : -1;
}

// Frames source delivers; -1 for none.
int CountFrames(Zentro::IAVSource* source)
{
    if (!source)
        return -1;
    int frames = 0;
    Zentro::AVReadResult result;
    for (Zentro::InitReadResult(&result); source->ReadFrame(&result, 0, -1);
         Zentro::InitReadResult(&result))
        ++frames;
    return frames;
}

// Frames a source of importer's first movie delivers.
int Frames(Zentro::IAVImporter* importer)
{
    SourcePtr source(importer->CreateSource(-2, -2, -2));
    return CountFrames(source.get());
}

// Frames the source the host opens for path delivers, as a timeline's item opens it.
int OpenedFrames(Zentro::IAVHost* host, const std::string& path)
{
    int32_t first = -1, video = -1, audio = -1;
    Zentro::AVMovieInfo* movie = nullptr;
    SourcePtr source(host->OpenSource(path.c_str(), "", &first, &video, &audio, &movie));
    return CountFrames(source.get());
}

// Descriptors this process has open.
size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

Zentro::IAVHost* Reference(const HostPtr& host)
{
    return host.get();
}

TEST(ProbePrefetchTest, PrefetchedFilesAreDescribedAsFilesOpenedByTheirImporter)
{
    const TestSupport::TempDir dir;
    // Distinct paths of the kinds a project names: containers with and without programs, a
    // still, a project, a file that is not media and one that is not there.
    const std::vector<std::string> media = {"long_gop.mkv",   "rate_2997.mp4",   "two_programs.ts",
                                            "audio_only.m4a", "still.png",       "not_media.mp4",
                                            "truncated.mp4",  "pcm_position.mov"};
    std::vector<std::string> paths;
    for (size_t i = 0; i < media.size(); ++i)
    {
        paths.push_back(dir.File(std::to_string(i) + "_" + media[i]));
        fs::create_hard_link(MediaFile(media[i].c_str()), paths.back());
    }
    paths.push_back(dir.File("p.crix"));
    std::ofstream(paths.back()) << "<crix><timeline/></crix>\n";
    paths.push_back(dir.File("missing.mkv"));

    HostPtr plain = MakeHost();
    HostPtr prefetched = MakeHost();
    ASSERT_TRUE(plain && prefetched);
    auto* reference = static_cast<HostServices::CReferenceHost*>(Reference(prefetched));
    std::vector<std::string> twice = paths; // a path named twice is probed once
    twice.insert(twice.end(), paths.begin(), paths.end());
    const size_t kept = reference->PrefetchProbes(twice, 4);
    EXPECT_GE(kept, 5u) << "the containers that open are kept";
    EXPECT_LE(kept, paths.size() - 3) << "the still, the project and the missing file are not";
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        const std::string expected = Describe(plain.get(), path);
        EXPECT_EQ(Describe(prefetched.get(), path), expected);
        // Twice: the first importer's source took nothing from the second.
        EXPECT_EQ(Describe(prefetched.get(), path), expected);
    }
    EXPECT_EQ(Frames(prefetched.get(), paths[0]), Frames(plain.get(), paths[0]));
    EXPECT_GT(Frames(prefetched.get(), paths[0]), 0);
}

TEST(ProbePrefetchTest, AFileChangedOrGoneSincePrefetchingIsOpenedAgain)
{
    const TestSupport::TempDir dir;
    const std::string changed = dir.File("changed.mp4");
    const std::string gone = dir.File("gone.mkv");
    fs::copy_file(MediaFile("rate_2997.mp4"), changed);
    fs::copy_file(MediaFile("long_gop.mkv"), gone);
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    auto* reference = static_cast<HostServices::CReferenceHost*>(Reference(host));
    ASSERT_EQ(reference->PrefetchProbes({changed, gone}, 2), 2u);

    // Another file in the place of each: one of other content, one removed.
    fs::remove(changed);
    fs::copy_file(MediaFile("rate_50.mkv"), changed);
    fs::remove(gone);
    HostPtr plain = MakeHost();
    ASSERT_TRUE(plain);
    EXPECT_EQ(Describe(host.get(), changed), Describe(plain.get(), changed));
    EXPECT_NE(Describe(host.get(), changed).find(" 50/1 "), std::string::npos);
    EXPECT_EQ(Describe(host.get(), gone), Describe(plain.get(), gone));
    EXPECT_EQ(Describe(host.get(), gone).rfind("failed ", 0), 0u);
}

TEST(ProbePrefetchTest, AFileChangedAfterItsImporterWasMadeIsReadAsItIsNow)
{
    const TestSupport::TempDir dir;
    const std::string changed = dir.File("changed.mp4");
    const std::string before = dir.File("before.mp4");
    const std::string after = dir.File("after.mkv");
    fs::copy_file(MediaFile("rate_2997.mp4"), before);
    fs::copy_file(MediaFile("rate_50.mkv"), after);
    fs::copy_file(before, changed);
    HostPtr host = MakeHost();
    HostPtr plain = MakeHost();
    ASSERT_TRUE(host && plain);
    const int frames_after = Frames(plain.get(), after);
    ASSERT_NE(Frames(plain.get(), before), frames_after);
    auto* reference = static_cast<HostServices::CReferenceHost*>(Reference(host));
    ASSERT_EQ(reference->PrefetchProbes({changed, after}, 2), 2u);

    ImporterPtr importer(host->CreateImporterByFile(changed.c_str()));
    ASSERT_TRUE(importer);
    fs::remove(changed);
    fs::copy_file(after, changed);
    // Its source plays the file there now, not the container probed before.
    EXPECT_EQ(Frames(importer.get()), frames_after);
}

TEST(ProbePrefetchTest, ContainersKeptForFirstSourcesAreFew)
{
    const TestSupport::TempDir dir;
    std::vector<std::string> paths;
    for (size_t i = 0; i < 3 * HostServices::CProbeCache::kKeptInputs; ++i)
    {
        paths.push_back(dir.File(std::to_string(i) + ".mkv"));
        fs::create_hard_link(MediaFile("long_gop.mkv"), paths.back());
    }
    HostPtr host = MakeHost();
    HostPtr plain = MakeHost();
    ASSERT_TRUE(host && plain);
    auto* reference = static_cast<HostServices::CReferenceHost*>(Reference(host));
    const size_t open_before = OpenDescriptors();
    ASSERT_EQ(reference->PrefetchProbes(paths, 4), paths.size());
    EXPECT_LE(OpenDescriptors(), open_before + HostServices::CProbeCache::kKeptInputs);
    // Kept or not, and once taken, a first source plays the file as a fresh one does.
    const int expected = Frames(plain.get(), paths[0]);
    ASSERT_GT(expected, 0);
    for (const std::string& path : {paths.front(), paths.front(), paths.back()})
        EXPECT_EQ(Frames(host.get(), path), expected) << path;
    for (const std::string& path : {paths[1], paths[1], paths[paths.size() - 2]})
        EXPECT_EQ(OpenedFrames(host.get(), path), expected) << path;
}

} // namespace
