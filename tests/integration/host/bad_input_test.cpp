// Bad input gives null with a host code in the error object, never a crash.
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "media_reading.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_dir.h"
#include "zentro/error_codes.h"

using namespace IntegrationSupport;

namespace
{

// One row of the table below. A row fails unless OpenSource gives null, exactly this code and a
// message that is not empty.
struct BadSource
{
    const char* name;
    // A path with an optional query behind it. It is an owned string because the rows build it at
    // run time, while the other texts point at literals.
    std::string description;
    const char* importer;
    uint32_t code;
};

std::vector<BadSource> BadSources()
{
    const std::string mkv = MediaFile(TestMedia::kShortGopMkv.file);
    const std::string ts = MediaFile(TestMedia::kTwoProgramsTs.file);
    // The missing and the empty file are each tried twice, the second time with FFmpegImporter
    // named, and must give the same code both ways. The unsupported codec has a code of its own
    // because such a file can be probed; what it lacks is a decoder.
    return {
        {"missing file", MediaFile("no_such_file.mp4"), "", Zentro::kErrHostOpenFailed},
        {"missing file, named importer", MediaFile("no_such_file.mp4"), "FFmpegImporter",
         Zentro::kErrHostOpenFailed},
        {"text file", MediaFile(TestMedia::kTextFile), "", Zentro::kErrHostOpenFailed},
        {"zero length", MediaFile(TestMedia::kEmptyFile), "", Zentro::kErrHostOpenFailed},
        {"zero length, named importer", MediaFile(TestMedia::kEmptyFile), "FFmpegImporter",
         Zentro::kErrHostOpenFailed},
        {"truncated mp4", MediaFile(TestMedia::kTruncatedMp4), "", Zentro::kErrHostOpenFailed},
        {"unsupported codec", MediaFile(TestMedia::kUnsupportedCodec), "", Zentro::kErrHostDecoder},
        {"absent video stream", mkv + "?vstreamid=7", "", Zentro::kErrHostNoStream},
        {"audio stream named as video", mkv + "?vstreamid=1", "", Zentro::kErrHostNoStream},
        {"absent subtitle stream", mkv + "?subtitleid=5", "", Zentro::kErrHostNoStream},
        {"absent movie", ts + "?movieid=9", "", Zentro::kErrHostNoStream},
        {"stream of the other program", ts + "?movieid=1&vstreamid=2", "",
         Zentro::kErrHostNoStream},
        {"every kind switched off", mkv + "?vstreamid=-1&astreamid=-1", "",
         Zentro::kErrHostNoStream},
        {"unknown importer", mkv, "NoSuchImporter", Zentro::kErrHostUnsupported},
        {"movie picture as still", mkv, "ImageImporter", Zentro::kErrHostOpenFailed},
        {"audio from a still", MediaFile(TestMedia::kStillPng) + "?astreamid=0", "",
         Zentro::kErrHostNoStream},
    };
}

// One host serves every row, so a refused source must also leave the host fit for the next row.
// The checks on each row are EXPECT, so a failing row does not hide those after it.
TEST(BadInputTest, OpenSourceFailsWithHostCode)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    for (const BadSource& c : BadSources())
    {
        SCOPED_TRACE(c.name);
        // Neighbouring rows often expect the same code. Without clearing, the error left by the
        // previous row could pass for the error of this one.
        ClearError();
        int32_t first = 77, video = 77, audio = 77;
        Zentro::AVMovieInfo* movie = nullptr;
        SourcePtr source(
            host->OpenSource(c.description.c_str(), c.importer, &first, &video, &audio, &movie));
        EXPECT_FALSE(source);
        EXPECT_EQ(ErrorCode(), c.code) << ErrorMessage();
        EXPECT_FALSE(ErrorMessage().empty());
    }
}

TEST(BadInputTest, ImporterByFileFailsWithHostCode)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    const struct
    {
        // Both the file name given to MediaFile and the label in the trace.
        const char* name;
        uint32_t code;
    } cases[] = {
        {"no_such_file.mp4", Zentro::kErrHostOpenFailed},
        {TestMedia::kTextFile, Zentro::kErrHostOpenFailed},
        {TestMedia::kEmptyFile, Zentro::kErrHostOpenFailed},
        {TestMedia::kTruncatedMp4, Zentro::kErrHostOpenFailed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearError();
        ImporterPtr importer(host->CreateImporterByFile(MediaFile(c.name).c_str()));
        EXPECT_FALSE(importer);
        EXPECT_EQ(ErrorCode(), c.code) << ErrorMessage();
    }
    // Probing works without a decoder; the decoder is needed only for a source.
    ClearError();
    ImporterPtr importer(
        host->CreateImporterByFile(MediaFile(TestMedia::kUnsupportedCodec).c_str()));
    // An ASSERT, because the next line calls through the importer.
    ASSERT_TRUE(importer) << ErrorMessage();
    EXPECT_EQ(importer->CreateSource(-2, -2, -2), nullptr);
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostDecoder);
}

