#include <algorithm>

#include <gtest/gtest.h>

#include "trim/trimmed_av_source.h"
#include "unit/trim/reader_drain.h"
#include "unit/trim/trim_fixture.h"

namespace
{

using namespace cliprow_test;
using Zentro::CTrimedAVSource;

struct ReaderArgs
{
    int32_t trim_start = 0;
    int32_t trim_end = -1;
    int32_t offset = 0;
    bool audio = true;
    bool video = true;
    Zentro::IAVSource* replacement = nullptr;
    bool loop = false;
    int32_t replace_start = 0; // ms into the item where the reading begins
    uint32_t channels = 2;
    std::string name = "clip.mp4";
};

std::unique_ptr<CTrimedAVSource, void (*)(CTrimedAVSource*)> MakeReader(Zentro::IAVSource* clip,
                                                                        const ReaderArgs& a)
{
    return {new CTrimedAVSource(clip, a.replacement, a.trim_start, a.trim_end, a.offset, a.audio,
                                a.video, a.loop, a.channels, a.name, 0, -1, 0, false,
                                a.replace_start),
            [](CTrimedAVSource* r) { r->Destroy(); }};
}

class TrimedAVSourceTest : public TrimFixture
{
};

TEST_F(TrimedAVSourceTest, AudioStartingLateIsPrecededBySilence)
{
    SourceScript script;
    script.AddVideoRun(1000, 30).AddAudioRun(12000000, 20, 960).SortByTime();
    ScriptedSource clip(script);
    ReaderArgs args;
    args.trim_start = 1000;
    args.offset = 5000;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());

    ASSERT_GE(result.frames.size(), 4u);
    const uint32_t expected_samples[4] = {2910, 2910, 2910, 88}; // 66, 66, 66, 2 ms
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_FALSE(result.frames[i].video) << i;
        EXPECT_TRUE(result.frames[i].silent) << i;
        EXPECT_EQ(result.frames[i].samples, expected_samples[i]) << i;
    }
    EXPECT_EQ(result.frames[0].ts, 50000000);
    ExpectContinuousAudio(result, 50000000);
    const auto video = result.Video();
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video[0].time, 5000);
}

TEST_F(TrimedAVSourceTest, VideoFrameWithoutTimeFollowsThePreviousOne)
{
    SourceScript script;
    script.AddVideo(0).AddVideo(Zentro::kNoFrameTime).AddVideo(80);
    ScriptedSource clip(script);
    ReaderArgs args;
    args.audio = false;
    auto reader = MakeReader(&clip, args);
    const auto video = Drain(reader.get()).Video();
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0].time, 0);
    EXPECT_EQ(video[1].time, 33);
    EXPECT_EQ(video[2].time, 80);
}

TEST_F(TrimedAVSourceTest, VideoOnlyClipNeverGetsSilence)
{
    ScriptedSource clip(Clip(2000));
    ReaderArgs args;
    args.audio = false;
    args.offset = 700;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    EXPECT_TRUE(result.Audio().empty());
    ASSERT_EQ(result.Video().size(), 50u);
    EXPECT_EQ(result.Video().back().time, 700 + 1960);
    EXPECT_EQ(result.position_after, 700 + 1960);
}

TEST_F(TrimedAVSourceTest, ClipWithoutAudioGetsSilenceWhenVideoRunsAhead)
{
    ScriptedSource clip(Clip(3000, 960, true, false));
    auto reader = MakeReader(&clip, ReaderArgs());
    const DrainResult result = Drain(reader.get());
    int64_t audio_end = 0;
    for (const Delivered& d : result.frames)
    {
        if (d.video)
        {
            EXPECT_LE(d.time - audio_end / 10000, 132 + 40) << "video at " << d.time;
            continue;
        }
        EXPECT_TRUE(d.silent);
        EXPECT_LE(d.samples, 2910u); // at most 66 ms a chunk
        audio_end = d.ts + static_cast<int64_t>(d.samples) * 10000000 / d.rate;
    }
    ExpectContinuousAudio(result, 0);
    EXPECT_FALSE(result.Audio().empty());
}

