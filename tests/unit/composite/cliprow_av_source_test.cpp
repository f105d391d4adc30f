// The sequential composite source: items played as one movie, the frame grid on real reads,
// the start marks, skipped items, the end of the timeline, seeking, the item callback and the
// property interface.
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "composite/cliprow_av_source.h"
#include "unit/composite/composite_test_support.h"

namespace cliprow_test
{
namespace
{

using Zentro::CCliprowAVSource;

Zentro::IAVCaptionOverlay* NoOverlay(Zentro::IAVHost*)
{
    return nullptr;
}

class SequentialSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlaybackWorld();
        timeline.fps = 25.0;
    }

    // Items "a.mp4" and "b.mp4" of 1000 ms each; b's frames carry features from 101.
    void AddTwoItems()
    {
        host.AddSource("a.mp4", AvClip(1000));
        host.AddSource("b.mp4", AvClip(1000, 0, 40, 100));
        timeline.items.push_back(MakeItem("a.mp4", 0, 0xFFFFFFFFu, 1000));
        timeline.items.push_back(MakeItem("b.mp4", 0, 0xFFFFFFFFu, 1000));
    }

    CCliprowAVSource* Make() { return new CCliprowAVSource(&host, timeline, &NoOverlay); }

    ScriptedHost host;
    Zentro::CCliprowTimeLine timeline{&host};
};

std::vector<int32_t> Times(const std::vector<Delivered>& video)
{
    std::vector<int32_t> times;
    for (const Delivered& d : video)
        times.push_back(d.time);
    return times;
}

std::vector<int32_t> Features(const std::vector<Delivered>& video)
{
    std::vector<int32_t> features;
    for (const Delivered& d : video)
        features.push_back(d.feature);
    return features;
}

std::vector<int32_t> Range(int32_t first, int32_t count, int32_t step = 1)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(first + i * step);
    return values;
}

TEST_F(SequentialSourceTest, ItemsPlayAsOneContinuousMovieUntilTheEndOfTheTimeline)
{
    AddTwoItems();
    SourcePtr source(Make());
    EXPECT_EQ(source->GetDuration(), 2000u);
    const std::vector<Delivered> frames = ReadAll(source.get());

    const std::vector<Delivered> video = OfKind(frames, Zentro::kStreamVideo);
    EXPECT_EQ(Times(video), Range(0, 50, 40));
    std::vector<int32_t> features = Range(1, 25);
    const std::vector<int32_t> second = Range(101, 25);
    features.insert(features.end(), second.begin(), second.end());
    EXPECT_EQ(Features(video), features);
    for (const Delivered& d : video)
    {
        EXPECT_EQ(d.repeat, 1u);
        EXPECT_EQ(d.duration, 40u);
    }

    // Audio runs on without a gap or an overlap across the cut.
    const std::vector<Delivered> audio = OfKind(frames, Zentro::kStreamAudio);
    int64_t expected_ts = 0;
    uint64_t samples = 0;
    for (const Delivered& d : audio)
    {
        EXPECT_EQ(d.timestamp, expected_ts);
        samples += d.samples;
        expected_ts = static_cast<int64_t>(samples * 10000000 / 48000);
    }
    EXPECT_EQ(samples, 96000u);

    EXPECT_EQ(source->GetPosition(), 1960u);
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
    EXPECT_EQ(ThreadErrorMessage(), "End of timeline");
    EXPECT_TRUE(source->IsEnd());
    // Once ended, reads fail at once without recording anything.
    ClearThreadError();
    Delivered d;
    EXPECT_FALSE(ReadOne(source.get(), &d));
    EXPECT_EQ(ThreadErrorCode(), 0u);
}

