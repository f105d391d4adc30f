#include <gtest/gtest.h>

#include "trim/replace_audio_reader.h"
#include "unit/support/scripted_host.h"

namespace
{

using cliprow_test::DecodePosition;
using cliprow_test::ScriptedSource;
using cliprow_test::SourceScript;
using Zentro::CReplaceAudioReader;

// 48 kHz stereo 16-bit, frames of 1024 samples carrying their stream position.
SourceScript Track(uint32_t frames, uint32_t samples = 1024)
{
    SourceScript script;
    script.AddAudioRun(0, frames, samples, 48000, 2, 0);
    return script;
}

bool AllZero(Zentro::IRawAudioFrame* frame)
{
    uint32_t size = 0;
    const uint8_t* data = frame->GetPlane(0, &size);
    for (uint32_t i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return size > 0;
}

class ReplaceAudioReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { cliprow_test::ResetScriptedWorld(); }
    void TearDown() override { EXPECT_EQ(cliprow_test::Live().owned_frame_releases, 0); }
};

TEST_F(ReplaceAudioReaderTest, HandsOutFixedLengthsWithRunningTimestamps)
{
    ScriptedSource track(Track(200));
    CReplaceAudioReader reader;
    reader.Open(&track, false, 0, -1, 0, false);
    uint64_t position = 0;
    for (int i = 0; i < 20; ++i)
    {
        Zentro::IRawAudioFrame* frame = reader.Read(66);
        ASSERT_NE(frame, nullptr);
        uint32_t size = 0;
        frame->GetPlane(0, &size);
        EXPECT_EQ(size, 12672u);
        EXPECT_EQ(frame->GetSampleCount(), 3168u);
        EXPECT_EQ(frame->GetTimestamp(), 660000LL * i);
        // No sample is lost or repeated between frames.
        EXPECT_EQ(DecodePosition(frame, 0), position % 32768) << "frame " << i;
        position += 3168;
    }
}

TEST_F(ReplaceAudioReaderTest, LoopStartsAgainAtTrimStartWithoutAGap)
{
    // 10 frames of 1024 samples: 213 ms; looping from 0.
    ScriptedSource track(Track(10));
    CReplaceAudioReader reader;
    reader.Open(&track, true, 0, -1, 0, false);
    uint64_t delivered = 0;
    for (int i = 0; i < 8; ++i)
    {
        Zentro::IRawAudioFrame* frame = reader.Read(66);
        EXPECT_EQ(frame->GetTimestamp(), 660000LL * i);
        EXPECT_EQ(DecodePosition(frame, 0), delivered % 10240) << "frame " << i;
        EXPECT_FALSE(AllZero(frame));
        delivered += frame->GetSampleCount();
    }
    EXPECT_GE(track.log().seeks.size(), 3u); // the Open and at least two loops
}

TEST_F(ReplaceAudioReaderTest, EndWithoutLoopGivesSilenceAndTimestampsGoOn)
{
    ScriptedSource track(Track(3));
    CReplaceAudioReader reader;
    reader.Open(&track, false, 0, -1, 0, false);
    Zentro::IRawAudioFrame* frame = nullptr;
    for (int i = 0; i < 40; ++i)
    {
        frame = reader.Read(66);
        EXPECT_EQ(frame->GetTimestamp(), 660000LL * i) << "frame " << i;
        EXPECT_EQ(frame->GetSampleCount(), 3168u);
    }
    EXPECT_TRUE(AllZero(frame));
}

TEST_F(ReplaceAudioReaderTest, TrimEndWithLoopResumesAtTrimStart)
{
    SourceScript script = Track(1000);
    for (auto& event : script.events)
        event.audio.format = Zentro::kSampleS32; // positions without wrapping
    ScriptedSource track(script);
    CReplaceAudioReader reader;
    reader.Open(&track, true, 2000, 2200, 0, false);
    ASSERT_EQ(track.log().seeks.size(), 1u);
    EXPECT_EQ(track.log().seeks[0], 2000u);
    for (int i = 0; i < 10; ++i)
    {
        Zentro::IRawAudioFrame* frame = reader.Read(66);
        ASSERT_EQ(frame->GetSampleCount(), 3168u);
        // Every sample handed out comes from the frames starting in [2 s, 2.2 s).
        for (uint32_t k = 0; k < frame->GetSampleCount(); ++k)
        {
            const uint64_t pos = DecodePosition(frame, k);
            ASSERT_GE(pos, 96000u) << "frame " << i << " sample " << k;
            ASSERT_LT(pos, 105600u + 1024u) << "frame " << i << " sample " << k;
        }
    }
    // The first frame at or after 2.2 s was never used: the track was sought back.
    EXPECT_GE(track.log().seeks.size(), 2u);
    for (size_t i = 1; i < track.log().seeks.size(); ++i)
        EXPECT_EQ(track.log().seeks[i], 2000u);
}

// Where Open positions the track: at its range's start plus startMs (where in the item the
// reading begins, or for the shared track the timeline time), wrapped into the range when
// looping.
TEST_F(ReplaceAudioReaderTest, OpenPositionsTheTrackWhereTheReadingBegins)
{
    struct OpenCase
    {
        const char* name;
        bool loop;
        int32_t trim_start;
        int32_t trim_end;
        int32_t item;
        bool shared;
        int32_t start_ms;
        std::vector<uint32_t> seeks;
    };
    const std::vector<OpenCase> cases = {
        {"own track from the item's start", false, 500, -1, 3, false, 0, {500}},
        {"own track after a seek into the item", false, 500, -1, 3, false, 1000, {1500}},
        {"own track past its range without loop", false, 0, 2200, 0, false, 5000, {5000}},
        {"looped range wraps", true, 2000, 2200, 0, false, 300, {2100}},
        {"shared, at the timeline's start", false, 0, -1, 0, true, 0, {0}},
        {"shared, a later item where its share begins", false, 0, -1, 3, true, 2500, {2500}},
        {"shared and looped wraps", true, 0, 2000, 3, true, 4500, {500}},
        {"no trim start leaves the track alone", false, -1, -1, 0, false, 700, {}},
    };
    for (const OpenCase& c : cases)
    {
        ScriptedSource track(Track(1000));
        CReplaceAudioReader reader;
        reader.Open(&track, c.loop, c.trim_start, c.trim_end, c.item, c.shared, c.start_ms);
        EXPECT_EQ(track.log().seeks, c.seeks) << c.name;
    }
}

// A decoder that gives one plane per channel (AAC's float planes): the reader's frames are
// interleaved and every channel of every sample keeps its own value, across frame boundaries.
TEST_F(ReplaceAudioReaderTest, PlanarTrackIsHandedOutInterleaved)
{
    struct PlanarCase
    {
        const char* name;
        uint32_t format;
        uint32_t channels;
        uint32_t samples; // per decoded frame
    };
    const std::vector<PlanarCase> cases = {
        {"float stereo, AAC-sized frames", Zentro::kSampleF32, 2, 1024},
        {"16-bit six channels, short frames", Zentro::kSampleS16, 6, 480},
    };
    for (const PlanarCase& c : cases)
    {
        SourceScript script;
        script.AddAudioRun(0, 100, c.samples, 48000, c.channels, 0);
        for (auto& event : script.events)
        {
            event.audio.format = c.format;
            event.audio.interleaved = false;
        }
        ScriptedSource track(script);
        CReplaceAudioReader reader;
        reader.Open(&track, false, 0, -1, 0, false);
        uint64_t position = 0;
        for (int i = 0; i < 8; ++i)
        {
            Zentro::IRawAudioFrame* frame = reader.Read(66);
            ASSERT_NE(frame, nullptr) << c.name;
            EXPECT_TRUE(frame->IsInterleaved()) << c.name;
            EXPECT_EQ(frame->GetSampleFormat(), c.format) << c.name;
            EXPECT_EQ(frame->GetChannels(), c.channels) << c.name;
            uint32_t size = 0;
            ASSERT_NE(frame->GetPlane(0, &size), nullptr) << c.name;
            EXPECT_EQ(size, 3168u * c.channels * Zentro::BytesPerSample(c.format)) << c.name;
            ASSERT_EQ(frame->GetSampleCount(), 3168u) << c.name;
            const uint64_t modulus = cliprow_test::PositionModulus(c.format);
            for (uint32_t k = 0; k < frame->GetSampleCount(); ++k)
                for (uint32_t channel = 0; channel < c.channels; ++channel)
                    ASSERT_EQ(DecodePosition(frame, k, channel), (position + k) % modulus)
                        << c.name << " frame " << i << " sample " << k << " channel " << channel;
            position += 3168;
        }
    }
}

TEST_F(ReplaceAudioReaderTest, TrackWithoutAudioGivesDefaultSilence)
{
    SourceScript script;
    script.AddVideoRun(0, 5);
    ScriptedSource track(script);
    CReplaceAudioReader reader;
    reader.Open(&track, false, -1, -1, 0, false);
    Zentro::IRawAudioFrame* frame = reader.Read(66);
    EXPECT_EQ(frame->GetSampleFormat(), Zentro::kSampleS16);
    EXPECT_EQ(frame->GetChannels(), 2u);
    EXPECT_EQ(frame->GetSampleRate(), 44100u);
    EXPECT_EQ(frame->GetSampleCount(), 2910u);
    EXPECT_TRUE(AllZero(frame));
    EXPECT_EQ(frame->GetTimestamp(), 0);
}

TEST_F(ReplaceAudioReaderTest, TrackWithoutStartMarksAndShortFramesStillFillsAFrame)
{
    // A track that reports no stream flags leaves them all set on every read; frames of
    // 10 ms never reach 66 ms in one read.
    SourceScript script = Track(100, 480);
    script.report_start_marks = false;
    ScriptedSource track(script);
    CReplaceAudioReader reader;
    reader.Open(&track, false, 0, -1, 0, false);
    // No sample is lost between reads: what one read queued beyond 66 ms comes next.
    uint64_t position = 0;
    for (int i = 0; i < 12; ++i)
    {
        Zentro::IRawAudioFrame* frame = reader.Read(66);
        ASSERT_EQ(frame->GetSampleCount(), 3168u);
        EXPECT_FALSE(AllZero(frame));
        EXPECT_EQ(DecodePosition(frame, 0), position % 32768) << "frame " << i;
        position += 3168;
    }
}

TEST_F(ReplaceAudioReaderTest, QueuedDurationFollowsTheFrameFormat)
{
    ScriptedSource track(Track(10));
    CReplaceAudioReader reader;
    reader.Open(&track, false, 0, -1, 0, false);
    EXPECT_EQ(reader.GetQueuedDuration(), 0u);
    reader.Read(10);
    // One 1024-sample frame was queued (21.3 ms) and 10 ms handed out.
    EXPECT_EQ(reader.GetQueuedDuration(), 11u);
}

} // namespace
