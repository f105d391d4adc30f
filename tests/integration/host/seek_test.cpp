// Frame-exact seeking: after Seek(t) the first video frame is the first whose time is >= t and
// the first audio sample is the sample at t, both equal to what a straight read delivers there.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "media_reading.h"

using namespace IntegrationSupport;
using HostTests::OpenClip;

namespace
{

// The tone (amplitude 0.5, at most 1 kHz) changes by up to 0.065 from one sample to the next at
// 48 kHz, so a shift of a single sample exceeds this; the decoder's own noise stays far below.
constexpr float kLossyTolerance = 0.005f;

struct SeekCase
{
    const TestMedia::ClipInfo* clip;
    const char* query;
    // Video frames compared with the straight read after each seek (besides the first): the
    // pictures after a cut into a B-frame stream depend on every reference picture before it.
    uint32_t frames_after = 0;
};

std::string CaseName(const ::testing::TestParamInfo<SeekCase>& info)
{
    std::string name = std::string(info.param.clip->file) + (*info.param.query ? "_threads" : "") +
                       (info.param.frames_after ? "_following" : "");
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class SeekStressTest : public ::testing::TestWithParam<SeekCase>
{
};

TEST_P(SeekStressTest, RandomSeeksMatchStraightRead)
{
    const TestMedia::ClipInfo& clip = *GetParam().clip;
    const TestMedia::ProgramInfo& program = clip.programs[0];
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    SourcePtr straight = OpenClip(host.get(), clip, GetParam().query);
    ASSERT_TRUE(straight);
    const HostTests::StraightRead reference = HostTests::ReadStraight(straight.get());
    ASSERT_EQ(reference.video.size(), program.frames);

    SourcePtr source = OpenClip(host.get(), clip, GetParam().query);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->IsSeekable());
    const uint32_t video_ms = TestMedia::VideoDurationMs(clip);
    std::mt19937 random(20240917u);
    std::uniform_int_distribution<uint32_t> pick(0, video_ms - 1);
    float max_lossy_difference = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t t = pick(random);
        SCOPED_TRACE("seek " + std::to_string(i) + " to " + std::to_string(t) + " ms");
        ASSERT_TRUE(source->Seek(t)) << ErrorMessage();
        EXPECT_EQ(source->GetPosition(), t);

        const uint32_t n = TestMedia::FirstFrameAtOrAfter(clip, static_cast<int32_t>(t));
        FrameRecord video;
        if (n < program.frames)
        {
            ASSERT_TRUE(ReadOne(source.get(), Zentro::kStreamVideo, &video)) << ErrorMessage();
            EXPECT_EQ(video.number, static_cast<int32_t>(n));
            EXPECT_EQ(video.time_ms, TestMedia::FrameTimeMs(clip, n));
            EXPECT_EQ(video.picture_hash, reference.video[n].picture_hash);
            EXPECT_EQ(source->GetPosition(), static_cast<uint32_t>(video.time_ms));
            FrameRecord next;
            for (uint32_t k = n + 1; k < std::min(program.frames, n + 1 + GetParam().frames_after);
                 ++k)
            {
                ASSERT_TRUE(ReadOne(source.get(), Zentro::kStreamVideo, &next)) << ErrorMessage();
                ASSERT_EQ(next.time_ms, reference.video[k].time_ms) << "frame " << k;
                ASSERT_EQ(next.picture_hash, reference.video[k].picture_hash) << "frame " << k;
            }
        }

        // The audio read meanwhile waited in the queue: the first audio frame starts at t.
        FrameRecord audio;
        const int64_t sample = (static_cast<int64_t>(t) * program.sample_rate + 999) / 1000;
        ASSERT_TRUE(ReadOne(source.get(), Zentro::kStreamAudio, &audio, true)) << ErrorMessage();
        EXPECT_EQ(audio.timestamp, sample * 10000000 / program.sample_rate);
        if (program.audio == TestMedia::AudioCoding::kPcmPosition)
        {
            EXPECT_EQ(audio.first_position, sample);
        }
        else
        {
            // Lossy audio: the decoder was primed, so the samples are the straight read's up
            // to the decoder's own noise (noise substitution is random, not state-free).
            ASSERT_LE(static_cast<size_t>(sample) + audio.first_channel.size(),
                      reference.samples.size());
            float worst = 0.0f;
            for (size_t k = 0; k < audio.first_channel.size(); ++k)
                worst = std::max(worst,
                                 std::fabs(audio.first_channel[k] - reference.samples[sample + k]));
            EXPECT_LT(worst, kLossyTolerance);
            max_lossy_difference = std::max(max_lossy_difference, worst);
        }
    }
    RecordProperty("max_lossy_difference", std::to_string(max_lossy_difference));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, SeekStressTest,
    ::testing::Values(SeekCase{&TestMedia::kLongGopMkv, ""}, SeekCase{&TestMedia::kLongGopMp4, ""},
                      SeekCase{&TestMedia::kLongGopMkv, "usemultithreaddecode=1"},
                      SeekCase{&TestMedia::kTwoProgramsTs, ""}, SeekCase{&TestMedia::kVfrMkv, ""},
                      SeekCase{&TestMedia::kPcmPositionMov, ""},
                      SeekCase{&TestMedia::kBFramesMkv, "", 40},
                      SeekCase{&TestMedia::kBFramesMkv, "usemultithreaddecode=1", 40}),
    CaseName);