// A video-only item whose replacement sound comes from a decoder with one float plane per
// channel (as the host's AAC decoder gives it), on a timeline with an audio format: the sound
// is converted like any clip's and goes on, sample for sample, to the end of the timeline.
TEST_F(SequentialSourceTest, PlanarReplacementSoundOfAVideoOnlyItemPlaysToTheEnd)
{
    timeline.samplerate = 48000;
    timeline.channels = 2;
    timeline.sampleformat = Zentro::kSampleF32; // keeps the carried positions exact
    timeline.littlendian = true;
    host.AddSource("a.mp4", AvClip(1000));
    host.AddSource("v.mp4", VideoOnlyClip(1000));
    SourceScript music = AudioOnlyClip(3000);
    for (ScriptEvent& event : music.events)
    {
        event.audio.format = Zentro::kSampleF32;
        event.audio.interleaved = false;
    }
    host.AddSource("music.m4a", music);
    timeline.items.push_back(MakeItem("a.mp4", 0, 0xFFFFFFFFu, 1000));
    timeline.items.push_back(MakeItem("v.mp4", 0, 0xFFFFFFFFu, 1000));
    timeline.items.back()->replace_audio_source = "music.m4a";

    SourcePtr source(Make());
    const std::vector<Delivered> frames = ReadAll(source.get());
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline) << ThreadErrorMessage();
    EXPECT_EQ(OfKind(frames, Zentro::kStreamVideo).size(), 50u);

    const uint64_t modulus = PositionModulus(Zentro::kSampleF32);
    uint64_t replaced = 0;
    for (const Delivered& d : OfKind(frames, Zentro::kStreamAudio))
    {
        EXPECT_EQ(d.format, static_cast<uint32_t>(Zentro::kSampleF32));
        EXPECT_EQ(d.rate, 48000u);
        if (d.timestamp < 10000000)
            continue;
        // The second item's sound is the track from its start, without a gap or a repeat.
        EXPECT_EQ(d.first_position, replaced % modulus) << "at " << d.timestamp;
        replaced += d.samples;
    }
    EXPECT_GE(replaced, 48000u);
}

TEST_F(SequentialSourceTest, StartMarksClearPerKindAndComeBackOnlyAfterASeek)
{
    AddTwoItems();
    SourcePtr source(Make());
    auto check_marks = [](const std::vector<Delivered>& frames)
    {
        ASSERT_FALSE(frames.empty());
        uint32_t marks = 0xFFFFFFFFu;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ(frames[i].start_marks, marks) << "record " << i;
            marks &= frames[i].kind == Zentro::kStreamVideo ? 0xFFFF0000u : 0x0000FFFFu;
        }
        EXPECT_EQ(marks, 0u); // both kinds were delivered
    };
    // The cut to the second item (frames 60 and on) does not bring the marks back.
    check_marks(ReadAll(source.get(), 80));
    ASSERT_TRUE(source->Seek(500));
    check_marks(ReadAll(source.get(), 10));
}

TEST_F(SequentialSourceTest, WithoutFrameRateVideoKeepsItsTimes)
{
    timeline.fps = 0.0;
    host.AddSource("a.mp4", AvClip(400, 0, 30));
    timeline.items.push_back(MakeItem("a.mp4", 0, 0xFFFFFFFFu, 400));
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    EXPECT_EQ(Times(video), Range(0, 14, 30));
    EXPECT_EQ(static_cast<CCliprowAVSource*>(source.get())->frame_counter(), 0u);
}

// Every sample of the audio delivered, counted in ms at its own rate.
double AudioMs(const std::vector<Delivered>& frames)
{
    double ms = 0;
    for (const Delivered& d : OfKind(frames, Zentro::kStreamAudio))
        ms += d.samples * 1000.0 / d.rate;
    return ms;
}

// Each audio frame's timestamp says where its samples lie: right after the frame before.
void ExpectContinuousSound(const std::vector<Delivered>& frames)
{
    double ms = 0;
    for (const Delivered& d : OfKind(frames, Zentro::kStreamAudio))
    {
        EXPECT_NEAR(d.timestamp / 10000.0, ms, 0.05) << "audio frame at " << ms << " ms";
        ms += d.samples * 1000.0 / d.rate;
    }
}

