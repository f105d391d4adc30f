// Timelines played through the plug-in in the reference host: one continuous movie on the
// frame grid, audio contiguous and in step with the pictures at every cut, frame-accurate
// trims, long timelines of short items, the output format, and clips that cannot be played.
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{
namespace
{

using TestMedia::ClipInfo;

// Audio timestamps follow each other without gap or overlap (within one sample).
void ExpectContiguousAudio(const std::vector<Played>& frames)
{
    const std::vector<Played> audio = OfKind(frames, Zentro::kStreamAudio);
    ASSERT_FALSE(audio.empty());
    int64_t expected = audio.front().timestamp;
    for (size_t i = 0; i < audio.size(); ++i)
    {
        // The tolerance is one sample in 100 ns units, kept as a fraction: at 48000 Hz it is
        // 10000000.0 / 48000, about 208.3.
        ASSERT_NEAR(static_cast<double>(audio[i].timestamp), static_cast<double>(expected),
                    10000000.0 / audio[i].rate)
            << "audio frame " << i;
        // Each frame is measured from the timestamp of the one before it, so the tolerance applies
        // to each join separately. 1024 samples at 48000 Hz move it on by 213333; the cast comes
        // first because 1024 * 10000000 does not fit in 32 bits.
        expected =
            audio[i].timestamp + static_cast<int64_t>(audio[i].samples) * 10000000 / audio[i].rate;
    }
}

// For every picture of a position-track item: the audio delivered at the picture's time
// carries the sample position of the picture's own source time (within one frame).
struct ItemSpan
{
    const ClipInfo* clip;
    int32_t trim_start;
    int32_t start; // timeline ms
    int32_t end;
};

// Pictures without a usable audio position are passed over, not failed, so the check depends on
// the count at the end to show that enough were compared.
void ExpectPictureAndSoundInStep(const std::vector<Played>& frames,
                                 const std::vector<ItemSpan>& spans)
{
    const std::vector<Played> audio = OfKind(frames, Zentro::kStreamAudio);
    // Only frames whose samples all carry positions count (a resampler's filter may blend
    // the first samples after a cut).
    auto position_at = [&](int64_t t_100ns) -> int64_t
    {
        for (const Played& a : audio)
        {
            const int64_t end = a.timestamp + static_cast<int64_t>(a.samples) * 10000000 / a.rate;
            // A frame of 1024 samples that starts at position 48000 must end at 49023; one that
            // spans a cut jumps and is rejected. The offset turns into samples by the rate: 100000
            // units, 10 ms, are 480 samples at 48000 Hz.
            if (t_100ns >= a.timestamp && t_100ns < end && a.first_position >= 0 &&
                a.last_position - a.first_position == static_cast<int64_t>(a.samples) - 1)
                return a.first_position + (t_100ns - a.timestamp) * a.rate / 10000000;
        }
        return -1;
    };
    size_t checked = 0;
    for (const Played& v : OfKind(frames, Zentro::kStreamVideo))
    {
        for (const ItemSpan& span : spans)
        {
            // The last 40 ms of a span, one picture at 25 fps, are left out: a span from 0 to 1000
            // compares pictures before 960. A negative number gives no source time to compare
            // with.
            if (v.time < span.start || v.time >= span.end - 40 || v.number < 0 ||
                span.clip->programs[0].audio != TestMedia::AudioCoding::kPcmPosition)
                continue;
            const int64_t position = position_at(static_cast<int64_t>(v.time) * 10000);
            if (position < 0)
                continue;
            const int64_t source_ms = TestMedia::FrameTimeMs(*span.clip, v.number);
            // A source time of 2000 ms at 48000 Hz is expected at sample 96000.
            const int64_t expected = source_ms * span.clip->programs[0].sample_rate / 1000;
            // 1920 samples are 40 ms at 48 kHz, the length of one picture; the difference may go
            // either way.
            EXPECT_LE(std::llabs(position - expected), 48 * 40)
                << "picture " << v.number << " at " << v.time;
            ++checked;
        }
    }
    // Without this, a run in which every picture was passed over would succeed with nothing
    // compared.
    EXPECT_GT(checked, 10u);
}

// Mode 0 delivers pictures and sound; 25 fps makes the 40 ms slots the tests count in, and
// sampleformat 3 is expected back as kSampleS16.
const char* kOutput = "mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" "
                      "samplerate=\"48000\" channels=\"2\" sampleformat=\"3\" littlendian=\"1\"";

// The trims last 1000, 1200 and 800 ms, so the cuts fall at 1000 and 2200 and the whole movie
// lasts 3000 ms.
TEST(TimelinePlayback, ThreeItemsOfTwoSourcesPlayAsOneMovie)
{
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(Project(
        kOutput,
        Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"500\" trim_end=\"1500\"") +
            Item("source=\"@MEDIA@/two_programs.ts?movieid=2\" trim_start=\"200\" "
                 "trim_end=\"1400\"") +
            Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"2000\" trim_end=\"2800\""))))
        << IntegrationSupport::ErrorMessage();
    Zentro::AVMovieInfo* movie = player.importer()->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    EXPECT_DOUBLE_EQ(movie->streams[0].duration, 3.0);

    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    const std::vector<Played> frames = PlayAll(source.get());
    // The end of playback is reported through the error state, so this code tells a full run from
    // one that a failure cut short.
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
    EXPECT_EQ(IntegrationSupport::ErrorMessage(), "End of timeline");

    const std::vector<Played> video = OfKind(frames, Zentro::kStreamVideo);
    ASSERT_FALSE(video.empty());
    EXPECT_NEAR(static_cast<double>(VideoLength(frames)), 3000.0, 40.0);
    int32_t next_slot = 0;
    for (const Played& v : video)
    {
        EXPECT_EQ(v.width, 320u);
        EXPECT_EQ(v.height, 240u);
        EXPECT_EQ(v.pixel_format, 0);
        EXPECT_EQ(v.time, next_slot); // on the constant grid, no slot skipped
        // A picture fills as many 40 ms slots as its repeat says: one at 80 with a repeat of 2
        // puts the next at 160.
        next_slot += static_cast<int32_t>(v.repeat) * 40;
    }
    for (const Played& a : OfKind(frames, Zentro::kStreamAudio))
    {
        EXPECT_EQ(a.format, Zentro::kSampleS16);
        EXPECT_EQ(a.rate, 48000u);
        EXPECT_EQ(a.channels, 2u);
    }
    ExpectContiguousAudio(frames);
    EXPECT_NEAR(static_cast<double>(SampleCount(frames)) / 48.0, 3000.0, 66.0);

    // The first picture of each item is the one at its trim start.
    EXPECT_EQ(video.front().number, static_cast<int32_t>(TestMedia::FirstFrameAtOrAfter(
                                        TestMedia::kPcmPositionMov, 500)));
    const auto third =
        std::find_if(video.begin(), video.end(), [](const Played& v) { return v.time >= 2200; });
    ASSERT_NE(third, video.end());
    // At 40 ms a picture, the trim start of 2000 ms is picture 50.
    EXPECT_EQ(third->number, 2000 / 40);
    // The middle item, from 1000 to 2200 ms, has no span, so its pictures are not compared.
    ExpectPictureAndSoundInStep(frames, {{&TestMedia::kPcmPositionMov, 500, 0, 1000},
                                         {&TestMedia::kPcmPositionMov, 2000, 2200, 3000}});
}

