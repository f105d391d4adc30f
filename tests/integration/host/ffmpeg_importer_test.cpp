// The FFmpeg importer's sources: the first takes over the importer's opened container, later ones
// open their own; all of them read alike and outlive the importer, which keeps describing its
// movies.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "host/services/ffmpeg_importer.h"
#include "support/frame_log.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"

using namespace IntegrationSupport;

namespace
{

// The facts of a movie description that a reader relies on, as one comparable text.
std::string DescribeMovie(const Zentro::AVMovieInfo* info)
{
    // A null format or codec name is written as "?", because building a std::string from a null
    // pointer is undefined.
    std::string text = std::string(info->format_name ? info->format_name : "?") + " movie " +
                       std::to_string(info->movie_id) + ":";
    for (uint32_t i = 0; i < info->stream_count; ++i)
    {
        // Kind and id go into the text with the stream's figures, so streams that swap places
        // change the description even if their figures match.
        const Zentro::AVStreamInfo& s = info->streams[i];
        text += " [" + std::to_string(s.kind) + " #" + std::to_string(s.id) + " " +
                (s.codec_name ? s.codec_name : "?") + " " + std::to_string(s.duration) + " s " +
                std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                std::to_string(s.rate_num) + "/" + std::to_string(s.rate_den) + " aspect " +
                std::to_string(s.aspect) + " " + std::to_string(s.sample_rate) + " Hz " +
                std::to_string(s.channels) + " ch]";
    }
    return text;
}

class ImporterSourcesTest : public ::testing::TestWithParam<const TestMedia::ClipInfo*>
{
};

// Opens one clip, makes two sources, destroys the importer, then reads both sources to the end and
// compares them frame by frame. The order of the CreateSource calls decides which source gets the
// importer's own container.
TEST_P(ImporterSourcesTest, FirstAndLaterSourcesReadAlikeAfterTheImporterIsGone)
{
    const TestMedia::ClipInfo& clip = *GetParam();
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ImporterPtr importer(new HostServices::CFFmpegImporter());
    ASSERT_TRUE(importer->Open(MediaFile(clip.file).c_str())) << ErrorMessage();
    ASSERT_GE(importer->GetMovieCount(), 1u);
    const Zentro::AVMovieInfo* before = importer->GetMovieInfo(0);
    ASSERT_TRUE(before) << ErrorMessage();
    // Kept as text, so the later comparison does not depend on what the pointer refers to once
    // sources have been created.
    const std::string description = DescribeMovie(before);

    SourcePtr first(importer->CreateSource(Zentro::kStreamNotChosen, Zentro::kStreamNotChosen,
                                           Zentro::kStreamNotChosen));
    ASSERT_TRUE(first) << ErrorMessage();
    SourcePtr later(importer->CreateSource(Zentro::kStreamNotChosen, Zentro::kStreamNotChosen,
                                           Zentro::kStreamNotChosen));
    ASSERT_TRUE(later) << ErrorMessage();
    // The importer answers from what it noted, not from the container it handed over.
    const Zentro::AVMovieInfo* after = importer->GetMovieInfo(0);
    ASSERT_TRUE(after) << ErrorMessage();
    EXPECT_EQ(DescribeMovie(after), description);
    EXPECT_EQ(first->GetDuration(), later->GetDuration());
    // Neither source has been read yet, so every frame below comes from a source without its
    // importer. The before and after pointers must not be used from here on.
    importer.reset();

    // The first source is read to its end before the other starts, so a read position shared by
    // the two would leave the second list short.
    const std::vector<FrameRecord> a = ReadAll(first.get(), 0);
    const std::vector<FrameRecord> b = ReadAll(later.get(), 0);
    const uint32_t frames = clip.programs[0].frames;
    size_t video = 0;
    for (const FrameRecord& r : a)
        video += r.kind == Zentro::kStreamVideo ? 1 : 0;
    // A check against the clip's known frame count, since two sources that lost the same frames
    // would still agree with each other.
    EXPECT_EQ(video, frames);
    // Fatal on a mismatch, because the loop indexes b with a's size.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        // Comparing by index also checks that pictures and sound are interleaved in the same
        // order.
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].time_ms, b[i].time_ms);
        EXPECT_EQ(a[i].timestamp, b[i].timestamp);
        EXPECT_EQ(a[i].number, b[i].number);
        EXPECT_EQ(a[i].picture_hash, b[i].picture_hash);
        EXPECT_EQ(a[i].samples, b[i].samples);
        EXPECT_EQ(a[i].first_position, b[i].first_position);
        EXPECT_EQ(a[i].text, b[i].text);
    }
}

INSTANTIATE_TEST_SUITE_P(AllClips, ImporterSourcesTest, ::testing::ValuesIn(TestMedia::AllClips()),
                         [](const ::testing::TestParamInfo<const TestMedia::ClipInfo*>& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "a.mp4" would become "a_mp4". Names must also be unique,
                             // so two files that differ only in punctuation would clash.
                             std::string name = info.param->file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A seek as the first thing a handed-over source does lands where a fresh handle's does.
TEST(ImporterSeekTest, FirstSourceSeeksAsALaterOneDoes)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ImporterPtr importer(new HostServices::CFFmpegImporter());
    ASSERT_TRUE(importer->Open(MediaFile(TestMedia::kLongGopMkv.file).c_str())) << ErrorMessage();
    SourcePtr first(importer->CreateSource(Zentro::kStreamNotChosen, Zentro::kStreamNotChosen,
                                           Zentro::kStreamNotChosen));
    SourcePtr later(importer->CreateSource(Zentro::kStreamNotChosen, Zentro::kStreamNotChosen,
                                           Zentro::kStreamNotChosen));
    ASSERT_TRUE(first && later) << ErrorMessage();
    // The first seek acts on unread sources; the next goes back and the last forward again, both
    // on sources that have already delivered frames.
    for (const uint32_t t : {9870u, 120u, 5003u})
    {
        SCOPED_TRACE("seek to " + std::to_string(t) + " ms");
        // Both sources seek before either is read, so they are used in turns and must keep
        // separate positions.
        ASSERT_TRUE(first->Seek(t)) << ErrorMessage();
        ASSERT_TRUE(later->Seek(t)) << ErrorMessage();
        FrameRecord fa, fb, aa, ab;
        ASSERT_TRUE(ReadOne(first.get(), Zentro::kStreamVideo, &fa)) << ErrorMessage();
        ASSERT_TRUE(ReadOne(later.get(), Zentro::kStreamVideo, &fb)) << ErrorMessage();
        // Ties the result to the clip itself: for a time between two frames the later one is
        // expected. Matching hashes then carry this over to the second source.
        EXPECT_EQ(fa.number, static_cast<int32_t>(TestMedia::FirstFrameAtOrAfter(
                                 TestMedia::kLongGopMkv, static_cast<int32_t>(t))));
        EXPECT_EQ(fa.picture_hash, fb.picture_hash);
        // Sound is read after the picture on both sources, so the two are compared after the same
        // sequence of calls.
        ASSERT_TRUE(ReadOne(first.get(), Zentro::kStreamAudio, &aa)) << ErrorMessage();
        ASSERT_TRUE(ReadOne(later.get(), Zentro::kStreamAudio, &ab)) << ErrorMessage();
        EXPECT_EQ(aa.first_position, ab.first_position);
        EXPECT_EQ(aa.timestamp, ab.timestamp);
    }
}

} // namespace