// A timeline whose every item fails to open plays what it reports: black and silence for
// its whole length, then the end of the timeline.
TEST_F(SequentialSourceTest, EveryItemFailingPlaysItsLengthAsBlackAndSilence)
{
    timeline.items.push_back(MakeItem("gone1.mp4", 0, 0xFFFFFFFFu, 1000));
    timeline.items.push_back(MakeItem("gone2.mp4", 0, 0xFFFFFFFFu, 1000));
    SourcePtr source(Make());
    EXPECT_EQ(source->GetDuration(), 2000u);
    const std::vector<Delivered> frames = ReadAll(source.get());
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
    EXPECT_TRUE(source->IsEnd());
    const std::vector<Delivered> video = OfKind(frames, Zentro::kStreamVideo);
    uint32_t slots = 0;
    for (const Delivered& d : video)
    {
        EXPECT_TRUE(d.black) << "slot " << slots;
        EXPECT_EQ(d.time, static_cast<int32_t>(slots * 40));
        slots += d.repeat;
    }
    EXPECT_EQ(slots, 50u);
    EXPECT_NEAR(AudioMs(frames), 2000.0, 0.05);
    ExpectContinuousSound(frames);
    EXPECT_EQ(host.open_calls.size(), 2u) << "each opened once";
}

// Items whose clips fail to open keep their shares, black and silent, so every other item
// plays where the timeline puts it.
TEST_F(SequentialSourceTest, ItemsThatFailToOpenKeepTheirSharesAsBlackAndSilence)
{
    AddTwoItems();
    timeline.items.insert(timeline.items.begin() + 1, MakeItem("gone.mp4", 0, 0xFFFFFFFFu, 700));
    timeline.items.insert(timeline.items.begin(), MakeItem("gone0.mp4", 0, 0xFFFFFFFFu, 300));
    SourcePtr source(Make());
    EXPECT_EQ(source->GetDuration(), 3000u);
    const std::vector<Delivered> frames = ReadAll(source.get());
    std::vector<int32_t> slot_features; // -1: black
    for (const Delivered& d : OfKind(frames, Zentro::kStreamVideo))
        for (uint32_t r = 0; r < d.repeat; ++r)
            slot_features.push_back(d.black ? -1 : d.feature);
    ASSERT_EQ(slot_features.size(), 75u);
    for (size_t k = 0; k < slot_features.size(); ++k)
    {
        // Shares: gone0 [0, 300), a [300, 1300), gone [1300, 2000), b [2000, 3000).
        const int32_t ms = static_cast<int32_t>(k) * 40;
        const int32_t expected = ms < 300    ? -1
                                 : ms < 1300 ? static_cast<int32_t>(k) - 7
                                 : ms < 2000 ? -1
                                             : 101 + static_cast<int32_t>(k) - 50;
        EXPECT_EQ(slot_features[k], expected) << "slot " << k;
    }
    EXPECT_NEAR(AudioMs(frames), 3000.0, 0.05);
    ExpectContinuousSound(frames);
    for (const auto& item : static_cast<CCliprowAVSource*>(source.get())->timeline().items)
        EXPECT_FALSE(item->source_missing) << item->source;
}

// A still as the host gives one: the same picture every 40 ms for as long as it is read (8 s
// here), GetDuration answering the host's default length of a still (5 s).
SourceScript EndlessStill()
{
    SourceScript script;
    for (int32_t t = 0; t < 8000; t += 40)
        script.AddVideo(t, 500);
    script.duration = 5000;
    return script;
}

struct ShareCase
{
    const char* name;
    uint32_t trim_start;
    uint32_t trim_end;
    uint32_t org_duration; // what the middle item's media is known to last (0: unknown)
    uint32_t share;        // what the timeline counted for it
};

class ItemShares : public SequentialSourceTest, public ::testing::WithParamInterface<ShareCase>
{
};