TEST_F(TrimedAVSourceTest, LongGapsInClipAudioAreFilledAfterTwentyFiveSeconds)
{
    struct Case
    {
        int32_t jump_to;
        bool silence;
    };
    // Audio 0..1000 ms and again from jump_to; video at 0 and at jump_to: the video frame at
    // jump_to lies jump_to - 1000 ms ahead of the delivered audio.
    for (const Case& c : {Case{26000, false}, Case{26100, true}})
    {
        SourceScript script;
        script.AddVideo(0).AddAudioRun(0, 50, 960).AddVideo(c.jump_to);
        script.AddAudioRun(static_cast<int64_t>(c.jump_to) * 10000, 50, 960, 48000, 2, 48000);
        script.SortByTime();
        ScriptedSource clip(script);
        auto reader = MakeReader(&clip, ReaderArgs());
        const DrainResult result = Drain(reader.get());
        // Silence delivered before the clip's own audio resumes (the end fill comes after).
        const auto audio = result.Audio();
        size_t last_sound = 0;
        for (size_t i = 0; i < audio.size(); ++i)
            if (!audio[i].silent)
                last_sound = i;
        int64_t gap_silence = 0;
        for (size_t i = 0; i < last_sound; ++i)
            if (audio[i].silent)
                gap_silence += static_cast<int64_t>(audio[i].samples) * 10000000 / audio[i].rate;
        if (c.silence)
            EXPECT_NEAR(static_cast<double>(gap_silence), 251000000.0, 1000000.0) << c.jump_to;
        else
            EXPECT_EQ(gap_silence, 0) << c.jump_to;
        ExpectContinuousAudio(result, 0);
    }
}

TEST_F(TrimedAVSourceTest, EndOfClipFillsAudioTo33MsPastTheLastVideoFrame)
{
    SourceScript script;
    script.AddVideoRun(0, 126).AddAudioRun(0, 490, 480).SortByTime(); // video to 5000, audio 4900
    ScriptedSource clip(script);
    auto reader = MakeReader(&clip, ReaderArgs());
    const DrainResult result = Drain(reader.get());
    const auto audio = result.Audio();
    ASSERT_GE(audio.size(), 3u);
    const uint32_t tail[3] = {2910, 2910, 44}; // 66, 66, 1 ms
    for (int i = 0; i < 3; ++i)
    {
        const Delivered& d = audio[audio.size() - 3 + i];
        EXPECT_TRUE(d.silent);
        EXPECT_EQ(d.samples, tail[i]) << i;
    }
    EXPECT_FALSE(result.frames.back().video);
}

TEST_F(TrimedAVSourceTest, AudioTimestampsContinueAcrossRateChanges)
{
    SourceScript script;
    script.AddVideoRun(0, 50);
    script.AddAudioRun(0, 20, 1024, 48000);
    const int64_t switch_at = 20LL * 1024 * 10000000 / 48000;
    script.AddAudioRun(switch_at, 30, 1024, 44100).SortByTime();
    ScriptedSource clip(script);
    ReaderArgs args;
    args.offset = 1234;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    ExpectContinuousAudio(result, 12340000);
    EXPECT_EQ(result.SamplesAt(48000), 20u * 1024);
}

TEST_F(TrimedAVSourceTest, NoDriftOverThreeHours)
{
    SourceScript script = Clip(3 * 3600 * 1000, 1024);
    script.record_reads = false;
    ScriptedSource clip(script);
    ReaderArgs args;
    args.offset = 60000;
    auto reader = MakeReader(&clip, args);
    uint64_t samples = 0, video_frames = 0;
    for (;;)
    {
        Zentro::IRawVideoFrame* video = nullptr;
        Zentro::IRawAudioFrame* audio = nullptr;
        int32_t vt = 0;
        int64_t at = 0;
        if (!reader->ReadFrame(&video, &audio, &vt, &at, 0))
            break;
        if (audio && audio->GetSampleRate() == 48000)
        {
            ASSERT_EQ(audio->GetTimestamp(),
                      600000000 + static_cast<int64_t>(samples * 10000000 / 48000))
                << "after " << samples << " samples";
            samples += audio->GetSampleCount();
        }
        if (video)
        {
            ASSERT_EQ(video->GetTime(), 60000 + static_cast<int32_t>(video_frames * 40));
            ++video_frames;
        }
    }
    EXPECT_EQ(video_frames, 3u * 3600 * 25);
    EXPECT_GE(samples, 3ull * 3600 * 48000);
}