// Needs media whose fingerprints differ by 10 or more between pictures less than 500 ms apart:
// closer values count as a match before the wanted picture.
TEST(TimelinePlayback, FingerprintedTrimsStartAndEndOnTheirFrames)
{
    struct Trim
    {
        const ClipInfo* clip;
        uint32_t first;
        uint32_t last;
    };
    // The last trim goes back to an earlier part of the clip the first one used. Together they
    // hold 51 + 31 + 31 = 113 pictures.
    const Trim trims[] = {{&TestMedia::kLongGopMkv, 130, 180},
                          {&TestMedia::kPcmPositionMov, 30, 60},
                          {&TestMedia::kLongGopMkv, 10, 40}};
    for (int mode : {0, 1})
    {
        std::string items;
        for (const Trim& t : trims)
        {
            const int32_t start = TestMedia::FrameTimeMs(*t.clip, t.first);
            // trim_end is the time at which the last picture starts, and that picture is still
            // expected in the output.
            const int32_t end = TestMedia::FrameTimeMs(*t.clip, t.last);
            items += Item(std::string("source=\"@MEDIA@/") + t.clip->file + "\" trim_start=\"" +
                          std::to_string(start) + "\" trim_end=\"" + std::to_string(end) +
                          "\" trim_start_feture=\"" +
                          std::to_string(TestMedia::ExpectedFingerprint(t.first, 240)) +
                          "\" trim_end_feture=\"" +
                          std::to_string(TestMedia::ExpectedFingerprint(t.last, 240)) + "\"");
        }
        CPlayer player;
        ASSERT_TRUE(player.ok());
        ASSERT_TRUE(player.Open(Project("mode=\"" + std::to_string(mode) + "\" fps=\"25\"", items)))
            << IntegrationSupport::ErrorMessage();
        auto source = player.CreateSource();
        ASSERT_NE(source, nullptr);
        const std::vector<Played> video = OfKind(PlayAll(source.get()), Zentro::kStreamVideo);
        // The pictures are the trims' frames, each exactly once, in order.
        std::vector<int32_t> numbers;
        for (const Played& v : video)
            numbers.push_back(v.number);
        std::vector<int32_t> expected;
        for (const Trim& t : trims)
        {
            for (uint32_t n = t.first; n <= t.last; ++n)
                expected.push_back(static_cast<int32_t>(n));
        }
        // Comparing the whole lists catches a lost, doubled or misplaced picture at any cut.
        EXPECT_EQ(numbers, expected) << "mode " << mode;
    }
}