// The middle item plays exactly the share the timeline counted, which the source reports as
// part of its length: not what its opened source says it lasts, and nothing at all when it
// holds no share. The next item plays where the timeline puts it, sample for sample.
TEST_P(ItemShares, MiddleItemPlaysTheShareTheTimelineCounted)
{
    const ShareCase& c = GetParam();
    AddTwoItems();
    host.AddSource("still.png", EndlessStill());
    auto middle = MakeItem("still.png", c.trim_start, c.trim_end, c.share);
    middle->info.org_duration = c.org_duration;
    timeline.items.insert(timeline.items.begin() + 1, std::move(middle));
    // As probed: the clips' sound is 48 kHz, and so is the silence of the still's share.
    timeline.items[0]->info.org_samplerate = timeline.items[2]->info.org_samplerate = 48000;
    SourcePtr source(Make());
    EXPECT_EQ(source->GetDuration(), 2000 + c.share);
    const std::vector<Delivered> frames = ReadAll(source.get());
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);

    std::vector<int32_t> slots;
    for (const Delivered& d : OfKind(frames, Zentro::kStreamVideo))
        slots.insert(slots.end(), d.repeat, d.feature);
    std::vector<int32_t> expected = Range(1, 25);
    expected.insert(expected.end(), c.share / 40, 500);
    const std::vector<int32_t> second = Range(101, 25);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(slots, expected);

    // The still's share is silence; the second item's sound starts where its pictures do.
    uint64_t samples = 0;
    bool second_heard = false;
    for (const Delivered& d : OfKind(frames, Zentro::kStreamAudio))
    {
        if (!second_heard && samples >= 48000u + c.share * 48u)
        {
            second_heard = true;
            EXPECT_EQ(d.first_position, 0u) << "the second item's first sample";
            EXPECT_EQ(d.timestamp, int64_t{1000 + c.share} * 10000);
        }
        samples += d.samples;
    }
    EXPECT_TRUE(second_heard);
    EXPECT_EQ(samples, 96000u + c.share * 48u);
    ExpectContinuousSound(frames);
}