TEST_F(TrimedAVSourceTest, SourceExtensionNeedsAQueryPart)
{
    const std::pair<const char*, const char*> table[] = {{"D:/media/Take.MXF?vstreamid=0", ".mxf"},
                                                         {"D:/media/Take.MXF", ""},
                                                         {"file://a.b/c.Mp4?x=1", ".mp4"},
                                                         {"noext?x=1", ""},
                                                         {"a.mov?x=1.5", ""}};
    for (const auto& [name, ext] : table)
        EXPECT_EQ(CTrimedAVSource::SourceExtension(name), ext) << name;
}

TEST_F(TrimedAVSourceTest, VideoIsCorrectedByTheAudioDrift)
{
    // The source's audio timestamps lag the delivered audio by 100 ms after 1 s: video from
    // then on is moved by the drift, except for .mxf sources when video is not 12.5 s behind.
    for (const char* name : {"clip.mp4", "clip.mxf?astreamid=1"})
    {
        SourceScript script;
        script.AddVideoRun(0, 75);
        script.AddAudioRun(0, 50, 960);                     // 0 .. 1000 ms
        script.AddAudioRun(9000000, 100, 960).SortByTime(); // claims 900 ms again
        ScriptedSource clip(script);
        ReaderArgs args;
        args.name = name;
        auto reader = MakeReader(&clip, args);
        const auto video = Drain(reader.get()).Video();
        ASSERT_EQ(video.size(), 75u);
        const bool mxf = std::string(name).find(".mxf") != std::string::npos;
        EXPECT_EQ(video.back().time, mxf ? 2960 : 2960 + 100) << name;
    }
}

TEST_F(TrimedAVSourceTest, FailedCloneWhilePrimingIsNotQueued)
{
    SourceScript script;
    script.AddVideoRun(0, 10).AddAudioRun(0, 20, 960).SortByTime();
    script.events[0].video.clone_fails = true;
    ScriptedSource clip(script);
    auto reader = MakeReader(&clip, ReaderArgs());
    const DrainResult result = Drain(reader.get());
    EXPECT_EQ(GetKeltoException()->GetCode(), Zentro::kErrNoMemory);
    const auto video = result.Video();
    ASSERT_EQ(video.size(), 9u); // the frame whose copy failed is not delivered
    EXPECT_EQ(video[0].time, 40);
}

// An item's replacement track runs with the item, wherever the item lies on the timeline (its
// 6.4 s track also under an item at 8 s), and a reader made partway into the item (after a
// seek) goes on from there in the track (at frame starts of the track: its seeks land on them),
// also after the clip's pictures have run out.
TEST_F(TrimedAVSourceTest, ReplacementAudioReplacesTheClipsOwnFromTheItemsPosition)
{
    struct Case
    {
        int32_t offset;
        int32_t replace_start;
        int32_t clip_ms; // 2000: the clip runs dry at the trim end, ahead of the sound
    };
    for (const Case& c : {Case{2000, 0, 3000}, Case{8000, 0, 3000}, Case{2000, 1024, 3000},
                          Case{9000, 1536, 3000}, Case{2000, 0, 2000}})
    {
        SCOPED_TRACE(::testing::Message() << "item at " << c.offset << ", reading from "
                                          << c.replace_start << ", clip of " << c.clip_ms);
        SourceScript track;
        track.AddAudioRun(0, 300, 1024, 48000, 2, 0);
        ScriptedSource replacement(track);
        ScriptedSource clip(Clip(c.clip_ms, 960, true, true));
        ReaderArgs args;
        args.replacement = &replacement;
        args.offset = c.offset;
        args.trim_end = 2000;
        args.replace_start = c.replace_start;
        auto reader = MakeReader(&clip, args);
        const DrainResult result = Drain(reader.get());
        ExpectContinuousAudio(result, int64_t{c.offset} * 10000);
        EXPECT_EQ(result.AudioLength(), 20000000); // exactly the trimmed 2 s
        // The replacement's samples, in order from the reading's place in the item.
        uint64_t position = static_cast<uint64_t>(c.replace_start) * 48;
        for (const Delivered& d : result.Audio())
        {
            ASSERT_EQ(d.first_position, position % 32768) << "at " << d.ts;
            position += d.samples;
        }
        EXPECT_EQ(result.position_after, c.offset + 2000);
    }
}

