// Every delivered frame has the size, sample rate and channels GetMovieInfo reports, also when
// the timeline keeps each clip's own pixel or sample format.
#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{
namespace
{

const Zentro::AVStreamInfo* StreamOf(Zentro::AVMovieInfo* movie, uint32_t kind)
{
    for (uint32_t i = 0; movie && i < movie->stream_count; ++i)
        if (movie->streams[i].kind == kind)
            return &movie->streams[i];
    return nullptr;
}

struct FormatCase
{
    const char* name;
    std::string timeline;
    // Pixel and sample format of each item's frames, which the timeline keeps (-1: any).
    int32_t pixel_format;
    int32_t sample_format_first;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class MovieFormat : public ::testing::TestWithParam<FormatCase>
{
};

// Two clips of different sizes, rates and channels: pcm_position.mov (320x240, 48 kHz
// stereo, signed 16-bit) and the second program of two_programs.ts (160x120, 44.1 kHz mono).
TEST_P(MovieFormat, EveryFrameMatchesTheMovieDescription)
{
    const FormatCase& c = GetParam();
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(Project(
        c.timeline, Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"0\" trim_end=\"1000\"") +
                        Item("source=\"@MEDIA@/two_programs.ts?movieid=2\" trim_start=\"200\" "
                             "trim_end=\"1200\""))))
        << IntegrationSupport::ErrorMessage();
    Zentro::AVMovieInfo* movie = player.importer()->GetMovieInfo(0);
    const Zentro::AVStreamInfo* video = StreamOf(movie, Zentro::kStreamVideo);
    const Zentro::AVStreamInfo* audio = StreamOf(movie, Zentro::kStreamAudio);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);

    auto source = player.CreateSource();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    const std::vector<Played> frames = PlayAll(source.get());
    const std::vector<Played> pictures = OfKind(frames, Zentro::kStreamVideo);
    const std::vector<Played> sounds = OfKind(frames, Zentro::kStreamAudio);
    ASSERT_FALSE(pictures.empty());
    ASSERT_FALSE(sounds.empty());
    for (const Played& p : pictures)
    {
        ASSERT_EQ(p.width, video->width) << "picture at " << p.time;
        ASSERT_EQ(p.height, video->height) << "picture at " << p.time;
        if (c.pixel_format >= 0)
        {
            ASSERT_EQ(p.pixel_format, c.pixel_format) << "picture at " << p.time;
        }
    }
    for (const Played& a : sounds)
    {
        ASSERT_EQ(a.rate, audio->sample_rate) << "audio at " << a.timestamp;
        ASSERT_EQ(a.channels, audio->channels) << "audio at " << a.timestamp;
    }
    // The first clip's sound keeps its own sample format when the timeline names none.
    if (c.sample_format_first >= 0)
    {
        EXPECT_EQ(sounds.front().format, static_cast<uint32_t>(c.sample_format_first));
    }
    // 2 s of sound at the movie's rate, within a 5 ms block.
    EXPECT_NEAR(static_cast<double>(SampleCount(frames)), 2.0 * audio->sample_rate,
                audio->sample_rate / 200.0);
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, MovieFormat,
    ::testing::Values(
        FormatCase{"RateAndChannelsWithoutSampleFormat",
                   "mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" "
                   "samplerate=\"32000\" channels=\"1\" sampleformat=\"0\"",
                   0, Zentro::kSampleS16},
        FormatCase{"SizeWithoutPixelFormat",
                   "mode=\"0\" width=\"160\" height=\"120\" fps=\"25\" pix_fmt=\"-1\" "
                   "samplerate=\"48000\" channels=\"2\" sampleformat=\"3\"",
                   0, -1},
        FormatCase{"NeitherFormatGiven",
                   "mode=\"0\" width=\"240\" height=\"180\" fps=\"25\" pix_fmt=\"-1\" "
                   "samplerate=\"22050\" channels=\"2\" sampleformat=\"0\"",
                   0, Zentro::kSampleS16},
        FormatCase{"EverythingGiven",
                   "mode=\"0\" width=\"160\" height=\"120\" fps=\"25\" pix_fmt=\"0\" "
                   "samplerate=\"44100\" channels=\"1\" sampleformat=\"3\"",
                   0, Zentro::kSampleS16}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace PlaybackTest