INSTANTIATE_TEST_SUITE_P(
    SequentialSource, ItemShares,
    ::testing::Values(
        // Counted at load from the still's source; its pictures would go on for 8 s.
        ShareCase{"StillToItsEnd", 0, 0xFFFFFFFFu, 0, 5000},
        ShareCase{"StillTrimmedPastItsDefaultLength", 0, 7000, 0, 7000},
        // Counted once, while the source now answers another length: the count stands.
        ShareCase{"ShareCountedBeforeTheSourceChanged", 0, 0xFFFFFFFFu, 0, 2000},
        // No share: an item to its end whose length nothing knew, one whose trim ends at its
        // start, one starting past its media's end.
        ShareCase{"ToItsEndOfUnknownLength", 0, 0xFFFFFFFFu, 0, 0},
        ShareCase{"TrimEndAtItsStart", 500, 500, 0, 0},
        ShareCase{"StartingPastItsMediasEnd", 6000, 0xFFFFFFFFu, 5000, 0}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

// The next item's source is opened while the current one plays, positioned at the next item's
// start, and taken over in its turn: every source is opened once, none is positioned twice.
TEST_F(SequentialSourceTest, NextItemIsOpenedAheadAndTakenOverInItsTurn)
{
    host.AddSource("a.mp4", AvClip(2000));
    host.AddSource("b.mp4", AvClip(2000, 0, 40, 100));
    timeline.items.push_back(MakeItem("a.mp4", 0, 400, 400));
    timeline.items.push_back(MakeItem("b.mp4", 600, 1000, 400));
    timeline.items.push_back(MakeItem("a.mp4", 1200, 1600, 400));
    SourcePtr source(Make());
    Delivered d;
    ASSERT_TRUE(ReadOne(source.get(), &d));
    ASSERT_EQ(host.open_calls.size(), 2u);
    EXPECT_EQ(host.open_calls[1].description, "b.mp4");
    EXPECT_EQ(host.open_calls[1].log->seeks, std::vector<uint32_t>{600});
    EXPECT_EQ(host.open_calls[1].log->reads.size(), 0u);

    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    EXPECT_EQ(Times(video), Range(0, 30, 40));
    EXPECT_EQ(video[10].feature, 100 + 16); // b's picture at 600 ms (frames count from 1)
    EXPECT_EQ(video[20].feature, 31);       // a's picture at 1200 ms
    ASSERT_EQ(host.open_calls.size(), 3u);
    for (const OpenSourceCall& call : host.open_calls)
        EXPECT_LE(call.log->seeks.size(), 1u) << call.description;
    EXPECT_EQ(host.open_calls[2].log->seeks, std::vector<uint32_t>{1200});
}

// A source that fails to open ahead is not opened again: its failure is recorded in the
// item's turn, as without opening ahead, and the current item's reads leave the thread's
// error object alone until then.
TEST_F(SequentialSourceTest, FailureOpeningAheadIsMetInTheItemsTurn)
{
    host.unknown_source_code = Zentro::kErrBadFile;
    host.AddSource("a.mp4", AvClip(1000));
    host.AddSource("c.mp4", AvClip(1000, 0, 40, 100));
    timeline.items.push_back(MakeItem("a.mp4", 0, 0xFFFFFFFFu, 1000));
    timeline.items.push_back(MakeItem("gone.mp4", 0, 0xFFFFFFFFu, 500));
    timeline.items.push_back(MakeItem("c.mp4", 0, 0xFFFFFFFFu, 1000));
    SourcePtr source(Make());
    ClearThreadError();
    Delivered d;
    ASSERT_TRUE(ReadOne(source.get(), &d));
    ASSERT_EQ(host.open_calls.size(), 2u);
    EXPECT_EQ(host.open_calls[1].description, "gone.mp4");
    EXPECT_EQ(host.open_calls[1].log, nullptr);
    EXPECT_EQ(ThreadErrorCode(), 0u) << ThreadErrorMessage();

    std::vector<Delivered> video;
    if (d.kind == Zentro::kStreamVideo)
        video.push_back(d);
    uint32_t code_when_c_began = 0;
    while (ReadOne(source.get(), &d))
    {
        if (d.kind != Zentro::kStreamVideo)
            continue;
        if (d.feature == 101) // c's first picture
            code_when_c_began = ThreadErrorCode();
        video.push_back(d);
    }
    EXPECT_EQ(code_when_c_began, Zentro::kErrBadFile);
    // The failed item's 500 ms are black, one picture on the 13 slots of its share: c begins
    // at 1500, in the slot at 1520.
    ASSERT_EQ(video.size(), 51u);
    EXPECT_EQ(Times(std::vector<Delivered>(video.begin(), video.begin() + 25)), Range(0, 25, 40));
    EXPECT_TRUE(video[25].black);
    EXPECT_EQ(video[25].time, 1000);
    EXPECT_EQ(video[25].repeat, 13u);
    EXPECT_EQ(Times(std::vector<Delivered>(video.begin() + 26, video.end())), Range(1520, 25, 40));
    EXPECT_EQ(video[26].feature, 101);
    size_t gone_opens = 0;
    for (const OpenSourceCall& call : host.open_calls)
        gone_opens += call.description == "gone.mp4";
    EXPECT_EQ(gone_opens, 1u);
}

// A seek gives up the source opened ahead; play from the new position opens ahead again.
TEST_F(SequentialSourceTest, SeekReleasesTheSourceOpenedAhead)
{
    AddTwoItems();
    SourcePtr source(Make());
    Delivered d;
    ASSERT_TRUE(ReadOne(source.get(), &d));
    ASSERT_EQ(host.open_calls.size(), 2u);
    const std::shared_ptr<SourceLog> ahead = host.open_calls[1].log;
    ASSERT_TRUE(source->Seek(200));
    EXPECT_TRUE(ahead->destroyed);
    ASSERT_TRUE(ReadOne(source.get(), &d));
    ASSERT_EQ(host.open_calls.size(), 4u);
    EXPECT_EQ(host.open_calls[2].description, "a.mp4");
    EXPECT_EQ(host.open_calls[3].description, "b.mp4");
    EXPECT_EQ(host.open_calls[3].log->seeks, std::vector<uint32_t>{});
}

TEST_F(SequentialSourceTest, SeekStartsAgainAtThePositionOnTheGrid)
{
    AddTwoItems();
    SourcePtr source(Make());
    ReadAll(source.get(), 20);

    struct SeekCase
    {
        uint32_t ms;
        int32_t first_feature; // of the first video frame delivered after the seek
    };
    // 1500 lies in the slot that starts at 1480: the second item is opened at 480, whose
    // frame is the one straight play shows in that slot. 1000 is the boundary: the first item
    // is opened at its end, found exhausted, and the second follows in the same read.
    for (const SeekCase& c :
         {SeekCase{1500, 113}, SeekCase{1000, 101}, SeekCase{200, 6}, SeekCase{0, 1}})
    {
        ASSERT_TRUE(source->Seek(c.ms));
        EXPECT_FALSE(source->IsEnd());
        EXPECT_EQ(static_cast<CCliprowAVSource*>(source.get())->frame_counter(),
                  static_cast<uint64_t>(c.ms * 25 / 1000));
        // A picture is placed once the next one is read; the sound runs ahead of it meanwhile.
        const std::vector<Delivered> frames = ReadAll(source.get(), 40);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0].start_marks, 0xFFFFFFFFu);
        const std::vector<Delivered> video = OfKind(frames, Zentro::kStreamVideo);
        ASSERT_FALSE(video.empty()) << c.ms;
        EXPECT_EQ(video[0].feature, c.first_feature) << c.ms;
        EXPECT_LE(std::abs(video[0].time - static_cast<int32_t>(c.ms)), 40) << c.ms;
    }
}

