// Reading a clip from start to end: every frame once, in order, at its time, with its content.
#include <cstdlib>

#include <gtest/gtest.h>

#include "media_reading.h"

using namespace IntegrationSupport;
using HostTests::OpenClip;

namespace
{

// Reads generated clips through the host and compares each delivered frame with what the clip's
// description predicts or with a reference reading. The parameterized test covers straight reading
// with and without the multithreaded query, and ParamName turns file names into the letters,
// digits and underscores GoogleTest accepts. The later tests vary the decoding threads, the kind
// of frame asked for and the order of the selected streams. They collect frame records first and
// compare sizes before indexing, so a lost frame fails the test instead of running past a vector's
// end.
std::string ParamName(const ::testing::TestParamInfo<const TestMedia::ClipInfo*>& info)
{
    std::string name = info.param->file;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class StraightReadTest : public ::testing::TestWithParam<const TestMedia::ClipInfo*>
{
};

TEST_P(StraightReadTest, DeliversEveryFrameOnceInOrder)
{
    const TestMedia::ClipInfo& clip = *GetParam();
    const TestMedia::ProgramInfo& program = clip.programs[0];
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    // Both ways of opening must meet the same expectations, so each pass opens a new source and
    // reads it from the start.
    for (const char* query : {"", "usemultithreaddecode=1"})
    {
        SCOPED_TRACE(query);
        SourcePtr source = OpenClip(host.get(), clip, query);
        ASSERT_TRUE(source);
        // A clip with video is measured by its pictures, even when its sound has another length;
        // only a clip without video takes the audio length.
        const uint32_t length_ms =
            program.has_video ? TestMedia::VideoDurationMs(clip) : program.audio_ms;
        EXPECT_NEAR(source->GetDuration(), length_ms, 45.0);
        const HostTests::StraightRead read = HostTests::ReadStraight(source.get());
        EXPECT_TRUE(source->IsEnd());

        ASSERT_EQ(read.video.size(), program.has_video ? program.frames : 0u);
        for (uint32_t n = 0; n < read.video.size(); ++n)
        {
            const FrameRecord& r = read.video[n];
            // A wrong number ends the test at once, since after one lost or repeated frame the
            // later ones would be off as well.
            ASSERT_EQ(r.number, static_cast<int32_t>(n)) << "frame " << n;
            EXPECT_EQ(r.time_ms, TestMedia::FrameTimeMs(clip, n)) << "frame " << n;
            EXPECT_EQ(r.fingerprint, TestMedia::ExpectedFingerprint(n, program.height))
                << "frame " << n;
            EXPECT_EQ(r.stream_index, 0);
            EXPECT_EQ(r.interlaced, clip.interlaced) << "frame " << n;
            if (clip.interlaced)
            {
                EXPECT_TRUE(r.top_field_first) << "frame " << n;
            }
        }

        // Audio: contiguous, monotonic timestamps covering the whole track. Matroska keeps
        // milliseconds, exact only for tracks of whole-millisecond frames (the PCM ones).
        const int64_t tolerance = clip.container == TestMedia::Container::kMkv &&
                                          program.audio == TestMedia::AudioCoding::kAac
                                      ? program.sample_rate / 1000
                                      : 0;
        // The sample count of the frames read so far, which is where the next frame should start.
        // It is built from samples and not from timestamps, so rounding in the timestamps does not
        // add up over the track.
        int64_t expected_position = 0;
        // Starts below zero so that a first timestamp of 0 passes the strict comparison.
        int64_t last_timestamp = -1;
        for (const FrameRecord& r : read.audio)
        {
            ASSERT_GT(r.timestamp, last_timestamp);
            last_timestamp = r.timestamp;
            // Converts 100 ns units to samples, and the added half unit rounds to the nearest one.
            // At 48000 Hz a timestamp of 213333 comes to 1023.998 and must give 1024; plain
            // division would give 1023.
            const int64_t position = (r.timestamp * program.sample_rate + 5000000) / 10000000;
            // At 48000 Hz the tolerance for AAC in Matroska is 48 samples, one millisecond.
            // Elsewhere it is 0, so a gap or overlap of a single sample fails.
            ASSERT_LE(std::llabs(position - expected_position), tolerance)
                << "audio at " << r.timestamp;
            if (program.audio == TestMedia::AudioCoding::kPcmPosition)
            {
                // These clips carry their sample position in the sound itself, which shows that
                // the content, and not just the timestamp, belongs at this place.
                ASSERT_EQ(r.first_position, position) << "audio at " << r.timestamp;
            }
            expected_position += r.samples;
        }
        if (program.audio != TestMedia::AudioCoding::kNone)
        {
            // Widened to 64 bits before multiplying: 100000 ms at 48000 Hz is 4800000000 before
            // the division, more than 32 bits hold.
            const int64_t total =
                static_cast<int64_t>(program.audio_ms) * program.sample_rate / 1000;
            // AAC adds its encoder delay and pads the last frame.
            EXPECT_GE(expected_position, total);
            EXPECT_LE(expected_position,
                      total + (program.audio == TestMedia::AudioCoding::kAac ? 2048 : 0));
        }
        else
        {
            EXPECT_TRUE(read.audio.empty());
        }
    }
}

// GoogleTest wants parameter names to be unique within a suite, so two files in one list must not
// differ only in characters that ParamName replaces.
INSTANTIATE_TEST_SUITE_P(GeneratedClips, StraightReadTest,
                         ::testing::ValuesIn(TestMedia::AllClips()), ParamName);
INSTANTIATE_TEST_SUITE_P(OtherRates, StraightReadTest, ::testing::ValuesIn(TestMedia::RateClips()),
                         ParamName);
INSTANTIATE_TEST_SUITE_P(OtherRatesWithSound, StraightReadTest,
                         ::testing::ValuesIn(TestMedia::SoundRateClips()), ParamName);

// Decoding threads deliver the frames of every kind in the order a plain decoder does, for any
// thread count: worker threads make a decoder give each picture some packets late.
TEST(DecodeThreadsTest, DeliveryOrderIsTheSameForEveryThreadCount)
{
    for (const TestMedia::ClipInfo* clip :
         {&TestMedia::kPcmPositionMov, &TestMedia::kLongGopMkv, &TestMedia::kSubtitledMkv})
    {
        SCOPED_TRACE(clip->file);
        HostPtr host = MakeHost();
        ASSERT_TRUE(host);
        // The plain source is opened before any thread count is set and stays open, as it also
        // supplies the reference after each seek.
        SourcePtr plain = OpenClip(host.get(), *clip);
        ASSERT_TRUE(plain);
        const std::vector<FrameRecord> reference = ReadAll(plain.get(), 0);
        // Two empty readings would compare equal, so the reference must hold frames.
        ASSERT_FALSE(reference.empty());
        for (const char* threads : {"2", "3", "8"})
        {
            SCOPED_TRACE(std::string("threads ") + threads);
            // The thread count is a setting of the host, so it is made before the source that is
            // to use it is opened.
            ASSERT_TRUE(SetReferenceHostSetting(host.get(), "decodeThreads", threads));
            SourcePtr threaded = OpenClip(host.get(), *clip, "usemultithreaddecode=1");
            ASSERT_TRUE(threaded);
            const std::vector<FrameRecord> got = ReadAll(threaded.get(), 0);
            ASSERT_EQ(got.size(), reference.size());
            for (size_t i = 0; i < got.size(); ++i)
            {
                SCOPED_TRACE("frame " + std::to_string(i));
                // The kinds are compared position by position, so a change in how sound, pictures
                // and subtitles interleave fails even if each kind is in order by itself.
                ASSERT_EQ(got[i].kind, reference[i].kind);
                EXPECT_EQ(got[i].time_ms, reference[i].time_ms);
                EXPECT_EQ(got[i].timestamp, reference[i].timestamp);
                EXPECT_EQ(got[i].picture_hash, reference[i].picture_hash);
            }
            // After a seek the order holds too.
            ASSERT_TRUE(plain->Seek(1234));
            // Both sources have been read by now, so both are sought to the same time before they
            // are compared again.
            ASSERT_TRUE(threaded->Seek(1234));
            const std::vector<FrameRecord> plain_after = ReadAll(plain.get(), 0, false, 60);
            const std::vector<FrameRecord> threaded_after = ReadAll(threaded.get(), 0, false, 60);
            ASSERT_EQ(threaded_after.size(), plain_after.size());
            for (size_t i = 0; i < plain_after.size(); ++i)
            {
                ASSERT_EQ(threaded_after[i].kind, plain_after[i].kind) << "after seek " << i;
                EXPECT_EQ(threaded_after[i].picture_hash, plain_after[i].picture_hash)
                    << "after seek " << i;
            }
        }
    }
}

// Asking for one kind never loses the other: the frames wait, in order.
TEST(WantedKindTest, FramesOfTheOtherKindWaitInOrder)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    const TestMedia::ClipInfo& clip = TestMedia::kPcmPositionMov;
    SourcePtr straight = OpenClip(host.get(), clip);
    ASSERT_TRUE(straight);
    // Each pattern must end up with the same video and audio lists as this straight reading.
    const HostTests::StraightRead reference = HostTests::ReadStraight(straight.get());

    struct Pattern
    {
        const char* name;
        // 1 asks for video, 2 for audio and 0 for whichever comes next.
        std::vector<int32_t> kinds; // repeated until the source ends
    } patterns[] = {
        {"video first", {1}},       {"audio first", {2}},
        {"alternating", {1, 2}},    {"two audio per video", {2, 2, 1}},
        {"any then video", {0, 1}},
    };
    for (const Pattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        SourcePtr source = OpenClip(host.get(), clip);
        ASSERT_TRUE(source);
        std::vector<FrameRecord> video, audio;
        FrameRecord r;
        // Follow the pattern until it reaches the end of one kind, then drain the rest.
        for (size_t i = 0;; ++i)
        {
            // With {2, 2, 1}, reads 0 and 1 ask for audio, read 2 for video and read 3 for audio
            // again.
            const int32_t kind = pattern.kinds[i % pattern.kinds.size()];
            if (!ReadOne(source.get(), kind, &r))
                break;
            (r.kind == Zentro::kStreamVideo ? video : audio).push_back(r);
        }
        // The kind that ended the loop above has nothing left, and the other one may still have
        // many frames waiting. With "video first" all of the sound is collected here.
        for (int32_t kind : {1, 2})
            while (ReadOne(source.get(), kind, &r))
                (r.kind == Zentro::kStreamVideo ? video : audio).push_back(r);
        ASSERT_EQ(video.size(), reference.video.size());
        ASSERT_EQ(audio.size(), reference.audio.size());
        for (size_t i = 0; i < video.size(); ++i)
            EXPECT_EQ(video[i].picture_hash, reference.video[i].picture_hash) << "video " << i;
        for (size_t i = 0; i < audio.size(); ++i)
            EXPECT_EQ(audio[i].first_position, reference.audio[i].first_position) << "audio " << i;
    }
}

TEST(SelectionTest, ExtendedSourceTellsEachFramesSelection)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ImporterPtr importer(host->CreateImporterByName("FFmpegImporter"));
    ASSERT_TRUE(importer);
    ASSERT_TRUE(importer->Open(MediaFile(TestMedia::kSubtitledMkv.file).c_str())) << ErrorMessage();
    // Audio first, then the subtitles, then video: positions 0, 1, 2.
    const Zentro::AVStreamSelection selections[] = {
        {1, Zentro::kStreamAudio, false},
        {2, Zentro::kStreamSubtitle, false},
        {0, Zentro::kStreamVideo, true},
    };
    SourcePtr source(importer->CreateSourceExt(-2, selections, 3));
    ASSERT_TRUE(source) << ErrorMessage();
    auto* ext = static_cast<Zentro::IAVSourceExt*>(source->QueryInterface("avsourceextinterface"));
    ASSERT_TRUE(ext);
    int32_t value = -1;
    // The count comes back twice, as the return value and through the pointer.
    EXPECT_EQ(ext->GetSelectionCount(0, &value), 3u);
    EXPECT_EQ(value, 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        int32_t id = -1, kind = -1;
        EXPECT_EQ(ext->GetSelectedStreamId(i, &id), 1u);
        EXPECT_EQ(id, selections[i].id);
        EXPECT_TRUE(ext->GetSelectionKind(i, &kind));
        EXPECT_EQ(kind, static_cast<int32_t>(selections[i].kind));
    }
    // Position 3 is one past the last selection, so no stream is reported.
    EXPECT_EQ(ext->GetSelectedStreamId(3, &value), 0u);

