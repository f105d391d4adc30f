// Seeking the sequential source in the reference host, and what the audio step and the
// replacement audio do to the samples a host receives.
#include <random>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{
namespace
{

// The items last 3000, 2000 and 2000 ms, so the cuts lie at 3000 and 5000 ms of a 7000 ms
// timeline. The first and third read different parts of the same clip. The media placeholder stays
// in the text until Open replaces it.
const std::string kThreeItems =
    Item("source=\"@MEDIA@/long_gop.mkv\" trim_start=\"1000\" trim_end=\"4000\"") +
    Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"200\" trim_end=\"2200\"") +
    Item("source=\"@MEDIA@/long_gop.mkv\" trim_start=\"6000\" trim_end=\"8000\"");

// One source is read straight through as the reference, and a second one from the same importer is
// seeked again and again, so state left over from one seek would show after the next.
TEST(SeekPlayback, FramesAfterSeeksEqualAStraightReadAndStayInStep)
{
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(Project(
        "mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" samplerate=\"48000\" "
        "channels=\"2\" sampleformat=\"3\"",
        kThreeItems)));
    auto straight = player.CreateSource();
    ASSERT_NE(straight, nullptr);
    const std::vector<Played> all = OfKind(PlayAll(straight.get()), Zentro::kStreamVideo);
    // 7000 ms at 40 ms per picture is 175 frames. The loop below uses a slot number as an index
    // into this vector, so a source that merged slots into repeats has to stop the test here.
    ASSERT_NEAR(static_cast<double>(all.size()), 7000.0 / 40, 2.0);

    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr);
    // The fixed seed gives the same seeks on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 50; ++i)
    {
        // Leaves room for the three pictures compared below: with 175 frames the highest slot is
        // 169, and the last index used is 171.
        const uint32_t slot = random() % static_cast<uint32_t>(all.size() - 5);
        const uint32_t ms = slot * 40;
        ASSERT_TRUE(source->Seek(ms));
        std::vector<Played> video;
        std::vector<Played> audio;
        Played p;
        // Sound met on the way to the third picture is kept for the check of audio against video.
        // A failed read also ends the loop, which the count below catches.
        while (video.size() < 3 && PlayOne(source.get(), &p))
            (p.kind == Zentro::kStreamVideo ? video : audio).push_back(p);
        ASSERT_EQ(video.size(), 3u) << "seek to " << ms;
        EXPECT_LE(std::abs(video[0].time - static_cast<int32_t>(ms)), 40) << ms;
        for (size_t k = 0; k < video.size(); ++k)
        {
            // The hash covers every plane, so a picture with the right time but wrongly decoded
            // content is still noticed.
            EXPECT_EQ(video[k].picture_hash, all[slot + k].picture_hash) << ms << " frame " << k;
            EXPECT_EQ(video[k].time, all[slot + k].time) << ms << " frame " << k;
        }
        ASSERT_FALSE(audio.empty()) << ms;
        // Audio timestamps count 100 ns units, so 12000000 is 1200 ms. Sound and picture may start
        // at most one 40 ms frame apart after a seek.
        EXPECT_LE(std::llabs(audio.front().timestamp / 10000 - video[0].time), 40) << ms;
    }
}

// Averages the RMS values of whole frames without weighting them by length. A frame belongs to the
// window its start falls in, with to_ms excluded. No matching frame gives 0.0, so callers check
// that their reference level is above a floor.
double MeanRms(const std::vector<Played>& audio, int64_t from_ms, int64_t to_ms)
{
    double sum = 0.0;
    int n = 0;
    for (const Played& a : audio)
    {
        const int64_t ms = a.timestamp / 10000;
        if (ms >= from_ms && ms < to_ms)
        {
            sum += a.rms;
            ++n;
        }
    }
    return n ? sum / n : 0.0;
}

std::vector<Played> PlayAudio(const std::string& items, const std::string& extra = "", int mode = 2)
{
    // EXPECT is used because the ASSERT macros need a function that returns void. The player is
    // declared before the source, so the source is destroyed first.
    CPlayer player;
    EXPECT_TRUE(player.ok());
    EXPECT_TRUE(player.Open(Project("mode=\"" + std::to_string(mode) +
                                        "\" samplerate=\"48000\" channels=\"2\" "
                                        "sampleformat=\"3\" " +
                                        extra,
                                    items)));
    auto source = player.CreateSource();
    EXPECT_NE(source, nullptr);
    return source ? OfKind(PlayAll(source.get()), Zentro::kStreamAudio) : std::vector<Played>();
}

