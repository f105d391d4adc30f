// Probing: the importers report exactly what the generator wrote, and the importer for a file is
// chosen from its content.
#include <algorithm>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "host/services/importer_probe.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"
#include "zentro/error_codes.h"

using namespace IntegrationSupport;

namespace
{

// Opens the generated media files through a new host and compares what the importer reports with
// the tables that describe those files. The parameterised test walks the programs of a clip, each
// reported as one movie, and picks its streams with FindKind, which returns the first stream of a
// kind or null when the movie has none. The later tests check that two programs share no stream,
// that still pictures go to the image importer, and that the choice of importer follows the
// content when the file name disagrees.
const Zentro::AVStreamInfo* FindKind(const Zentro::AVMovieInfo* movie, uint32_t kind)
{
    for (uint32_t i = 0; i < movie->stream_count; ++i)
        if (movie->streams[i].kind == kind)
            return &movie->streams[i];
    return nullptr;
}

// The parameter is a pointer, so the clips must outlive the test run. The instantiated tests run
// under the suite name GeneratedClips/ProbeTest, which keeps them apart from the plain
// TEST(ProbeTest, ...) cases below.
class ProbeTest : public ::testing::TestWithParam<const TestMedia::ClipInfo*>
{
};

TEST_P(ProbeTest, ReportsGeneratedParameters)
{
    const TestMedia::ClipInfo& clip = *GetParam();
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ImporterPtr importer(host->CreateImporterByFile(MediaFile(clip.file).c_str()));
    ASSERT_TRUE(importer) << ErrorMessage();
    EXPECT_STREQ(importer->GetImporterInfo()->name, "FFmpegImporter");
    // Fatal on purpose: the loop takes its bound from the clip table, so a smaller movie count
    // would have it ask for movies that do not exist.
    ASSERT_EQ(importer->GetMovieCount(), clip.program_count);

    for (uint32_t p = 0; p < clip.program_count; ++p)
    {
        const TestMedia::ProgramInfo& program = clip.programs[p];
        SCOPED_TRACE("program " + std::to_string(p));
        const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(p);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->movie_id, program.program_id);
        // Subtitles are described per clip, not per program, so every movie of a subtitled clip is
        // expected to carry exactly one such stream.
        const uint32_t subtitle_streams = clip.subtitles ? 1 : 0;
        // Each expected stream adds one: video, AAC and subtitles make 3, while a program with
        // only PCM sound makes 1. An extra stream of an unlisted kind therefore fails here,
        // although FindKind would never look for it.
        EXPECT_EQ(movie->stream_count,
                  (program.has_video ? 1u : 0u) +
                      (program.audio != TestMedia::AudioCoding::kNone ? 1u : 0u) +
                      subtitle_streams);
        const Zentro::AVStreamInfo* video = FindKind(movie, Zentro::kStreamVideo);
        // Comparing both sides as booleans catches a missing stream and an unexpected one alike.
        // It is fatal because the checks below read the clip's video values whenever a stream was
        // found.
        ASSERT_EQ(video != nullptr, program.has_video);
        if (video)
        {
            EXPECT_STREQ(video->codec_name, "h264");
            EXPECT_EQ(video->width, program.width);
            EXPECT_EQ(video->height, program.height);
            // A clip with a variable frame rate has no single rate to compare, so only its size,
            // aspect and duration are checked.
            if (!clip.vfr)
            {
                EXPECT_EQ(video->rate_num, program.fps_num);
                EXPECT_EQ(video->rate_den, program.fps_den);
            }
            // The aspect is width over height in thousandths, cut to an integer: 1920x1080 gives
            // 1920000 / 1080 = 1777, not 1778.
            EXPECT_EQ(video->aspect, program.width * 1000 / program.height);
            // Durations are reported in seconds and the table holds milliseconds. The tolerance of
            // 45 ms is a little more than one picture at 25 frames per second (40 ms).
            EXPECT_NEAR(video->duration, TestMedia::VideoDurationMs(clip, p) / 1000.0, 0.045);
        }
        const Zentro::AVStreamInfo* audio = FindKind(movie, Zentro::kStreamAudio);
        ASSERT_EQ(audio != nullptr, program.audio != TestMedia::AudioCoding::kNone);
        if (audio)
        {
            EXPECT_STREQ(audio->codec_name,
                         program.audio == TestMedia::AudioCoding::kAac ? "aac" : "pcm_s16le");
            EXPECT_EQ(audio->sample_rate, program.sample_rate);
            EXPECT_EQ(audio->channels, program.channels);
            EXPECT_NEAR(audio->duration, program.audio_ms / 1000.0, 0.045);
        }
        // Stream ids are container indices: unique within the movie.
        for (uint32_t i = 0; i < movie->stream_count; ++i)
            for (uint32_t j = i + 1; j < movie->stream_count; ++j)
                EXPECT_NE(movie->streams[i].id, movie->streams[j].id);
    }
    // The first index past the end must give null and leave the bad index code. The error is read
    // straight after the call, before another call could replace it.
    EXPECT_EQ(importer->GetMovieInfo(clip.program_count), nullptr);
    EXPECT_EQ(ErrorCode(), Zentro::kErrBadIndex);
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, ProbeTest, ::testing::ValuesIn(TestMedia::AllClips()),
                         [](const ::testing::TestParamInfo<const TestMedia::ClipInfo*>& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "a-b.mp4" becomes "a_b_mp4". Names must also
                             // stay unique, so two files may not differ in punctuation alone.
                             std::string name = info.param->file;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ProbeTest, TwoProgramsAreTwoMoviesWithTheirOwnStreams)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ImporterPtr importer(
        host->CreateImporterByFile(MediaFile(TestMedia::kTwoProgramsTs.file).c_str()));
    ASSERT_TRUE(importer) << ErrorMessage();
    ASSERT_EQ(importer->GetMovieCount(), 2u);
    std::vector<int32_t> ids;
    for (uint32_t p = 0; p < 2; ++p)
    {
        const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(p);
        ASSERT_TRUE(movie);
        for (uint32_t i = 0; i < movie->stream_count; ++i)
            ids.push_back(movie->streams[i].id);
    }
    // std::unique only notices equal neighbours, so the ids are sorted first. For 1, 2, 2, 3 it
    // returns a position before the end and the check fails; without duplicates it returns the end
    // itself.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "a stream in both movies";