// A seek to a frame time, or into the middle of a slot, resumes with the slot that holds it.
TEST_F(SequentialSourceTest, FramesAfterASeekEqualAStraightReadFromTheSlotHoldingIt)
{
    AddTwoItems();
    SourcePtr straight(Make());
    const std::vector<Delivered> all = OfKind(ReadAll(straight.get()), Zentro::kStreamVideo);
    SourcePtr sought(Make());
    for (uint32_t ms : {80u, 95u, 640u, 679u, 1040u, 1059u, 1520u, 1539u})
    {
        ASSERT_TRUE(sought->Seek(ms));
        const std::vector<Delivered> after =
            OfKind(ReadAll(sought.get(), 30), Zentro::kStreamVideo);
        const size_t first = ms / 40;
        for (size_t i = 0; i < after.size() && first + i < all.size(); ++i)
        {
            EXPECT_EQ(after[i].feature, all[first + i].feature) << ms << " frame " << i;
            EXPECT_EQ(after[i].time, all[first + i].time) << ms << " frame " << i;
        }
    }
}

TEST_F(SequentialSourceTest, SeekBeyondTheEndSucceedsAndTheReadEndsTheTimeline)
{
    AddTwoItems();
    SourcePtr source(Make());
    ASSERT_TRUE(source->Seek(5000));
    Delivered d;
    EXPECT_FALSE(ReadOne(source.get(), &d));
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
    // A seek leaves the ended state.
    ASSERT_TRUE(source->Seek(0));
    EXPECT_FALSE(source->IsEnd());
    EXPECT_TRUE(ReadOne(source.get(), &d));
}

TEST_F(SequentialSourceTest, AudioOnlyModeDropsVideoAndFollowsTheAudio)
{
    timeline.mode = 2;
    AddTwoItems();
    SourcePtr source(Make());
    const std::vector<Delivered> frames = ReadAll(source.get());
    EXPECT_TRUE(OfKind(frames, Zentro::kStreamVideo).empty());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(source->GetPosition(), static_cast<uint32_t>(frames.back().timestamp / 10000));
    // The clips were opened with their video switched off.
    EXPECT_NE(host.open_calls[0].description.find("vstreamid=-1"), std::string::npos);
}

TEST_F(SequentialSourceTest, StreamsFollowTheMode)
{
    struct StreamCase
    {
        int32_t mode;
        uint32_t video;
        uint32_t audio;
    };
    for (const StreamCase& c :
         {StreamCase{0, 1, 1}, StreamCase{1, 1, 0}, StreamCase{2, 0, 1}, StreamCase{7, 9, 9}})
    {
        timeline.mode = c.mode;
        SourcePtr source(Make());
        uint32_t video = 9;
        uint32_t audio = 9;
        source->GetStreams(&video, &audio);
        EXPECT_EQ(video, c.video) << c.mode;
        EXPECT_EQ(audio, c.audio) << c.mode;
    }
}