TEST(AudioPlayback, FadesAndVolumeShapeTheDeliveredSamples)
{
    const std::string tone = "source=\"@MEDIA@/short_gop.mp4\" trim_start=\"0\" trim_end=\"3000\"";
    const std::vector<Played> plain = PlayAudio(Item(tone));
    const std::vector<Played> faded =
        PlayAudio(Item(tone + " audio_fadein=\"1000\" audio_fadeout=\"1000\""));
    const std::vector<Played> quiet = PlayAudio(Item(tone + " sound_scale=\"0.5\""));
    // This window lies between the two fades, which cover 0 to 1000 and 2000 to 3000 ms, so it can
    // serve as the reference for all three runs.
    const double full = MeanRms(plain, 1200, 1800);
    // With a silent reference the comparisons for nearness below would pass on silence.
    ASSERT_GT(full, 0.05);
    // Rising over the first second, falling over the last, untouched between.
    EXPECT_LT(MeanRms(faded, 0, 200), 0.25 * full);
    // A straight ramp would average about 0.9 of the full level here and about 0.1 in the first
    // 200 ms, well within both limits.
    EXPECT_GT(MeanRms(faded, 800, 1000), 0.7 * full);
    EXPECT_NEAR(MeanRms(faded, 1200, 1800), full, 0.02 * full);
    EXPECT_GT(MeanRms(faded, 2000, 2200), 0.7 * full);
    EXPECT_LT(MeanRms(faded, 2800, 3000), 0.25 * full);
    // The scale acts on amplitude, so the RMS halves too; scaling power by 0.5 would leave about
    // 0.71.
    EXPECT_NEAR(MeanRms(quiet, 1200, 1800), 0.5 * full, 0.03 * full);
}

TEST(AudioPlayback, ReplacementAudioPerItemAndLoopedForTheTimeline)
{
    // The item's own audio is replaced by the position track from its start.
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(
        Project("mode=\"0\" fps=\"25\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\"",
                Item("source=\"@MEDIA@/video_only.mp4\" trim_end=\"1500\" "
                     "replace_audio_source=\"@MEDIA@/pcm_position.mov\""))));
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr);
    const std::vector<Played> audio = OfKind(PlayAll(source.get()), Zentro::kStreamAudio);
    ASSERT_FALSE(audio.empty());
    // 48 samples are 1 ms, so the track must begin within its first 40 ms, or 1920 samples.
    EXPECT_LE(audio.front().first_position, 48 * 40);
    EXPECT_NEAR(static_cast<double>(SampleCount(audio)) / 48.0, 1500.0, 66.0);

    // Timeline-wide (in video and audio mode) and looped: 6 s of pictures over the 4 s track,
    // which starts again.
    const std::vector<Played> looped =
        PlayAudio(Item("source=\"@MEDIA@/long_gop.mkv\" trim_start=\"0\" trim_end=\"6000\""),
                  "replace_audio_source=\"@MEDIA@/pcm_position.mov\" replace_audio_loop=\"1\"", 0);
    ASSERT_FALSE(looped.empty());
    // Length alone does not prove looping, since silence after the 4 s track would also reach 6000
    // ms. The position check below settles that.
    EXPECT_NEAR(static_cast<double>(SampleCount(looped)) / 48.0, 6000.0, 66.0);
    bool wrapped = false;
    // Positions rise along the track, so a drop between neighbouring frames marks the restart.
    // Frames without a readable position hold -1 and are passed over, as they would look like a
    // drop.
    for (size_t i = 1; i < looped.size(); ++i)
        wrapped = wrapped || (looped[i].first_position >= 0 &&
                              looped[i].first_position < looped[i - 1].first_position);
    EXPECT_TRUE(wrapped);
}

TEST(AudioPlayback, AacReplacementOfAVideoOnlyItemPlaysToTheEndOfTheTimeline)
{
    // The AAC decoder gives one float plane per channel; the timeline wants 16-bit stereo. The
    // replacement item follows a clip with its own sound, as in a cut between two items.
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(
        Project("mode=\"0\" fps=\"25\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\"",
                Item("source=\"@MEDIA@/short_gop.mp4\" trim_start=\"0\" trim_end=\"1000\"") +
                    Item("source=\"@MEDIA@/video_only.mp4\" trim_end=\"1500\" "
                         "replace_audio_source=\"@MEDIA@/audio_only.m4a\""))));
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr);
    const std::vector<Played> frames = PlayAll(source.get());
    // Checked before PlayAudio opens another project below, because Open clears the error code.
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline)
        << IntegrationSupport::ErrorMessage();
    const std::vector<Played> audio = OfKind(frames, Zentro::kStreamAudio);
    ASSERT_FALSE(audio.empty());
    // 1000 ms of the first clip's own sound plus 1500 ms of replacement.
    EXPECT_NEAR(AudioMs(audio), 2500.0, 66.0);
    // Looks at every frame, so a change of format at the cut between the two items cannot slip
    // through.
    for (const Played& a : audio)
    {
        ASSERT_EQ(a.format, static_cast<uint32_t>(Zentro::kSampleS16));
        ASSERT_EQ(a.channels, 2u);
        ASSERT_EQ(a.rate, 48000u);
    }
    // The replacement tone is heard at the strength the track has when an item plays it as
    // its own sound.
    const std::vector<Played> own =
        PlayAudio(Item("source=\"@MEDIA@/audio_only.m4a\" trim_start=\"0\" trim_end=\"1500\""));
    const double tone = MeanRms(own, 300, 1200);
    ASSERT_GT(tone, 0.05);
    // The replacement starts at 1000 ms on the timeline, so 1300 to 2200 here covers the same part
    // of the track as 300 to 1200 in the run above.
    EXPECT_NEAR(MeanRms(audio, 1300, 2200), tone, 0.1 * tone);
}

} // namespace
} // namespace PlaybackTest