// Without pictures, a clip read from its start keeps its audio where the file puts it; one
// positioned partway (a seek into the item) begins with the audio there, not with silence as
// long as the way in.
TEST_F(TrimedAVSourceTest, AudioOnlyReadingAfterASeekBeginsWithTheAudioThere)
{
    for (const uint32_t at : {0u, 1500u})
    {
        SCOPED_TRACE(::testing::Message() << "positioned at " << at);
        ScriptedSource clip(Clip(3000, 960, true, true));
        clip.Seek(at);
        ReaderArgs args;
        args.trim_end = 3000;
        args.video = false;
        args.offset = static_cast<int32_t>(at);
        auto reader = MakeReader(&clip, args);
        const DrainResult result = Drain(reader.get());
        const auto audio = result.Audio();
        ASSERT_FALSE(audio.empty());
        EXPECT_FALSE(audio.front().silent);
        EXPECT_EQ(audio.front().first_position, (uint64_t{at} * 48) % 32768);
        EXPECT_EQ(audio.front().ts, int64_t{at} * 10000);
        EXPECT_EQ(result.AudioLength(), (3000 - int64_t{at}) * 10000);
    }
}

// ---- exact ends ---------------------------------------------------------------------------

struct ExactCase
{
    const char* name;
    bool audio;
    bool video;
    int32_t trim_start;
    int32_t trim_end;
    uint32_t samples_per_frame;
};

class TrimedAVSourceExactEnd : public TrimFixture, public ::testing::WithParamInterface<ExactCase>
{
};

TEST_P(TrimedAVSourceExactEnd, DeliversExactlyTheTrimmedRange)
{
    const ExactCase& c = GetParam();
    SourceScript script = Clip(10000, c.samples_per_frame);
    script.clip->video = c.video;
    ScriptedSource clip(script);
    clip.Seek(static_cast<uint32_t>(c.trim_start)); // what the pipeline does
    ReaderArgs args;
    args.trim_start = c.trim_start;
    args.trim_end = c.trim_end;
    args.offset = 30000;
    args.audio = c.audio;
    args.video = c.video;
    auto reader = MakeReader(&clip, args);
    reader->SetSilenceRate(48000); // the clip's own, as the pipeline chooses
    const DrainResult result = Drain(reader.get());
    const int32_t len = c.trim_end - c.trim_start;
    // The share begins at the trim start, whatever frame the positioned source gives first
    // (the scripted seek lands on whole audio frames: the sound before the first one at or
    // after the trim start is silence).
    const int64_t length = static_cast<int64_t>(len) * 10000;

    const auto video = result.Video();
    if (c.video)
    {
        // The frames whose time lies before the trim end.
        const size_t frames = static_cast<size_t>((len + 39) / 40);
        ASSERT_EQ(video.size(), frames);
        EXPECT_EQ(video.front().time, 30000);
        EXPECT_EQ(video.back().time, 30000 + static_cast<int32_t>(frames - 1) * 40);
    }
    else
    {
        EXPECT_TRUE(video.empty());
    }
    if (c.audio)
    {
        EXPECT_EQ(result.AudioLength(), length);
        EXPECT_EQ(result.SamplesAt(48000), static_cast<uint64_t>(len) * 48);
        ExpectContinuousAudio(result, 300000000);
    }
    else
    {
        EXPECT_TRUE(result.Audio().empty());
    }
    EXPECT_EQ(result.position_after, 30000 + length / 10000);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TrimedAVSourceExactEnd,
    ::testing::Values(ExactCase{"VideoAudio", true, true, 1000, 4000, 960},
                      ExactCase{"VideoAudioStraddling", true, true, 1000, 4010, 1024},
                      ExactCase{"VideoOnly", false, true, 1000, 4000, 960},
                      ExactCase{"AudioOnly", true, false, 1000, 4000, 960},
                      ExactCase{"AudioOnlyStraddling", true, false, 2000, 2500, 1024},
                      ExactCase{"FromStart", true, true, 0, 2520, 960}),
    [](const auto& info) { return std::string(info.param.name); });

// A trim start between two frames: the clip still occupies exactly its trimmed range, its
// first picture placed after the gap, so cuts do not shorten the timeline.
struct BetweenFramesCase
{
    const char* name;
    bool audio_wanted;
    bool clip_has_audio;
};

class TrimedAVSourceBetweenFrames : public TrimFixture,
                                    public ::testing::WithParamInterface<BetweenFramesCase>
{
};