// Leaving out the pictures before the target that nothing references changes nothing that is
// delivered after a seek, nor the order of the kinds, with or without decoding threads.
TEST(CheapPrerollTest, DeliversWhatFullPrerollDelivers)
{
    const TestMedia::ClipInfo& clip = TestMedia::kBFramesMkv;
    for (const char* query : {"", "usemultithreaddecode=1"})
    {
        SCOPED_TRACE(query);
        HostPtr full_host = MakeHost();
        HostPtr cheap_host = MakeHost();
        ASSERT_TRUE(full_host && cheap_host);
        ASSERT_TRUE(SetReferenceHostSetting(full_host.get(), "cheapPreroll", "0"));
        SourcePtr full = OpenClip(full_host.get(), clip, query);
        SourcePtr cheap = OpenClip(cheap_host.get(), clip, query);
        ASSERT_TRUE(full && cheap);
        for (uint32_t t : {0u, 1u, 170u, 1999u, 4321u, 9950u})
        {
            SCOPED_TRACE("seek to " + std::to_string(t) + " ms");
            ASSERT_TRUE(full->Seek(t));
            ASSERT_TRUE(cheap->Seek(t));
            const std::vector<FrameRecord> want = ReadAll(full.get(), 0, false, 40);
            const std::vector<FrameRecord> got = ReadAll(cheap.get(), 0, false, 40);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
            {
                ASSERT_EQ(got[i].kind, want[i].kind) << "frame " << i;
                EXPECT_EQ(got[i].time_ms, want[i].time_ms) << "frame " << i;
                EXPECT_EQ(got[i].timestamp, want[i].timestamp) << "frame " << i;
                EXPECT_EQ(got[i].picture_hash, want[i].picture_hash) << "frame " << i;
            }
        }
    }
}

// Edges: the start, the last frame, and past the end.
TEST(SeekEdgeTest, StartLastFrameAndPastTheEnd)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    const TestMedia::ClipInfo& clip = TestMedia::kLongGopMkv;
    SourcePtr source = OpenClip(host.get(), clip);
    ASSERT_TRUE(source);
    FrameRecord r;
    const uint32_t last = clip.programs[0].frames - 1;
    ASSERT_TRUE(source->Seek(static_cast<uint32_t>(TestMedia::FrameTimeMs(clip, last))));
    ASSERT_TRUE(ReadOne(source.get(), Zentro::kStreamVideo, &r));
    EXPECT_EQ(r.number, static_cast<int32_t>(last));
    EXPECT_FALSE(ReadOne(source.get(), Zentro::kStreamVideo, &r));

    ASSERT_TRUE(source->Seek(0));
    EXPECT_FALSE(source->IsEnd());
    ASSERT_TRUE(ReadOne(source.get(), Zentro::kStreamVideo, &r));
    EXPECT_EQ(r.number, 0);

    ASSERT_TRUE(source->Seek(TestMedia::VideoDurationMs(clip) + 5000));
    EXPECT_EQ(ReadAll(source.get(), 0).size(), 0u);
    EXPECT_TRUE(source->IsEnd());
}

TEST(SeekEdgeTest, AudioOnlyClipPositionFollowsAudio)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    SourcePtr source = OpenClip(host.get(), TestMedia::kAudioOnlyM4a);
    ASSERT_TRUE(source);
    uint32_t has_video = 9, has_audio = 9;
    source->GetStreams(&has_video, &has_audio);
    EXPECT_EQ(has_video, 0u);
    EXPECT_EQ(has_audio, 1u);
    ASSERT_TRUE(source->Seek(1234));
    EXPECT_EQ(source->GetPosition(), 1234u);
    FrameRecord r;
    ASSERT_TRUE(ReadOne(source.get(), 0, &r));
    EXPECT_EQ(r.timestamp, 12340000);
    EXPECT_EQ(source->GetPosition(), 1234u);
    ASSERT_TRUE(ReadOne(source.get(), 0, &r));
    EXPECT_EQ(source->GetPosition(), static_cast<uint32_t>(r.timestamp / 10000));
}

} // namespace
