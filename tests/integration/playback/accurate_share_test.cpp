// Frame-accurate items on real media: an item named by its first and last picture's
// fingerprint plays from its first picture through its last, which keeps its own duration;
// the movie's duration, the items' places on the timeline and what plays agree, also after a
// seek into such an item, and a fingerprint that no frame has does not stretch the item.
#include <cstdlib>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{
namespace
{

using TestMedia::ClipInfo;

const char* kOutput = "mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" "
                      "samplerate=\"48000\" channels=\"2\" sampleformat=\"3\" littlendian=\"1\"";

uint32_t FingerprintAt(const ClipInfo& clip, int32_t ms)
{
    return static_cast<uint32_t>(TestMedia::ExpectedFingerprint(
        TestMedia::FirstFrameAtOrAfter(clip, ms), clip.programs[0].height));
}

std::string AccurateItem(const ClipInfo& clip, int32_t start, int32_t end, uint32_t end_feature = 0)
{
    return Item(std::string("source=\"@MEDIA@/") + clip.file + "\" trim_start=\"" +
                std::to_string(start) + "\" trim_end=\"" + std::to_string(end) +
                "\" trim_start_feture=\"" + std::to_string(FingerprintAt(clip, start)) +
                "\" trim_end_feture=\"" +
                std::to_string(end_feature ? end_feature : FingerprintAt(clip, end)) + "\"");
}

// The source position carried by the sample playing at timeline time ms; -1 when unknown.
int64_t PositionAt(const std::vector<Played>& frames, int64_t ms)
{
    const int64_t t = ms * 10000;
    for (const Played& a : OfKind(frames, Zentro::kStreamAudio))
    {
        const int64_t end = a.timestamp + static_cast<int64_t>(a.samples) * 10000000 / a.rate;
        if (t >= a.timestamp && t < end && a.first_position >= 0)
            return a.first_position + (t - a.timestamp) * a.rate / 10000000;
    }
    return -1;
}

struct Segment
{
    uint32_t first_frame;
    uint32_t frames;
};

void ExpectSlots(const std::vector<int32_t>& slots, const std::vector<Segment>& segments)
{
    size_t at = 0;
    for (const Segment& s : segments)
    {
        for (uint32_t i = 0; i < s.frames; ++i, ++at)
        {
            ASSERT_LT(at, slots.size());
            ASSERT_EQ(slots[at], static_cast<int32_t>(s.first_frame + i)) << "slot " << at;
        }
    }
    EXPECT_EQ(slots.size(), at);
}

class AccurateShare : public ::testing::Test
{
protected:
    // Two frame-accurate items of the long-GOP clip and one plain item.
    void SetUp() override
    {
        const ClipInfo& clip = TestMedia::kLongGopMkv;
        ASSERT_TRUE(player_.ok());
        ASSERT_TRUE(player_.Open(
            Project(kOutput, AccurateItem(clip, 7000, 8040) + AccurateItem(clip, 3040, 4000) +
                                 Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"0\" "
                                      "trim_end=\"1000\""))))
            << IntegrationSupport::ErrorMessage();
    }

    CPlayer player_;
    const std::vector<Segment> segments_{{175, 27}, {76, 25}, {0, 25}};
};

TEST_F(AccurateShare, LengthsAndPicturesAgree)
{
    Zentro::AVMovieInfo* movie = player_.importer()->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    EXPECT_DOUBLE_EQ(movie->streams[0].duration, 3.08);
    auto source = player_.CreateSource();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    EXPECT_EQ(source->GetDuration(), 3080u);
    const std::vector<Played> frames = PlayAll(source.get());
    ExpectSlots(SlotNumbers(frames), segments_);
    EXPECT_NEAR(AudioMs(frames), 3080.0, 1.0);
    // The sound of each item plays with its pictures: 7000 ms of the source at 0, 3040 at 1080.
    EXPECT_NEAR(static_cast<double>(PositionAt(frames, 20)), 7020 * 48.0, 48.0);
    EXPECT_NEAR(static_cast<double>(PositionAt(frames, 1100)), 3060 * 48.0, 48.0);
}

// After a seek, the first picture and the first sample are those straight play delivers there.
TEST_F(AccurateShare, SeeksLandWhereStraightPlayIs)
{
    auto straight = player_.CreateSource();
    ASSERT_NE(straight, nullptr);
    const std::vector<Played> all = PlayAll(straight.get());
    const std::vector<int32_t> slots = SlotNumbers(all);
    ASSERT_EQ(slots.size(), 77u);
    for (int32_t at : {0, 400, 1000, 1040, 1079, 1080, 1081, 1600, 2120, 2200, 3000})
    {
        auto source = player_.CreateSource();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->Seek(static_cast<uint32_t>(at)));
        const std::vector<Played> after = PlayAll(source.get(), 100);
        const std::vector<Played> video = OfKind(after, Zentro::kStreamVideo);
        ASSERT_FALSE(video.empty()) << "seek to " << at;
        EXPECT_EQ(video.front().number, slots[static_cast<size_t>(at / 40)]) << "seek to " << at;
        EXPECT_EQ(video.front().time, at / 40 * 40) << "seek to " << at;
        const std::vector<Played> audio = OfKind(after, Zentro::kStreamAudio);
        ASSERT_FALSE(audio.empty()) << "seek to " << at;
        const int64_t expected =
            PositionAt(all, static_cast<int64_t>(audio.front().timestamp / 10000));
        EXPECT_NEAR(static_cast<double>(audio.front().first_position),
                    static_cast<double>(expected), 48.0)
            << "seek to " << at;
    }
}

// An end fingerprint that no frame has: the item still plays exactly its share.
TEST(AccurateStaleEnd, ItemKeepsItsShare)
{
    const ClipInfo& clip = TestMedia::kLongGopMkv;
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(
        Project(kOutput,
                AccurateItem(clip, 2000, 3000, 12345) +
                    Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"0\" trim_end=\"400\""))))
        << IntegrationSupport::ErrorMessage();
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetDuration(), 1440u);
    const std::vector<Played> frames = PlayAll(source.get());
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
    ExpectSlots(SlotNumbers(frames), {{50, 26}, {0, 10}});
    EXPECT_NEAR(AudioMs(frames), 1440.0, 1.0);
}

// A still lead-in shows the start picture for 1.6 s: the item authored at 1000 ms starts there,
// on the exact match nearest its trim time, not on the first one at 0.
TEST(AccurateStillLeadIn, ItemStartsOnTheMatchNearestItsTrimTime)
{
    const ClipInfo& clip = TestMedia::kStillLeadInMkv;
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(Project(kOutput, AccurateItem(clip, 1000, 2400))))
        << IntegrationSupport::ErrorMessage();
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr);
    const std::vector<Played> frames = PlayAll(source.get());
    const std::vector<int32_t> slots = SlotNumbers(frames);
    ASSERT_EQ(slots.size(), 36u);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        // The still until 1600 ms of the source, then its own frames from 40 on.
        ASSERT_EQ(slots[i], i < 15 ? 0 : static_cast<int32_t>(40 + i - 15)) << "slot " << i;
    }
    EXPECT_NEAR(static_cast<double>(PositionAt(frames, 0)), 1000 * 48.0, 48.0);
}

} // namespace
} // namespace PlaybackTest