    const std::vector<FrameRecord> frames = ReadAll(source.get(), 0);
    std::vector<FrameRecord> cues;
    size_t video = 0;
    for (const FrameRecord& r : frames)
    {
        // A frame's stream_index is its place in the selections, not its stream id: video has id 0
        // but is expected at 2.
        const uint32_t expected_index = r.kind == Zentro::kStreamAudio      ? 0
                                        : r.kind == Zentro::kStreamSubtitle ? 1
                                                                            : 2;
        EXPECT_EQ(r.stream_index, static_cast<int32_t>(expected_index));
        if (r.kind == Zentro::kStreamSubtitle)
            cues.push_back(r);
        video += r.kind == Zentro::kStreamVideo;
    }
    EXPECT_EQ(video, TestMedia::kSubtitledMkv.programs[0].frames);
    ASSERT_EQ(cues.size(), TestMedia::kSubtitleCueCount);
    for (size_t i = 0; i < cues.size(); ++i)
    {
        EXPECT_EQ(cues[i].time_ms, TestMedia::kSubtitleCues[i].start_ms);
        EXPECT_EQ(cues[i].duration_ms, static_cast<uint32_t>(TestMedia::kSubtitleCues[i].end_ms -
                                                             TestMedia::kSubtitleCues[i].start_ms));
        // The cue's text only has to contain the expected words, so anything around them is
        // accepted.
        EXPECT_NE(cues[i].text.find(TestMedia::kSubtitleCues[i].text), std::string::npos)
            << cues[i].text;
    }
    int32_t position = -1;
    // Asked after everything has been read, so the subtitle selection, at position 1, stands at
    // the start of its last cue, not at its end.
    EXPECT_TRUE(ext->GetSelectionPosition(1, &position));
    EXPECT_EQ(position, TestMedia::kSubtitleCues[TestMedia::kSubtitleCueCount - 1].start_ms);
}

} // namespace