TEST_F(SequentialSourceTest, InterfaceNamesAndProperties)
{
    SourcePtr source(Make());
    auto* self = static_cast<CCliprowAVSource*>(source.get());
    EXPECT_EQ(source->QueryInterface("IAVSourceSetProperty"),
              static_cast<Zentro::IAVSourcePropertySet*>(self));
    for (const char* other : {"IAVSourcePropertySet", "iavsourcesetproperty", "IAVSource", ""})
    {
        EXPECT_EQ(source->QueryInterface(other), nullptr) << other;
        EXPECT_EQ(ThreadErrorCode(), 0u) << other;
    }
    EXPECT_EQ(source->QueryInterface(nullptr), nullptr);
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrBadPointer);
    EXPECT_EQ(ThreadErrorMessage(), "Bad pointer");

    auto* props =
        static_cast<Zentro::IAVSourcePropertySet*>(source->QueryInterface("IAVSourceSetProperty"));
    struct PropCase
    {
        int32_t id;
        bool ok;
        const char* message;
    };
    for (const PropCase& c : {PropCase{0, true, ""}, PropCase{1, true, ""},
                              PropCase{2, false, "not expected prop id : 2"},
                              PropCase{-1, false, "not expected prop id : -1"}})
    {
        ClearThreadError();
        EXPECT_EQ(props->SetProperty(c.id, 1), c.ok) << c.id;
        if (!c.ok)
        {
            EXPECT_EQ(ThreadErrorCode(), Zentro::kErrGeneral);
            EXPECT_EQ(ThreadErrorMessage(), c.message);
        }
    }
    EXPECT_TRUE(source->IsSeekable());
    EXPECT_FALSE(source->QueryFeature());
}

TEST_F(SequentialSourceTest, FollowReadRequestPassesTheWantedKindToTheClip)
{
    AddTwoItems();
    SourcePtr source(Make());
    auto* props =
        static_cast<Zentro::IAVSourcePropertySet*>(source->QueryInterface("IAVSourceSetProperty"));
    ASSERT_TRUE(props->SetProperty(0, 1));
    ReadAll(source.get(), 10, Zentro::kStreamVideo);
    const std::vector<int32_t>& reads = host.open_calls[0].log->reads;
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back(), 1);
}

// Records the callback's calls and refuses the openings it is told to.
class RecordingCallback : public Zentro::IItemCallback
{
public:
    bool OnItemOpened(Zentro::ICliprowTimeLine* timeline, int32_t index,
                      Zentro::IAVSource* source) override
    {
        calls.emplace_back(index, source != nullptr);
        EXPECT_NE(timeline, nullptr);
        if (source && refusals > 0 && (refuse_index < 0 || refuse_index == index))
        {
            --refusals;
            return false;
        }
        return true;
    }

    std::vector<std::pair<int32_t, bool>> calls; // index, opened (true) or closed (false)
    int32_t refusals = 0;
    int32_t refuse_index = -1;
};

TEST_F(SequentialSourceTest, CallbackHearsOpeningsAndClosings)
{
    AddTwoItems();
    RecordingCallback callback;
    timeline.item_callback = &callback;
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    EXPECT_EQ(video.size(), 50u);
    const std::vector<std::pair<int32_t, bool>> expected = {
        {0, true}, {0, false}, {1, true}, {1, false}};
    EXPECT_EQ(callback.calls, expected);
}