// The order matters: first calls on an importer with no file, then Open on that same importer,
// then refused selections, then a real source from it. The last part shows that the refusals
// before it left the importer usable.
TEST(BadInputTest, ImporterRefusesBadCallsCleanly)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ImporterPtr importer(host->CreateImporterByName("FFmpegImporter"));
    ASSERT_TRUE(importer);
    ClearError();
    EXPECT_EQ(importer->CreateSource(-2, -2, -2), nullptr) << "no file open";
    // Any nonzero code will do here; the calls after Open are held to exact codes.
    EXPECT_NE(ErrorCode(), 0u);
    EXPECT_EQ(importer->GetMovieCount(), 0u);
    ASSERT_TRUE(importer->Open(MediaFile(TestMedia::kShortGopMp4.file).c_str()));
    ClearError();
    const Zentro::AVStreamSelection bad_kind[] = {{0, 7, false}};
    EXPECT_EQ(importer->CreateSourceExt(-2, bad_kind, 1), nullptr);
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostNoStream);
    ClearError();
    // A null array with a count of 2 must be refused as a bad pointer and not be read as two
    // selections.
    EXPECT_EQ(importer->CreateSourceExt(-2, nullptr, 2), nullptr);
    EXPECT_EQ(ErrorCode(), Zentro::kErrBadPointer);
    ClearError();
    EXPECT_EQ(importer->CreateCompressedSource(0, 0, 0), nullptr);
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostUnsupported);

    // A source without audio refuses a read of audio and keeps its video.
    SourcePtr source(importer->CreateSource(-2, -2, -1));
    ASSERT_TRUE(source) << ErrorMessage();
    Zentro::AVReadResult result;
    // Prepared once and reused: the refused reads below get the same object as the successful read
    // at the end.
    Zentro::InitReadResult(&result);
    ClearError();
    EXPECT_FALSE(source->ReadFrame(&result, Zentro::kStreamAudio, -1));
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostNoStream);
    // 9 is a kind the source does not know, which gives Unsupported. Audio in the read before is a
    // known kind this source does not carry, which gives NoStream.
    EXPECT_FALSE(source->ReadFrame(&result, 9, -1));
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostUnsupported);
    EXPECT_FALSE(source->ReadFrame(nullptr, 0, -1));
    // Succeeds after three refused reads, so a refusal neither ends the source nor blocks later
    // reads.
    EXPECT_TRUE(source->ReadFrame(&result, Zentro::kStreamVideo, -1));
    EXPECT_EQ(result.kind, Zentro::kStreamVideo);
}

TEST(BadInputTest, UnusedHostSlotsFailCleanly)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    using Slot = void* (Zentro::IAVHost::*)();
    // A sample of the reserved slots. They fit one array because each takes no argument and
    // returns void*.
    const Slot slots[] = {&Zentro::IAVHost::Reserved0, &Zentro::IAVHost::Reserved3,
                          &Zentro::IAVHost::Reserved7, &Zentro::IAVHost::Reserved10,
                          &Zentro::IAVHost::Reserved17};
    for (Slot slot : slots)
    {
        // Every slot must give the same code, so an error left by the previous slot would hide one
        // that sets none.
        ClearError();
        // The member pointer is applied to the raw pointer, as the standard smart pointers do not
        // overload ->*.
        EXPECT_EQ((host.get()->*slot)(), nullptr);
        EXPECT_EQ(ErrorCode(), Zentro::kErrHostUnsupported);
    }
    ClearError();
    EXPECT_EQ(host->CreateImporterByName(nullptr), nullptr);
    EXPECT_EQ(ErrorCode(), Zentro::kErrBadPointer);
    ClearError();
    EXPECT_EQ(host->CreateImporterByName("NoSuchImporter"), nullptr);
    EXPECT_EQ(ErrorCode(), Zentro::kErrHostUnsupported);
    ClearError();
    EXPECT_EQ(host->CreateObject("no such effect"), nullptr);
    EXPECT_NE(ErrorCode(), 0u);
}