    // The second movie's source delivers the second program's pictures.
    const std::string description = MediaFile(TestMedia::kTwoProgramsTs.file) + "?movieid=2";
    int32_t first = 0, video = 0, audio = 0;
    Zentro::AVMovieInfo* movie = nullptr;
    SourcePtr source(host->OpenSource(description.c_str(), "", &first, &video, &audio, &movie));
    ASSERT_TRUE(source) << ErrorMessage();
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->movie_id, 2);
    EXPECT_EQ(first, 2);
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    ASSERT_TRUE(source->ReadFrame(&result, Zentro::kStreamVideo, -1));
    uint32_t width = 0, height = 0;
    // The cast is not checked at run time. It relies on the read above having asked for video
    // only.
    static_cast<Zentro::IRawVideoFrame*>(result.frame)->GetSize(&width, &height);
    // The query names the movie by its id, 2, while the table counts from 0, hence programs[1].
    // The check tells the programs apart only as long as their picture sizes differ.
    EXPECT_EQ(width, TestMedia::kTwoProgramsTs.programs[1].width);
    EXPECT_EQ(height, TestMedia::kTwoProgramsTs.programs[1].height);
}

// Every single-picture file, by what it holds (a large JPEG that libavformat's probe would give
// to its image sequence reader by its name, a PNG named .jpg, ...), is a still of no length of
// its own.
TEST(ProbeTest, StillsGoToTheImageImporter)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    for (const char* still : TestMedia::StillFiles())
    {
        SCOPED_TRACE(still);
        // The std::string makes this a comparison of characters rather than of pointers. The photo
        // is the one still with dimensions of its own.
        const bool photo = std::string(still) == TestMedia::kPhotoJpeg;
        ImporterPtr importer(host->CreateImporterByFile(MediaFile(still).c_str()));
        ASSERT_TRUE(importer) << ErrorMessage();
        EXPECT_STREQ(importer->GetImporterInfo()->name, "ImageImporter");
        ASSERT_EQ(importer->GetMovieCount(), 1u);
        const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(0);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->stream_count, 1u);
        EXPECT_EQ(movie->streams[0].kind, Zentro::kStreamVideo);
        EXPECT_EQ(movie->streams[0].width, photo ? TestMedia::kPhotoWidth : TestMedia::kStillWidth);
        EXPECT_EQ(movie->streams[0].height,
                  photo ? TestMedia::kPhotoHeight : TestMedia::kStillHeight);
        EXPECT_EQ(movie->streams[0].duration, 0.0);
    }
}

// The content decides, whatever the name says.
TEST(ProbeTest, ImporterIsChosenByContent)
{
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened comes back as an empty string, which the assertions below catch before the
    // table is built.
    auto file_bytes = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string png = file_bytes(MediaFile(TestMedia::kStillPng));
    const std::string jpeg = file_bytes(MediaFile(TestMedia::kStillJpeg));
    const std::string photo = file_bytes(MediaFile(TestMedia::kPhotoJpeg));
    const std::string mkv = file_bytes(MediaFile(TestMedia::kShortGopMkv.file));
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(photo.empty());
    ASSERT_FALSE(mkv.empty());
    // The suffixes mostly contradict the contents. The project cases need crix as the exact name
    // of the root element: a declaration, a comment, a byte order mark or attributes do not
    // matter, but crixx or a crix nested in another element falls through to FFmpegImporter.
    struct Case
    {
        const char* suffix;
        std::string contents;
        const char* importer;
    } cases[] = {
        {".crix", "<?xml version=\"1.0\"?>\n<!-- a project -->\n<crix><timeline/></crix>",
         "CliprowImporter"},
        {".xml", "\xEF\xBB\xBF<crix version=\"1\"><timeline/></crix>", "CliprowImporter"},
        {".crix", "<crixx><timeline/></crixx>", "FFmpegImporter"},
        {".crix", "<project><crix/></project>", "FFmpegImporter"},
        {".mp4", png, "ImageImporter"},
        {".png", mkv, "FFmpegImporter"},
        {".dat", photo, "ImageImporter"},
        {".png", photo, "ImageImporter"},
        // Pictures one after another are a movie of them (Motion JPEG), not a still.
        {".jpg", jpeg + jpeg + jpeg, "FFmpegImporter"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.contents.substr(0, 40));
        // The scratch file is a local of the loop body, so it is still there while the importer is
        // chosen and each case gets its own.
        CScratchFile file(c.suffix, c.contents);
        EXPECT_EQ(HostServices::ChooseImporterForFile(file.Path()), c.importer);
    }
}

} // namespace
