#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "trim/accurate_trimmed_av_source.h"
#include "unit/support/log_capture.h"
#include "unit/trim/reader_drain.h"
#include "unit/trim/trim_fixture.h"
#include "utils/frame_fingerprint.h"

namespace
{

using namespace cliprow_test;
using Zentro::CAccruateTrimedAVSource;

constexpr int32_t kStartFeature = 7777;
constexpr int32_t kEndFeature = 8888;

struct AccurateArgs
{
    int32_t trim_start = 10000;
    int32_t trim_end = 14000;
    int32_t start_feature = kStartFeature;
    int32_t end_feature = kEndFeature;
    int32_t offset = 5000;
    bool audio = true;
    bool video = true;
    int32_t length = 4040; // the share: 10000..14000 and the end frame's 40 ms
    int32_t source_position = 10000;
};

using ReaderPtr = std::unique_ptr<CAccruateTrimedAVSource, void (*)(CAccruateTrimedAVSource*)>;

ReaderPtr MakeReader(Zentro::IAVSource* clip, const AccurateArgs& a)
{
    return {new CAccruateTrimedAVSource(clip, nullptr, a.trim_start, a.trim_end, a.start_feature,
                                        a.end_feature, a.offset, a.audio, a.video, false, 2,
                                        "clip.mp4", 0, -1, 0, false, a.length, a.source_position),
            [](CAccruateTrimedAVSource* r) { r->Destroy(); }};
}

// 20 s at 25 fps with 48 kHz audio in 20 ms frames; the frames at 10000 and 14000 carry the
// start and end features, every other frame feature 0.
SourceScript FeatureClip(int32_t start_at = 10000, int32_t end_at = 14000)
{
    SourceScript script = TrimFixture::Clip(20000);
    script.clip->feature_of = [start_at, end_at](uint64_t, int32_t time) {
        return time == start_at ? kStartFeature : time == end_at ? kEndFeature : 0;
    };
    return script;
}

class AccurateTrimTest : public TrimFixture
{
};

TEST_F(AccurateTrimTest, FeatureIsTheSumOfTheFirstPlanesDiagonal)
{
    for (int32_t feature : {0, 1, 300, 7777, 12240})
    {
        VideoFrameSpec frame_spec;
        frame_spec.feature = feature;
        ScriptedVideoFrame frame(frame_spec, ScriptedVideoFrame::Owner::Source);
        EXPECT_EQ(CAccruateTrimedAVSource::Feature(&frame), feature);
    }
    // A picture narrower than it is tall, laid out tightly as a host does: the diagonal leaves
    // the plane after 57 rows, and the feature is what lies inside it.
    VideoFrameSpec narrow;
    narrow.width = 8;
    narrow.height = 64;
    narrow.feature = 3000;
    ScriptedVideoFrame narrow_frame(narrow, ScriptedVideoFrame::Owner::Source);
    uint32_t row_bytes = 0, pitch = 0, rows = 0;
    narrow_frame.GetPlaneInfo(0, &row_bytes, &pitch, &rows);
    EXPECT_EQ(pitch, 8u);
    EXPECT_EQ(CAccruateTrimedAVSource::Feature(&narrow_frame), 3000);

    EXPECT_EQ(CAccruateTrimedAVSource::Feature(nullptr), -1);
    EXPECT_EQ(GetKeltoException()->GetCode(), Zentro::kErrBadPointer);
}

// A plane narrower than it is tall: the diagonal leaves the plane after `pitch` rows or so,
// and the sum stops there instead of reading past the plane's bytes.
TEST_F(AccurateTrimTest, FingerprintStaysInsideANarrowPlane)
{
    struct Case
    {
        uint32_t pitch, rows;
        uint32_t expected; // the diagonal of a plane whose byte k holds k % 7 + 1
    };
    // 4 x 10: rows 0..7 (offsets 0, 5, ..., 35 of 40 bytes); 2 x 300: rows 0..199; the others
    // hold their whole diagonal (300 rows at most).
    const Case table[] = {{4, 10, 29}, {16, 16, 61}, {2, 300, 799}, {400, 300, 1198}};
    for (const Case& c : table)
    {
        // Exactly rows x pitch bytes on the heap, so that a read past them is caught.
        const size_t size = static_cast<size_t>(c.pitch) * c.rows;
        std::unique_ptr<uint8_t[]> plane(new uint8_t[size]);
        for (size_t k = 0; k < size; ++k)
            plane[k] = static_cast<uint8_t>(k % 7 + 1);
        EXPECT_EQ(Zentro::PlaneFingerprint(plane.get(), c.pitch, c.rows), c.expected)
            << c.pitch << " x " << c.rows;
    }
    EXPECT_EQ(Zentro::PlaneFingerprint(nullptr, 4, 4), 0u);
}

TEST_F(AccurateTrimTest, FeatureMatchTable)
{
    struct Case
    {
        int32_t f, d;
        bool match;
    };
    const int32_t F = 5000;
    const Case table[] = {{F, 99999, true},    {F + 5, 40, true},   {F + 5, 2000, false},
                          {F + 9, 499, true},  {F - 9, -499, true}, {F + 10, 0, false},
                          {F + 5, 500, false}, {F - 10, 0, false}};
    for (const Case& c : table)
        EXPECT_EQ(CAccruateTrimedAVSource::FeatureMatches(c.f, c.d, F), c.match)
            << "f " << c.f << " d " << c.d;
}

TEST_F(AccurateTrimTest, ConstructionPositionsTheClipAheadOfTheStart)
{
    struct Case
    {
        int32_t trim_start;
        int32_t start_feature;
        bool video;
        uint32_t seek;
    };
    const Case table[] = {{10000, kStartFeature, true, 7000},
                          {2000, kStartFeature, true, 0},
                          {3000, kStartFeature, true, 0},
                          {10000, 0, true, 10000},
                          {10000, kStartFeature, false, 10000}};
    for (const Case& c : table)
    {
        SourceScript script = Clip(20000);
        script.clip->video = c.video;
        ScriptedSource clip(script);
        AccurateArgs args;
        args.trim_start = c.trim_start;
        args.source_position = c.trim_start;
        args.start_feature = c.start_feature;
        args.video = c.video;
        auto reader = MakeReader(&clip, args);
        ASSERT_FALSE(clip.log().seeks.empty());
        EXPECT_EQ(clip.log().seeks.back(), c.seek) << "trim start " << c.trim_start;
    }
}

TEST_F(AccurateTrimTest, StartSearchTakesTheMatchingFrame)
{
    struct Case
    {
        int32_t at_8000, at_9960, at_10000;
        int32_t expected_start;
    };
    // An exact match wins over a near one; of two exact matches the one nearest the trim
    // time (10000) wins.
    const Case table[] = {{kStartFeature + 5, 0, kStartFeature, 10000},
                          {kStartFeature, 0, kStartFeature, 10000},
                          {0, kStartFeature + 5, 0, 9960},
                          {0, kStartFeature + 5, kStartFeature, 10000}};
    for (const Case& c : table)
    {
        SourceScript script = Clip(20000);
        script.clip->feature_of = [c](uint64_t, int32_t t) {
            return t == 8000 ? c.at_8000 : t == 9960 ? c.at_9960 : t == 10000 ? c.at_10000 : 0;
        };
        ScriptedSource clip(script);
        AccurateArgs args;
        args.end_feature = 0;
        auto reader = MakeReader(&clip, args);
        Zentro::IRawVideoFrame* video = nullptr;
        Zentro::IRawAudioFrame* audio = nullptr;
        int32_t vt = -1;
        int64_t at = -1;
        do
        {
            ASSERT_TRUE(reader->ReadFrame(&video, &audio, &vt, &at, 0));
        } while (!video);
        EXPECT_EQ(video->GetTime(), 5000) << "start " << c.expected_start;
        EXPECT_EQ(vt, 0);
        const int32_t expected_feature = c.expected_start == 10000  ? c.at_10000
                                         : c.expected_start == 8000 ? c.at_8000
                                                                    : c.at_9960;
        EXPECT_EQ(FrameFeature(video), expected_feature) << "start " << c.expected_start;
        EXPECT_EQ(GetKeltoException()->GetCode(), 0u);
    }
}

TEST_F(AccurateTrimTest, MissingStartFeatureFallsBackToTheTrimTime)
{
    SourceScript script = Clip(20000); // no frame carries the feature
    ScriptedSource clip(script);
    AccurateArgs args;
    args.end_feature = 0;
    args.offset = 0;
    args.length = 4000;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    // A note, not an error: the next item's troubles must not be reported with this one's.
    EXPECT_EQ(GetKeltoException()->GetCode(), 0u);
    const auto video = result.Video();
    ASSERT_EQ(video.size(), 100u);
    EXPECT_EQ(video.front().time, 0);
    EXPECT_EQ(clip.log().seeks.back(), 10000u) << "played by time from the trim start";
    EXPECT_EQ(result.SamplesAt(48000), 4000u * 48);
    EXPECT_EQ(result.position_after, 4000);
}

// The media ends during the search: nothing is found, "read to end" is recorded, and nothing
// plays past the media. A media that ends after a frame matched records nothing.
TEST_F(AccurateTrimTest, MediaEndingDuringTheSearchRecordsReadToEndAndGivesNoSilence)
{
    struct Case
    {
        const char* name;
        int32_t match_at; // -1: no frame matches
        bool recorded;
    };
    for (const Case c : {Case{"no match", -1, true}, Case{"after a near match", 9960, false}})
    {
        SCOPED_TRACE(c.name);
        GetKeltoException()->ClearError();
        SourceScript script = Clip(11000);
        script.clip->feature_of = [c](uint64_t, int32_t t)
        { return t == c.match_at ? kStartFeature + 5 : 0; };
        ScriptedSource clip(script);
        AccurateArgs args;
        args.length = 1000; // what the media holds after the trim start
        auto reader = MakeReader(&clip, args);
        const DrainResult result = Drain(reader.get());
        EXPECT_LE(result.AudioLength(), 1000 * 10000);
        EXPECT_EQ(result.position_after, 5000 + 1000);
        if (c.recorded)
        {
            EXPECT_EQ(GetKeltoException()->GetCode(), Zentro::kErrGeneral);
            EXPECT_STREQ(GetKeltoException()->GetMessage(), "read to end");
        }
        else
        {
            EXPECT_EQ(GetKeltoException()->GetCode(), 0u) << GetKeltoException()->GetMessage();
        }
    }
}

// A host whose seeks land 400 ms late: the search, begun at 7400 instead of 7000, finds the
// start frame at 9960 (a near match, or an exact one off the trim time) and reads past it; going
// back to its time lands at 10360, so the reader goes back to where the search began, which
// landed before it, and the item starts with that frame and its sound.
TEST_F(AccurateTrimTest, StartFrameIsFoundAgainOnAHostWhoseSeeksLandLate)
{
    for (const int32_t feature : {kStartFeature + 5, kStartFeature})
    {
        SCOPED_TRACE(feature == kStartFeature ? "exact match" : "near match");
        SourceScript script = Clip(20000);
        script.clip->feature_of = [feature](uint64_t, int32_t t)
        { return t == 9960 ? feature : 0; };
        script.seek = SourceScript::SeekRule::Offset;
        script.seek_offset_ms = 400;
        ScriptedSource clip(script);
        AccurateArgs args;
        args.end_feature = 0;
        auto reader = MakeReader(&clip, args);
        const DrainResult result = Drain(reader.get());
        const auto video = result.Video();
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(video.front().feature, feature);
        EXPECT_EQ(video.front().time, 5000);
        EXPECT_EQ(video.size(), 101u) << "every picture of the share from the start frame";
        const auto audio = result.Audio();
        ASSERT_FALSE(audio.empty());
        EXPECT_EQ(audio.front().first_position, 9960u * 48 % 32768);
        EXPECT_EQ(result.SamplesAt(48000), 4040u * 48);
        EXPECT_EQ(GetKeltoException()->GetCode(), 0u) << GetKeltoException()->GetMessage();
    }
}

// A still lead-in repeats the start picture: among the frames that match exactly the one
// nearest the trim time starts the item, also when the search has read past it.
TEST_F(AccurateTrimTest, StillLeadInStartsAtTheMatchNearestTheTrimTime)
{
    struct Case
    {
        const char* name;
        int32_t still_from, still_to; // frames in [from, to] carry the start feature
        uint32_t expected_start;
    };
    const Case table[] = {{"through_the_trim_time", 7000, 12000, 10000},
                          {"ending_before_it", 8000, 9400, 9400},
                          {"starting_after_it", 10400, 13000, 10400}};
    for (const Case& c : table)
    {
        SourceScript script = Clip(20000);
        script.clip->feature_of = [c](uint64_t, int32_t t)
        { return t >= c.still_from && t <= c.still_to ? kStartFeature : 0; };
        ScriptedSource clip(script);
        AccurateArgs args;
        args.end_feature = 0;
        auto reader = MakeReader(&clip, args);
        const DrainResult result = Drain(reader.get());
        const auto video = result.Video();
        ASSERT_EQ(video.size(), 101u) << c.name << ": every picture of the share";
        EXPECT_EQ(video.front().time, 5000) << c.name;
        EXPECT_EQ(video.front().feature, kStartFeature) << c.name;
        const auto audio = result.Audio();
        ASSERT_FALSE(audio.empty()) << c.name;
        EXPECT_EQ(audio.front().first_position, c.expected_start * 48 % 32768) << c.name;
        EXPECT_EQ(result.SamplesAt(48000), 4040u * 48) << c.name;
    }
}

struct AlignCase
{
    const char* name;
    int64_t first_audio; // ms; frames of 40 ms from here
    uint32_t first_samples;
};

class AccurateAlignTest : public TrimFixture, public ::testing::WithParamInterface<AlignCase>
{
};

TEST_P(AccurateAlignTest, AudioStartsExactlyAtTheStartFrame)
{
    const AlignCase& c = GetParam();
    SourceScript script;
    script.AddVideoRun(7000, 250);
    for (int64_t t = c.first_audio; t < 17000; t += 40)
        script.Add(ScriptEvent::Audio(t * 10000, 1920, 48000, 2, static_cast<uint64_t>(t) * 48));
    script.SortByTime();
    for (auto& e : script.events)
        if (e.type == ScriptEvent::Type::Video && e.video.time == 10000)
            e.video.feature = kStartFeature;
    ScriptedSource clip(script);
    AccurateArgs args;
    args.end_feature = 0;
    auto reader = MakeReader(&clip, args);
    const auto audio = Drain(reader.get()).Audio();
    ASSERT_GE(audio.size(), 2u);
    EXPECT_EQ(audio[0].ts, 50000000);
    EXPECT_EQ(audio[0].samples, c.first_samples);
    EXPECT_EQ(audio[0].first_position, 480000u % 32768); // the sample at 10000 ms
    EXPECT_EQ(audio[1].samples, 1920u);
    EXPECT_FALSE(audio[0].silent);
}

INSTANTIATE_TEST_SUITE_P(Starts, AccurateAlignTest,
                         ::testing::Values(AlignCase{"Straddling", 9900, 960},
                                           AlignCase{"OnTheStartFrame", 9880, 1920}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LandingCase
{
    const char* name;
    SourceScript::SeekRule rule;
    int32_t offset_ms;
};

class AccurateLandingTest : public TrimFixture, public ::testing::WithParamInterface<LandingCase>
{
};

TEST_P(AccurateLandingTest, FirstAndLastFramesAreTheFingerprintedOnes)
{
    const LandingCase& c = GetParam();
    SourceScript script = FeatureClip();
    script.seek = c.rule;
    script.seek_offset_ms = c.offset_ms;
    script.clip->key_interval_ms = 2000;
    ScriptedSource clip(script);
    AccurateArgs args; // offset 5000: a clip later on the timeline is searched as well
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    EXPECT_EQ(GetKeltoException()->GetCode(), 0u) << GetKeltoException()->GetMessage();

    const auto video = result.Video();
    ASSERT_EQ(video.size(), 101u);
    EXPECT_EQ(video.front().feature, kStartFeature);
    EXPECT_EQ(video.front().time, 5000);
    EXPECT_EQ(video.back().feature, kEndFeature);
    EXPECT_EQ(video.back().time, 9000);
    // Audio from the start frame's time to the end of the end frame, to the sample.
    const auto audio = result.Audio();
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio.front().ts, 50000000);
    EXPECT_EQ(audio.front().first_position, 480000u % 32768);
    EXPECT_EQ(result.SamplesAt(48000), 4040u * 48);
    ExpectContinuousAudio(result, 50000000);
    EXPECT_EQ(result.position_after, 9040);
}

INSTANTIATE_TEST_SUITE_P(
    Seeks, AccurateLandingTest,
    ::testing::Values(LandingCase{"Exact", SourceScript::SeekRule::Exact, 0},
                      LandingCase{"SecondEarly", SourceScript::SeekRule::Offset, -1000},
                      LandingCase{"HalfSecondEarly", SourceScript::SeekRule::Offset, -500},
                      LandingCase{"SecondLate", SourceScript::SeekRule::Offset, 1000},
                      LandingCase{"ThreeSecondsLate", SourceScript::SeekRule::Offset, 3000},
                      LandingCase{"PreviousKeyFrame", SourceScript::SeekRule::PreviousKey, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An end fingerprint that no longer names the item's last picture (the clip was replaced or
// re-encoded) keeps the share and logs a note naming the item, as a stale start fingerprint
// does; one that names it logs nothing.
TEST_F(AccurateTrimTest, StaleEndFeatureKeepsTheShareAndIsNoted)
{
    for (const bool stale : {true, false})
    {
        SCOPED_TRACE(stale ? "stale" : "the last picture's");
        LogCapture log;
        ASSERT_TRUE(log.ok());
        ScriptedSource clip(FeatureClip(10000, stale ? -1 : 14000));
        auto reader = MakeReader(&clip, AccurateArgs());
        const DrainResult result = Drain(reader.get());
        EXPECT_EQ(GetKeltoException()->GetCode(), 0u);
        const auto video = result.Video();
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(video.back().time, 5000 + 4000);
        EXPECT_EQ(result.SamplesAt(48000), 4040u * 48);
        EXPECT_EQ(result.position_after, 9040);
        const std::string text = log.Text();
        EXPECT_EQ(stale, text.find("end frame feature 8888 near 14000 ms of clip.mp4") !=
                             std::string::npos)
            << text;
    }
}

// A seek into the item: the search still finds the start frame, and play goes on as far past
// it as the position asked for lies past the trim start, also when the start frame is not at
// the trim time.
TEST_F(AccurateTrimTest, SeekIntoTheItemGoesOnFromTheStartFrame)
{
    struct Case
    {
        int32_t start_frame_at;
        int32_t expected_first;
    };
    for (const Case c : {Case{10000, 11000}, Case{9960, 10960}})
    {
        ScriptedSource clip(FeatureClip(c.start_frame_at, 14000));
        AccurateArgs args;
        args.source_position = 11000;
        args.offset = 6000;
        auto reader = MakeReader(&clip, args);
        const DrainResult result = Drain(reader.get());
        const auto video = result.Video();
        ASSERT_FALSE(video.empty());
        EXPECT_EQ(clip.log().seeks.back(), static_cast<uint32_t>(c.expected_first));
        EXPECT_EQ(video.front().time, 6000) << "start frame at " << c.start_frame_at;
        const auto audio = result.Audio();
        ASSERT_FALSE(audio.empty());
        EXPECT_EQ(audio.front().first_position,
                  static_cast<uint64_t>(c.expected_first) * 48 % 32768);
        // The rest of the share: 4040 ms less the 1000 ms skipped.
        EXPECT_EQ(result.SamplesAt(48000), 3040u * 48);
        EXPECT_EQ(result.position_after, 9040);
    }
}

TEST_F(AccurateTrimTest, WithoutStartFeatureTheClipStartsAtTheTrimStart)
{
    ScriptedSource clip(FeatureClip());
    AccurateArgs args;
    args.start_feature = 0;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    ASSERT_EQ(clip.log().seeks.size(), 1u);
    EXPECT_EQ(clip.log().seeks[0], 10000u);
    EXPECT_EQ(result.Video().back().feature, kEndFeature);
    EXPECT_EQ(result.position_after, 9040);
}

TEST_F(AccurateTrimTest, AudioOnlyClipIsTrimmedByTimeWithoutReadingItAll)
{
    SourceScript script = FeatureClip();
    script.clip->video = false;
    ScriptedSource clip(script);
    AccurateArgs args;
    args.video = false;
    args.length = 4000;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    EXPECT_TRUE(result.Video().empty());
    EXPECT_EQ(result.SamplesAt(48000), 4000u * 48);
    EXPECT_EQ(result.position_after, 9000);
    EXPECT_LT(clip.log().audio_delivered, 210u); // the 4 s range, not the whole 20 s clip
}

TEST_F(AccurateTrimTest, CutAudioClampsTheRangeToTheFrame)
{
    struct Case
    {
        bool interleaved;
        int32_t start_ms, end_ms;
        uint32_t samples;
        uint64_t first_position;
    };
    const Case table[] = {{true, 10, 20, 480, 480},  {true, 30, 80, 480, 1440},
                          {true, 50, -1, 0, 0},      {true, 0, -1, 1920, 0},
                          {false, 20, -1, 960, 960}, {false, 30, 500, 480, 1440}};
    for (const Case& c : table)
    {
        AudioFrameSpec frame_spec;
        frame_spec.samples = 1920; // 40 ms at 48 kHz
        frame_spec.interleaved = c.interleaved;
        frame_spec.timestamp = 1000000;
        ScriptedAudioFrame frame(frame_spec, ScriptedAudioFrame::Owner::Source);
        Zentro::IRawAudioFrame* cut =
            CAccruateTrimedAVSource::CutAudio(&frame, c.start_ms, c.end_ms);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->GetSampleCount(), c.samples) << c.start_ms << ".." << c.end_ms;
        EXPECT_EQ(cut->IsInterleaved(), c.interleaved);
        EXPECT_EQ(cut->GetTimestamp(), 1000000 + c.start_ms * 10000);
        if (c.samples > 0)
        {
            EXPECT_EQ(DecodePosition(cut, 0, 0), c.first_position);
            EXPECT_EQ(DecodePosition(cut, 0, 1), c.first_position);
        }
        cut->Release();
    }
}

} // namespace