// A damaged or hostile header may claim any length. The length reported is bounded by what a
// timeline counts (INT32_MAX ms) and the stream still ends where its data does.
TEST(BadInputTest, HeaderClaimingAnAbsurdLengthIsBounded)
{
    const std::string original = MediaFile(TestMedia::kShortGopMkv.file);
    std::ifstream in(original, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The video stream's DURATION tag, "00:00:03.000000000", becomes almost a million days.
    const std::string tag = "00:00:03.000000000";
    // Both texts have 18 characters, so replacing one by the other moves no byte and the
    // container's sizes and offsets stay valid. 999999999 hours are about 3.6e15 ms, against a
    // bound of 2147483647 ms.
    const std::string absurd = "999999999:00:03.00";
    ASSERT_EQ(tag.size(), absurd.size());
    // The search starts at the first DURATION, so the same digits earlier in the file are not
    // touched. If either text is absent, the result is npos and the next line stops the test.
    const size_t at = bytes.find(tag, bytes.find("DURATION"));
    ASSERT_NE(at, std::string::npos) << "the generator's mkv carries a DURATION tag";
    bytes.replace(at, tag.size(), absurd);
    TestSupport::TempDir dir;
    const std::string patched = dir.File("absurd_length.mkv");
    // The temporary stream is flushed and closed at the end of this statement, before the host
    // opens the file.
    std::ofstream(patched, std::ios::binary) << bytes;

    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    int32_t first = 0, video = -1, audio = -1;
    Zentro::AVMovieInfo* movie = nullptr;
    SourcePtr source(host->OpenSource(patched.c_str(), "", &first, &video, &audio, &movie));
    ASSERT_TRUE(source) << ErrorMessage();
    const uint32_t longest = uint32_t(std::numeric_limits<int32_t>::max());
    // Equality, not just a bound: the excessive length must be cut to the limit exactly and not
    // wrap to some smaller value.
    EXPECT_EQ(source->GetDuration(), longest);
    ASSERT_TRUE(movie);
    // Stream durations are in seconds, hence the factor 1000. This loop has to come before the
    // next OpenSource, which overwrites movie.
    for (uint32_t i = 0; i < movie->stream_count; ++i)
        EXPECT_LE(movie->streams[i].duration * 1000.0, double(longest)) << "stream " << i;

    SourcePtr plain(host->OpenSource(original.c_str(), "", &first, &video, &audio, &movie));
    ASSERT_TRUE(plain) << ErrorMessage();
    const HostTests::StraightRead expected = HostTests::ReadStraight(plain.get());
    const HostTests::StraightRead read = HostTests::ReadStraight(source.get());
    // The unpatched clip gives the expected counts. Equal counts show that the patched source
    // neither stops early nor runs on towards the length its header claims.
    EXPECT_EQ(read.video.size(), expected.video.size());
    EXPECT_EQ(read.samples.size(), expected.samples.size());
}

// A local file whose content names other files (a playlist naming segments, a concatenation
// list naming clips) is not media: it is refused before anything it names is opened, by the
// sources and by the importer chosen by content.
TEST(BadInputTest, ContainersNamingOtherFilesAreRefused)
{
    TestSupport::TempDir dir;
    // Both lists name real clips, so a refusal cannot be put down to a missing target.
    const std::string segment = MediaFile(TestMedia::kTwoProgramsTs.file);
    const std::string clip = MediaFile(TestMedia::kShortGopMkv.file);
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"list.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:3.0,\n" +
                          segment + "\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile 'file:" + clip + "'\n"},
    };
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        std::ofstream(path) << c.text;
        ClearError();
        int32_t first = 0, video = -1, audio = -1;
        Zentro::AVMovieInfo* movie = nullptr;
        SourcePtr source(host->OpenSource(path.c_str(), "", &first, &video, &audio, &movie));
        EXPECT_FALSE(source);
        EXPECT_EQ(ErrorCode(), Zentro::kErrHostOpenFailed);
        // An unreadable file gives the same code, so the message is what shows that the list was
        // recognised and refused for naming other files.
        EXPECT_NE(ErrorMessage().find("names other files"), std::string::npos) << ErrorMessage();
        ClearError();
        ImporterPtr importer(host->CreateImporterByFile(path.c_str()));
        EXPECT_FALSE(importer);
        EXPECT_EQ(ErrorCode(), Zentro::kErrHostOpenFailed) << ErrorMessage();
    }
}

} // namespace