TEST_P(TrimedAVSourceBetweenFrames, FirstPictureKeepsItsDistanceFromTheTrimStart)
{
    const BetweenFramesCase& c = GetParam();
    SourceScript script = Clip(10000, 960, true, c.clip_has_audio);
    ScriptedSource clip(script);
    clip.Seek(1010); // what the pipeline does; the first frame at or after it is at 1040
    ReaderArgs args;
    args.trim_start = 1010;
    args.trim_end = 4010;
    args.offset = 5000;
    args.audio = c.audio_wanted;
    args.video = true;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    const auto video = result.Video();
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video.front().time, 5030);
    EXPECT_EQ(video.back().time, 5030 + 2960);
    EXPECT_EQ(result.position_after, 8000);
    if (c.audio_wanted)
    {
        EXPECT_EQ(result.AudioLength(), 30000000);
        ExpectContinuousAudio(result, 50000000);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TrimedAVSourceBetweenFrames,
                         ::testing::Values(BetweenFramesCase{"VideoOnly", false, false},
                                           BetweenFramesCase{"VideoOnlyOfAClipWithSound", false,
                                                             true},
                                           BetweenFramesCase{"ClipWithoutSound", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrimedAVSourceTest, AudioStoppingShortIsFilledWithSilenceToTheEnd)
{
    SourceScript script;
    script.AddVideoRun(0, 100).AddAudioRun(0, 100, 960).SortByTime(); // audio ends at 2000
    ScriptedSource clip(script);
    ReaderArgs args;
    args.trim_end = 3000;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    EXPECT_EQ(result.AudioLength(), 30000000);
    EXPECT_EQ(result.SamplesAt(48000), 96000u);
    EXPECT_EQ(result.SamplesAt(44100), 44100u); // one second of silence
    ExpectContinuousAudio(result, 0);
    EXPECT_EQ(result.Video().size(), 75u);
    EXPECT_EQ(result.position_after, 3000);
}

TEST_F(TrimedAVSourceTest, SourceThatDeliversNothingStillOccupiesItsRange)
{
    SourceScript script;
    script.has_video = 1;
    script.has_audio = 1;
    ScriptedSource clip(script);
    clip.Seek(1500);
    ReaderArgs args;
    args.trim_start = 1500;
    args.trim_end = 2500;
    args.offset = 100;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    EXPECT_EQ(result.AudioLength(), 10000000);
    EXPECT_EQ(result.position_after, 1100);
}

} // namespace

namespace
{

// A source ends its streams one at a time: the reader asks for audio up to half a second ahead
// of the pictures, so the audio ends first while pictures still wait. Every picture of the
// clip is delivered, with or without a trim end at or past the media's end.
struct StreamEndCase
{
    const char* name;
    int32_t trim_end;
};

class StreamEndTest : public TrimFixture, public ::testing::WithParamInterface<StreamEndCase>
{
};

TEST_P(StreamEndTest, EveryPictureIsDeliveredWhenTheAudioEndsFirst)
{
    ScriptedSource clip(Clip(4000));
    ReaderArgs args;
    args.trim_end = GetParam().trim_end;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    const auto video = result.Video();
    ASSERT_EQ(video.size(), 100u);
    for (size_t i = 0; i < video.size(); ++i)
        ASSERT_EQ(video[i].time, static_cast<int32_t>(i * 40)) << "picture " << i;
    EXPECT_EQ(result.SamplesAt(48000), 4u * 48000);
}

INSTANTIATE_TEST_SUITE_P(Reader, StreamEndTest,
                         ::testing::Values(StreamEndCase{"NoTrimEnd", -1},
                                           StreamEndCase{"TrimEndAtTheMediaEnd", 4000}),
                         [](const ::testing::TestParamInfo<StreamEndCase>& info)
                         { return std::string(info.param.name); });

// A source whose sound outlasts its pictures (a video track of one second under ten minutes of
// sound, or a nested project that gives sound alone): once the clip's sound is complete the
// reader takes the source's sound in order and drops it, rather than asking for pictures and
// leaving every later sound frame waiting in the source; it stops looking for pictures once the
// sound runs half a minute past the clip's end. A picture that comes late, after sound a few
// seconds past the end (as muxers interleave), is still delivered.
struct OutlastingSoundCase
{
    const char* name;
    uint32_t late_pictures; // pictures of the clip placed after sound 5 s past the end
};

class OutlastingSoundTest : public TrimFixture,
                            public ::testing::WithParamInterface<OutlastingSoundCase>
{
};

TEST_P(OutlastingSoundTest, SourceIsNotReadToTheEndOfItsSound)
{
    const uint32_t late = GetParam().late_pictures;
    SourceScript script;
    script.AddVideoRun(0, 25 - late).AddAudioRun(0, 30000, 960).SortByTime(); // 600 s of sound
    if (late > 0)
    {
        // Moved behind the sound of 6 s: the pictures a flushed encoder gave late.
        SourceScript tail;
        tail.AddVideoRun(static_cast<int32_t>((25 - late) * 40), late);
        auto at = std::find_if(script.events.begin(), script.events.end(),
                               [](const ScriptEvent& e) {
                                   return e.type == ScriptEvent::Type::Audio &&
                                          e.audio.timestamp >= 60000000;
                               });
        script.events.insert(at, tail.events.begin(), tail.events.end());
    }
    ScriptedSource clip(script);
    ReaderArgs args;
    args.trim_end = 1000;
    auto reader = MakeReader(&clip, args);
    const DrainResult result = Drain(reader.get());
    const auto video = result.Video();
    ASSERT_EQ(video.size(), 25u);
    for (size_t i = 0; i < video.size(); ++i)
        EXPECT_EQ(video[i].time, static_cast<int32_t>(i * 40)) << "picture " << i;
    EXPECT_EQ(result.SamplesAt(48000), 48000u);
    EXPECT_LT(clip.log().most_waiting, 100u) << "sound piled up in the source";
    // 20 ms frames: the clip's second, the half minute searched past it, and a little more.
    EXPECT_LT(clip.log().audio_delivered, 1700u) << "the source was read to its end";
}

INSTANTIATE_TEST_SUITE_P(Reader, OutlastingSoundTest,
                         ::testing::Values(OutlastingSoundCase{"PicturesInterleaved", 0},
                                           OutlastingSoundCase{"LastPicturesLate", 6}),
                         [](const ::testing::TestParamInfo<OutlastingSoundCase>& info)
                         { return std::string(info.param.name); });

} // namespace

// After a seek into the clip the source is positioned before the resume point: the pictures
// read before it come with earlier times, the clip's own sound starts at it to the sample, and
// the share still ends at the trim end.
TEST_F(TrimedAVSourceTest, ResumeAtKeepsEarlierPicturesAndStartsTheSoundThere)
{
    struct Case
    {
        int32_t resume;
        uint32_t first_samples; // of the first audio frame (frames of 1920 samples, 40 ms)
    };
    for (const Case& c : {Case{1000, 1920}, Case{1010, 1440}})
    {
        SCOPED_TRACE(c.resume);
        SourceScript script;
        script.AddVideoRun(0, 50).AddAudioRun(0, 50, 1920).SortByTime();
        ScriptedSource clip(script);
        clip.Seek(700);
        ReaderArgs args;
        args.trim_end = 2000;
        args.offset = 5000;
        auto reader = MakeReader(&clip, args);
        reader->ResumeAt(c.resume);
        const DrainResult result = Drain(reader.get());

        const auto audio = result.Audio();
        ASSERT_FALSE(audio.empty());
        // S16 positions wrap at 32768.
        EXPECT_EQ(audio[0].first_position, static_cast<uint64_t>(c.resume) * 48 % 32768);
        EXPECT_EQ(audio[0].samples, c.first_samples);
        EXPECT_FALSE(audio[0].silent);
        ExpectContinuousAudio(result, 50000000);
        EXPECT_EQ(result.SamplesAt(48000), static_cast<uint64_t>(2000 - c.resume) * 48);

        const auto video = result.Video();
        ASSERT_FALSE(video.empty());
        // The source landed at 700: its first picture is the one at 720.
        EXPECT_EQ(video.front().time, 5000 + 720 - c.resume) << "the first picture read";
        EXPECT_EQ(video.back().time, 5000 + 1960 - c.resume);
        // The pictures up to the first one past the resume point come before more sound.
        size_t first_past = 0;
        while (first_past < result.frames.size() &&
               !(result.frames[first_past].video && result.frames[first_past].time > 5000))
            ++first_past;
        size_t audio_before = 0;
        for (size_t i = 0; i < first_past; ++i)
            audio_before += result.frames[i].video ? 0 : 1;
        EXPECT_LE(audio_before, 1u);
    }
}