// Small errors add up over 300 items: 1 ms lost per item would shorten the movie by 300 ms, far
// beyond the 40 ms allowed at the end.
TEST(TimelinePlayback, ManyShortItemsKeepSyncAndLength)
{
    // The fixed seed makes each run draw the same numbers from the generator, so a failure can be
    // repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int32_t> length(500, 3000);
    std::string items;
    int64_t total = 0;
    for (int i = 0; i < 300; ++i)
    {
        const ClipInfo& clip = i % 2 ? TestMedia::kVfrMkv : TestMedia::kPcmPositionMov;
        const int32_t len = length(random);
        // Keeps the trim at least 100 ms short of the end of the audio: with 10000 ms of audio and
        // a length of 3000 the start lies from 0 to 6899. A room of zero or less must not reach
        // the modulo, so the start is then 0.
        const int32_t room = static_cast<int32_t>(clip.programs[0].audio_ms) - len - 100;
        // Starts fall anywhere, mostly between two frames: no cut may lose the gap up to its
        // first picture.
        const int32_t start = room > 0 ? static_cast<int32_t>(random() % room) : 0;
        items +=
            Item(std::string("source=\"@MEDIA@/") + clip.file + "\" trim_start=\"" +
                 std::to_string(start) + "\" trim_end=\"" + std::to_string(start + len) + "\"");
        total += len;
    }
    // The same items play in each mode: 0 gives pictures and sound, 1 pictures only, 2 sound only.
    for (int mode : {0, 1, 2})
    {
        CPlayer player;
        ASSERT_TRUE(player.ok());
        ASSERT_TRUE(player.Open(
            Project("mode=\"" + std::to_string(mode) +
                        "\" width=\"320\" height=\"240\" fps=\"25\" samplerate=\"48000\" "
                        "channels=\"2\" sampleformat=\"3\"",
                    items)))
            << IntegrationSupport::ErrorMessage();
        auto source = player.CreateSource();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(static_cast<int64_t>(source->GetDuration()), total);
        const std::vector<Played> frames = PlayAll(source.get());
        EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
        if (mode == 0)
        {
            // In step at the end: the audio ends with the last picture.
            const std::vector<Played> video = OfKind(frames, Zentro::kStreamVideo);
            ASSERT_FALSE(video.empty());
            const double video_end = video.back().time + 40.0 * video.back().repeat;
            EXPECT_NEAR(static_cast<double>(SampleCount(frames)) / 48.0, video_end, 40.0);
            EXPECT_NEAR(video_end, static_cast<double>(total), 40.0);
        }
        else if (mode == 1)
        {
            EXPECT_TRUE(OfKind(frames, Zentro::kStreamAudio).empty());
            EXPECT_NEAR(static_cast<double>(VideoLength(frames)), static_cast<double>(total), 40.0);
        }
        else
        {
            EXPECT_TRUE(OfKind(frames, Zentro::kStreamVideo).empty());
            ExpectContiguousAudio(frames);
            EXPECT_NEAR(static_cast<double>(SampleCount(frames)) / 48.0, static_cast<double>(total),
                        40.0);
        }
    }
}