// A refused item is passed over, never offered again within the play: the next playable item
// follows in its own share (its first picture covers the refused share's slots, so the movie
// keeps its length), and a callback that refuses everything ends the timeline after offering
// each item once.
TEST_F(SequentialSourceTest, RefusedItemsArePassedOverAndTheReadEnds)
{
    auto concat = [](std::vector<int32_t> a, const std::vector<int32_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct RefusalCase
    {
        const char* name;
        int32_t refusals;
        int32_t refuse_index;
        std::vector<int32_t> features;
        std::vector<int32_t> times;
        uint32_t first_repeat;
        std::vector<std::pair<int32_t, bool>> calls;
    };
    const std::vector<RefusalCase> cases = {
        {"first item at the start of play",
         1,
         0,
         Range(101, 25),
         concat({0}, Range(1040, 24, 40)),
         26,
         {{0, true}, {0, false}, {1, true}, {1, false}}},
        {"second item while advancing",
         1,
         1,
         Range(1, 25),
         Range(0, 25, 40),
         1,
         {{0, true}, {0, false}, {1, true}, {1, false}}},
        {"every item, always",
         1000000,
         -1,
         {},
         {},
         0,
         {{0, true}, {0, false}, {1, true}, {1, false}}},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        timeline.items.clear();
        AddTwoItems();
        RecordingCallback callback;
        callback.refusals = c.refusals;
        callback.refuse_index = c.refuse_index;
        timeline.item_callback = &callback;
        SourcePtr source(Make());
        const std::vector<Delivered> video =
            OfKind(ReadAll(source.get(), 200), Zentro::kStreamVideo);
        EXPECT_EQ(Features(video), c.features);
        EXPECT_EQ(Times(video), c.times);
        if (!video.empty())
        {
            EXPECT_EQ(video.front().repeat, c.first_repeat);
        }
        EXPECT_EQ(callback.calls, c.calls);
        EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
        EXPECT_TRUE(source->IsEnd());
    }
}

// A clip whose sound starts 278 ms after its pictures, trimmed to [300, 3300), then a clip of a
// second: the first item delivers exactly its 3000 ms of samples, its sound placed where the
// source has it (silence before), and the second's sound follows without a gap or an overlap,
// wherever the host's seek lands: on the frame asked for, late, early or on a key frame.
TEST_F(SequentialSourceTest, EveryItemDeliversExactlyItsShareOfSamplesWhereverTheSeekLands)
{
    struct Case
    {
        const char* name;
        SourceScript::SeekRule rule;
        int32_t offset;
    };
    const Case cases[] = {{"exact", SourceScript::SeekRule::Exact, 0},
                          {"late", SourceScript::SeekRule::Offset, 200},
                          {"early", SourceScript::SeekRule::Offset, -200},
                          {"key frame", SourceScript::SeekRule::PreviousKey, 0}};
    const int64_t kLate = 278; // ms
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetPlaybackWorld();
        ScriptedHost late_host;
        SourceScript late;
        for (int32_t t = 0; t < 4000; t += 40)
            late.AddVideo(t, t / 40 + 1, 40).events.back().key = t % 1000 == 0;
        late.AddAudioRun(kLate * 10000, 186, 960, 48000, 2, kLate * 48).SortByTime();
        late.seek = c.rule;
        late.seek_offset_ms = c.offset;
        late_host.AddSource("late.mp4", late);
        late_host.AddSource("b.mp4", AvClip(1000));
        Zentro::CCliprowTimeLine t(&late_host);
        t.fps = 25.0;
        t.items.push_back(MakeItem("late.mp4", 300, 3300, 3000));
        t.items.push_back(MakeItem("b.mp4", 0, 0xFFFFFFFFu, 1000));
        for (auto& item : t.items)
            item->info.org_samplerate = 48000;
        SourcePtr source(new CCliprowAVSource(&late_host, t, &NoOverlay));
        const std::vector<Delivered> audio = OfKind(ReadAll(source.get()), Zentro::kStreamAudio);

        const uint64_t modulus = PositionModulus(Zentro::kSampleS16);
        uint64_t samples = 0;
        for (const Delivered& d : audio)
        {
            // Every frame begins where the samples before it end.
            ASSERT_EQ(d.timestamp, static_cast<int64_t>(samples * 10000000 / 48000))
                << "after " << samples << " samples";
            if (samples < 3000 * 48 && d.first_position != 0)
            {
                // The first item's sound: the sample at its share's time t is the source's
                // at 300 + t (the positions count the source's samples from its start).
                EXPECT_EQ(d.first_position, (300 * 48 + samples) % modulus)
                    << "at sample " << samples;
            }
            if (samples == 3000 * 48)
            {
                EXPECT_EQ(d.first_position, 0u) << "the second item's sound starts here";
            }
            samples += d.samples;
        }
        EXPECT_EQ(samples, 4000u * 48);
    }
}

TEST_F(SequentialSourceTest, ReleaseGivesUpEverythingExactlyOnce)
{
    AddTwoItems();
    timeline.pix_fmt = Zentro::kPixYUV420P;
    timeline.width = 32;
    timeline.height = 24;
    timeline.items[0]->crop_left = 4;
    timeline.items[0]->sound_scale = 0.5;
    host.AddObject("blur");
    Zentro::ItemEffect blur;
    blur.name = "blur";
    timeline.items[0]->effects.push_back(blur);
    SourcePtr source(Make());
    ReadAll(source.get(), 40);
    source.reset();
    EXPECT_EQ(Live().sources, 0);
    EXPECT_EQ(Live().objects, 0);
    EXPECT_EQ(Live().zentro_objects, 0);
    EXPECT_EQ(Live().video_clones, 0);
    EXPECT_EQ(Live().audio_clones, 0);
    EXPECT_EQ(Live().owned_frame_releases, 0);
    EXPECT_EQ(Live().repeated_releases, 0);
}

} // namespace
} // namespace cliprow_test
