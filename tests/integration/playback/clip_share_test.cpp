// Every item contributes exactly its share of the timeline: the grid slots of its share show
// its own pictures (by the frame number drawn in them), its audio fills the same span, and
// GetDuration agrees with what plays, also where a clip is played to its media's end or its
// trim end lies past the media.
#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_dir.h"

namespace PlaybackTest
{
namespace
{

using TestMedia::ClipInfo;

constexpr const char* kGrid25 =
    "mode=\"%MODE%\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" samplerate=\"48000\" "
    "channels=\"2\" sampleformat=\"3\" littlendian=\"1\"";

std::string Timeline(int mode)
{
    std::string attributes = kGrid25;
    attributes.replace(attributes.find("%MODE%"), 6, std::to_string(mode));
    return attributes;
}

struct ShareCase
{
    const char* name;
    const ClipInfo* clip;
    const char* trims; // item attributes beside the source
    int mode;
    uint32_t first_frame; // first source frame of the share
    uint32_t frames;      // frames (slots) of the share
};

class ClipShare : public ::testing::TestWithParam<ShareCase>
{
};

// A second item follows, so that a share that runs long or short shows at the cut.
TEST_P(ClipShare, ItemPlaysEveryFrameOfItsShareAndNothingMore)
{
    const ShareCase& c = GetParam();
    CPlayer player;
    ASSERT_TRUE(player.ok());
    const std::string first =
        Item(std::string("source=\"@MEDIA@/") + c.clip->file + "\" " + c.trims);
    const std::string second =
        Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"2000\" trim_end=\"2400\"");
    ASSERT_TRUE(player.Open(Project(Timeline(c.mode), first + second)))
        << IntegrationSupport::ErrorMessage();
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    const uint32_t share_ms = c.frames * 40;
    EXPECT_EQ(source->GetDuration(), share_ms + 400);