TEST(TimelinePlayback, MissingClipIsSkipped)
{
    CPlayer player;
    ASSERT_TRUE(player.ok());
    // The probe records the missing clip's error; the project still opens.
    player.Open(Project(
        kOutput, Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"0\" trim_end=\"400\"") +
                     Item("source=\"@MEDIA@/no_such_clip.mp4\" trim_end=\"2000\"") +
                     Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"1000\" "
                          "trim_end=\"1400\"")));
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr);
    // 400 + 400: the missing clip's 2000 ms take no room on the timeline.
    EXPECT_EQ(source->GetDuration(), 800u);
    const std::vector<Played> frames = PlayAll(source.get());
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
    EXPECT_NEAR(static_cast<double>(VideoLength(frames)), 800.0, 40.0);
    const std::vector<Played> video = OfKind(frames, Zentro::kStreamVideo);
    // Guards the index below. The first item's 400 ms are pictures 0 to 9, so video[10] is the
    // first of the last item, at its trim start of 1000 ms: picture 25.
    ASSERT_GE(video.size(), 11u);
    EXPECT_EQ(video[10].number, 1000 / 40);
}

TEST(TimelinePlayback, CropPadAndDeinterlaceOnRealPictures)
{
    CPlayer player;
    ASSERT_TRUE(player.ok());
    // No output size: the item's own size after its margins.
    ASSERT_TRUE(player.Open(
        Project("mode=\"1\" fps=\"25\"",
                Item("source=\"@MEDIA@/pcm_position.mov\" trim_end=\"400\" crop_left=\"16\" "
                     "crop_right=\"16\" pad_top=\"8\" pad_bottom=\"8\"") +
                    Item("source=\"@MEDIA@/interlaced.mkv\" trim_end=\"400\" deinterlace=\"1\""))));
    Zentro::AVMovieInfo* movie = player.importer()->GetMovieInfo(0);
    ASSERT_NE(movie, nullptr);
    // 320 - 16 - 16 = 288 wide and 240 + 8 + 8 = 256 high, taken from the first item.
    EXPECT_EQ(movie->streams[0].width, 288u);
    EXPECT_EQ(movie->streams[0].height, 256u);
    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr);
    const std::vector<Played> video = OfKind(PlayAll(source.get()), Zentro::kStreamVideo);
    // Each item gives 400 / 40 = 10 pictures, and the loops below rely on exactly 20.
    ASSERT_EQ(video.size(), 20u);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(video[i].width, 288u);
        EXPECT_EQ(video[i].height, 256u);
    }
    for (size_t i = 10; i < 20; ++i)
    {
        // With no output size the second item keeps its own 320x240, so the size changes in the
        // middle of the movie.
        EXPECT_EQ(video[i].width, 320u);
        EXPECT_EQ(video[i].height, 240u);
        EXPECT_EQ(video[i].number, static_cast<int32_t>(i - 10));
    }
}

} // namespace
} // namespace PlaybackTest