    const std::vector<Played> frames = PlayAll(source.get());
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
    if (c.mode != 2)
    {
        const std::vector<int32_t> slots = SlotNumbers(frames);
        ASSERT_EQ(slots.size(), c.frames + 10u);
        for (uint32_t i = 0; i < c.frames; ++i)
        {
            ASSERT_EQ(slots[i], static_cast<int32_t>(c.first_frame + i)) << "slot " << i;
        }
        for (uint32_t i = 0; i < 10; ++i)
        {
            ASSERT_EQ(slots[c.frames + i], static_cast<int32_t>(50 + i)) << "slot after the cut";
        }
    }
    if (c.mode != 1)
    {
        EXPECT_NEAR(AudioMs(frames), share_ms + 400.0, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Playback, ClipShare,
    ::testing::Values(ShareCase{"UntrimmedLongGop", &TestMedia::kLongGopMkv, "", 0, 0, 250},
                      ShareCase{"UntrimmedLongGopVideoOnly", &TestMedia::kLongGopMkv, "", 1, 0,
                                250},
                      ShareCase{"UntrimmedPcm", &TestMedia::kPcmPositionMov, "", 0, 0, 100},
                      ShareCase{"TrimToTheEnd", &TestMedia::kPcmPositionMov,
                                "trim_start=\"3000\" trim_end=\"4000\"", 0, 75, 25},
                      ShareCase{"TrimEndPastTheMedia", &TestMedia::kPcmPositionMov,
                                "trim_start=\"3000\" trim_end=\"99999\"", 0, 75, 25},
                      ShareCase{"TrimEndPastTheMediaAudioOnly", &TestMedia::kPcmPositionMov,
                                "trim_start=\"3000\" trim_end=\"99999\"", 2, 75, 25},
                      ShareCase{"WholeTrimPastTheMedia", &TestMedia::kLongGopMkv,
                                "trim_start=\"0\" trim_end=\"99000\"", 0, 0, 250},
                      ShareCase{"TrimStartPastTheMedia", &TestMedia::kPcmPositionMov,
                                "trim_start=\"6000\" trim_end=\"9000\"", 0, 0, 0}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace PlaybackTest

namespace PlaybackTest
{
namespace
{

// An item whose source lacks the stream the timeline's mode needs cannot play: it holds no
// share (no frozen picture, no silence in its place), and the items around it meet.
TEST(ClipShareOfUnplayable, ItemWithoutTheNeededStreamHoldsNoShare)
{
    struct Case
    {
        int mode;
        const char* unplayable;
    };
    for (const Case c :
         {Case{0, "audio_only.m4a"}, Case{1, "audio_only.m4a"}, Case{2, "video_only.mp4"}})
    {
        CPlayer player;
        ASSERT_TRUE(player.ok());
        ASSERT_TRUE(player.Open(Project(
            Timeline(c.mode),
            Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"0\" trim_end=\"1000\"") +
                Item(std::string("source=\"@MEDIA@/") + c.unplayable + "\"") +
                Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"1000\" trim_end=\"2000\""))))
            << IntegrationSupport::ErrorMessage();
        auto source = player.CreateSource();
        ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
        EXPECT_EQ(source->GetDuration(), 2000u) << "mode " << c.mode;
        const std::vector<Played> frames = PlayAll(source.get());
        if (c.mode != 2)
        {
            const std::vector<int32_t> slots = SlotNumbers(frames);
            ASSERT_EQ(slots.size(), 50u) << "mode " << c.mode;
            for (size_t i = 0; i < slots.size(); ++i)
            {
                ASSERT_EQ(slots[i], static_cast<int32_t>(i)) << "slot " << i;
            }
        }
        if (c.mode != 1)
        {
            EXPECT_NEAR(AudioMs(frames), 2000.0, 1.0) << "mode " << c.mode;
        }
    }
}

} // namespace
} // namespace PlaybackTest

namespace PlaybackTest
{
namespace
{

// Without a frame rate the frames keep the times the clips give them: at a cut the next
// item's frames follow on from where the previous share ended, never repeating a time.
TEST(ClipShareWithoutGrid, FrameTimesRunOnAcrossCuts)
{
    for (int mode : {0, 1})
    {
        CPlayer player;
        ASSERT_TRUE(player.ok());
        const std::string item = Item("source=\"@MEDIA@/video_only.mp4\"");
        ASSERT_TRUE(player.Open(Project("mode=\"" + std::to_string(mode) + "\"", item + item)))
            << IntegrationSupport::ErrorMessage();
        auto source = player.CreateSource();
        ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
        EXPECT_EQ(source->GetDuration(), 4000u);
        const std::vector<Played> video = OfKind(PlayAll(source.get()), Zentro::kStreamVideo);
        ASSERT_EQ(video.size(), 100u) << "mode " << mode;
        for (size_t i = 0; i < video.size(); ++i)
        {
            ASSERT_EQ(video[i].time, static_cast<int32_t>(i * 40)) << "mode " << mode;
            ASSERT_EQ(video[i].number, static_cast<int32_t>(i % 50)) << "mode " << mode;
        }
    }
}

} // namespace
} // namespace PlaybackTest

namespace PlaybackTest
{
namespace
{

// A clip whose sound outlasts its pictures by far: one second of video over twenty seconds of
// sound, the encoder's last pictures written after all of the sound. The item plays its second:
// every picture in its slot, its own sound from the first sample, and the next item meets it.
TEST(ClipShareOfOutlastingSound, ItemPlaysItsPicturesAndSoundAndTheNextOneMeetsIt)
{
    const TestMedia::ClipInfo clip{
        "outlasting_sound.mkv",
        TestMedia::Container::kMkv,
        12,
        0,
        false,
        false,
        true,
        1,
        {TestMedia::ProgramInfo{0, true, 320, 240, 25, 1, 25, TestMedia::AudioCoding::kPcmPosition,
                                48000, 2, 20000},
         TestMedia::ProgramInfo{}},
        false};
    TestSupport::TempDir dir;
    const std::string path = dir.File(clip.file);
    TestMedia::GenerateClip(clip, path);

    CPlayer player;
    ASSERT_TRUE(player.ok());
    const std::string items =
        Item("source=\"" + path + "\"") +
        Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"2000\" trim_end=\"2400\"");
    ASSERT_TRUE(player.Open(Project(Timeline(0), items))) << IntegrationSupport::ErrorMessage();
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    EXPECT_EQ(source->GetDuration(), 1400u);

    const std::vector<Played> frames = PlayAll(source.get());
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
    const std::vector<int32_t> slots = SlotNumbers(frames);
    ASSERT_EQ(slots.size(), 35u);
    for (uint32_t i = 0; i < 25; ++i)
        ASSERT_EQ(slots[i], static_cast<int32_t>(i)) << "slot " << i;
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_EQ(slots[25 + i], static_cast<int32_t>(50 + i)) << "slot after the cut";
    EXPECT_NEAR(AudioMs(frames), 1400.0, 1.0);
    const std::vector<Played> sound = OfKind(frames, Zentro::kStreamAudio);
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(sound.front().first_position, 0);
}

} // namespace
} // namespace PlaybackTest

namespace PlaybackTest
{
namespace
{

// In audio-only play an item lasts as long as its sound, not its pictures: a clip of one
// second of video over 1.4 s of sound gives 1.4 s, every sample of it, and the next item meets
// it. Where pictures play, the same item lasts the second of its video.
TEST(ClipShareOfLongerSound, AudioOnlyPlayTakesTheLengthOfTheSound)
{
    const TestMedia::ClipInfo clip{
        "longer_sound.mov",
        TestMedia::Container::kMov,
        12,
        0,
        false,
        false,
        true,
        1,
        {TestMedia::ProgramInfo{0, true, 320, 240, 25, 1, 25, TestMedia::AudioCoding::kPcmPosition,
                                48000, 2, 1400},
         TestMedia::ProgramInfo{}},
        false};
    TestSupport::TempDir dir;
    const std::string path = dir.File(clip.file);
    TestMedia::GenerateClip(clip, path);

    for (const int mode : {0, 2})
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const uint32_t length = mode == 2 ? 1400 : 1000;
        CPlayer player;
        ASSERT_TRUE(player.ok());
        const std::string items =
            Item("source=\"" + path + "\"") +
            Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"2000\" trim_end=\"2400\"");
        ASSERT_TRUE(player.Open(Project(Timeline(mode), items)))
            << IntegrationSupport::ErrorMessage();
        const Zentro::AVMovieInfo* movie = player.importer()->GetMovieInfo(0);
        ASSERT_NE(movie, nullptr);
        ASSERT_GE(movie->stream_count, 1u);
        EXPECT_DOUBLE_EQ(movie->streams[0].duration, (length + 400) / 1000.0);
        auto source = player.CreateSource();
        ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
        EXPECT_EQ(source->GetDuration(), length + 400);

        const std::vector<Played> frames = PlayAll(source.get());
        EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
        EXPECT_NEAR(AudioMs(frames), length + 400.0, 1.0);
        // The sound runs from the clip's first sample to its last, then the next item's.
        const std::vector<Played> sound = OfKind(frames, Zentro::kStreamAudio);
        ASSERT_FALSE(sound.empty());
        EXPECT_EQ(sound.front().first_position, 0);
        int64_t expected = 0;
        uint64_t samples = 0;
        for (const Played& p : sound)
        {
            if (samples == length * 48u)
                expected = 2000 * 48; // the next item's sound from its trim start
            ASSERT_EQ(p.first_position, expected) << "at sample " << samples;
            expected += p.samples;
            samples += p.samples;
        }
    }
}

} // namespace
} // namespace PlaybackTest
