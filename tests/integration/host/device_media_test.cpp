// Media as cameras, phones, broadcast recorders and editors write it, through the host: lengths
// count from the clip's origin in every container (first timestamps at 10 s and 1 h, a WebM
// whose origin lies before its first picture), seeking delivers the first frame at or after the
// time whatever the container's index (MPEG-TS with long GOPs), rotated pictures come as they
// are displayed, with their displayed size.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "media_reading.h"

using namespace IntegrationSupport;
using HostTests::OpenClip;
using TestMedia::ClipInfo;

namespace
{

std::string ClipName(const ::testing::TestParamInfo<const ClipInfo*>& info)
{
    std::string name = info.param->file;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Samples of one frame of the clip's audio codec, the most a lossy track may run past its
// length (priming and the last frame's padding).
int32_t CodecFrameMs(const ClipInfo& clip)
{
    switch (clip.programs[0].audio)
    {
    case TestMedia::AudioCoding::kAc3Noise:
        return 32;
    case TestMedia::AudioCoding::kMp3Noise:
        return 24;
    case TestMedia::AudioCoding::kOpusNoise:
        return 20;
    case TestMedia::AudioCoding::kPcmPosition:
    case TestMedia::AudioCoding::kPcm24Position:
        return 0;
    default:
        return 22; // AAC, 1024 samples
    }
}

const Zentro::AVStreamInfo* StreamOfKind(const Zentro::AVMovieInfo* movie, uint32_t kind)
{
    for (uint32_t i = 0; movie && i < movie->stream_count; ++i)
        if (movie->streams[i].kind == kind)
            return &movie->streams[i];
    return nullptr;
}

class DeviceClipTest : public ::testing::TestWithParam<const ClipInfo*>
{
};

// GetMovieInfo: the picture as displayed and every length from the origin, whatever the
// container stores (Matroska an end time, mp4 and MPEG-TS a length from the stream's start).
TEST_P(DeviceClipTest, ReportsDisplayedSizeAndLengthsFromTheOrigin)
{
    const ClipInfo& clip = *GetParam();
    const TestMedia::ProgramInfo& program = clip.programs[0];
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    ImporterPtr importer(host->CreateImporterByFile(MediaFile(clip.file).c_str()));
    ASSERT_TRUE(importer) << ErrorMessage();
    const Zentro::AVMovieInfo* movie = importer->GetMovieInfo(0);
    ASSERT_TRUE(movie) << ErrorMessage();
    const Zentro::AVStreamInfo* video = StreamOfKind(movie, Zentro::kStreamVideo);
    const Zentro::AVStreamInfo* audio = StreamOfKind(movie, Zentro::kStreamAudio);
    ASSERT_EQ(video != nullptr, program.has_video);
    ASSERT_EQ(audio != nullptr, program.audio != TestMedia::AudioCoding::kNone);
    if (video)
    {
        EXPECT_EQ(video->width, program.width);
        EXPECT_EQ(video->height, program.height);
        // Display aspect in thousandths, of the picture as displayed.
        const double aspect =
            double(program.width) * clip.sar_num / (program.height * clip.sar_den);
        EXPECT_NEAR(video->aspect, aspect * 1000.0, 1.0);
        // A variable-rate file keeps no duration of its last frame.
        const double slack = clip.vfr ? 1000.0 * program.fps_den / program.fps_num : 1.0;
        EXPECT_NEAR(video->duration * 1000.0, TestMedia::VideoDurationMs(clip), slack);
    }
    if (audio)
    {
        const double end = TestMedia::AudioEndMs(clip);
        EXPECT_GE(audio->duration * 1000.0, end - 1.0);
        EXPECT_LE(audio->duration * 1000.0, end + 2 * CodecFrameMs(clip) + 1.0);
    }
    // The source's length is its video's (its sound's without video).
    SourcePtr source = OpenClip(host.get(), clip);
    ASSERT_TRUE(source);
    const double length = video ? video->duration : audio->duration;
    EXPECT_NEAR(source->GetDuration(), length * 1000.0, 1.0);
}

// Straight through, then after seeks (the places long GOPs and indexes of decoding times make
// hard, and random ones): the first picture is the first whose time is at or after the target,
// the same picture a straight read shows there; the first sound starts at the target (or where
// the sound starts) with the samples a straight read has there.
TEST_P(DeviceClipTest, SeeksToTheFirstFrameAtOrAfterTheTime)
{
    const ClipInfo& clip = *GetParam();
    const TestMedia::ProgramInfo& program = clip.programs[0];
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    SourcePtr straight = OpenClip(host.get(), clip);
    ASSERT_TRUE(straight);
    const HostTests::StraightRead reference = HostTests::ReadStraight(straight.get());
    ASSERT_EQ(reference.video.size(), program.has_video ? program.frames : 0u);
    for (uint32_t n = 0; n < reference.video.size(); ++n)
    {
        ASSERT_EQ(reference.video[n].number, static_cast<int32_t>(n)) << "frame " << n;
        ASSERT_EQ(reference.video[n].time_ms, TestMedia::FrameTimeMs(clip, n)) << "frame " << n;
    }
    const int32_t audio_start = TestMedia::AudioStartMs(clip);
    if (!reference.audio.empty())
    {
        EXPECT_NEAR(reference.audio.front().timestamp / 10000.0, audio_start, 1.0);
    }

    SourcePtr source = OpenClip(host.get(), clip);
    ASSERT_TRUE(source);
    const int32_t end = program.has_video ? static_cast<int32_t>(TestMedia::VideoDurationMs(clip))
                                          : TestMedia::AudioEndMs(clip);
    std::vector<int32_t> targets = {0, 1, 1100, 2000, 2001, 3300, 6000, 9999, 10000, 11000};
    std::mt19937 random(25u);
    for (int i = 0; i < 30; ++i)
        targets.push_back(static_cast<int32_t>(random() % static_cast<uint32_t>(end)));
    for (const int32_t t : targets)
    {
        if (t >= end)
            continue;
        SCOPED_TRACE("seek to " + std::to_string(t) + " ms");
        ASSERT_TRUE(source->Seek(static_cast<uint32_t>(t))) << ErrorMessage();
        if (program.has_video)
        {
            const uint32_t n = TestMedia::FirstFrameAtOrAfter(clip, t);
            FrameRecord video;
            if (n < program.frames)
            {
                ASSERT_TRUE(ReadOne(source.get(), Zentro::kStreamVideo, &video)) << ErrorMessage();
                EXPECT_EQ(video.number, static_cast<int32_t>(n));
                EXPECT_EQ(video.time_ms, TestMedia::FrameTimeMs(clip, n));
                EXPECT_EQ(video.picture_hash, reference.video[n].picture_hash);
            }
        }
        if (reference.audio.empty() || t >= TestMedia::AudioEndMs(clip))
            continue;
        FrameRecord audio;
        ASSERT_TRUE(ReadOne(source.get(), Zentro::kStreamAudio, &audio, true)) << ErrorMessage();
        const int64_t rate = program.sample_rate;
        const int64_t first = (std::max(t, audio_start) * rate + 999) / 1000;
        EXPECT_NEAR(static_cast<double>(audio.timestamp), first * 10000000.0 / rate,
                    10000.0 / rate);
        // Where this frame's samples lie in the straight read. Matroska keeps milliseconds, so
        // a frame's place is known to half of one there: the samples are looked for that far
        // around it.
        const int64_t at = (audio.timestamp * rate + 5000000) / 10000000 -
                           (reference.audio.front().timestamp * rate + 5000000) / 10000000;
        const bool ms_times = clip.container == TestMedia::Container::kMkv ||
                              clip.container == TestMedia::Container::kWebm;
        const int64_t reach = ms_times ? rate / 1000 : 0;
        float best = 1e9f;
        double best_correlation = 0.0;
        int64_t best_lag = 0;
        for (int64_t lag = -reach; lag <= reach; ++lag)
        {
            const int64_t from = at + lag;
            if (from < 0 ||
                static_cast<size_t>(from) + audio.first_channel.size() > reference.samples.size())
                continue;
            float worst = 0.0f;
            double product = 0.0, own = 0.0, theirs = 0.0;
            for (size_t k = 0; k < audio.first_channel.size(); ++k)
            {
                const float a = audio.first_channel[k];
                const float b = reference.samples[static_cast<size_t>(from) + k];
                worst = std::max(worst, std::fabs(a - b));
                product += a * b, own += a * a, theirs += b * b;
            }
            if (worst < best)
            {
                best = worst, best_lag = lag;
                best_correlation =
                    own > 0.0 && theirs > 0.0 ? product / std::sqrt(own * theirs) : 1.0;
            }
        }
        // An AC-3 decoder dithers the mantissas the encoder left out with random values: its
        // samples are the straight read's up to that noise.
        if (program.audio == TestMedia::AudioCoding::kAc3Noise)
            EXPECT_GT(best_correlation, 0.99)
                << "the sound after the seek is not the straight read's";
        else
            EXPECT_LT(best, 0.01f) << "the sound after the seek is not the straight read's (at "
                                   << at << " samples, best " << best_lag << " samples off)";
    }
}

// Back to the start after reading on: every frame comes again as a straight read has it, none
// lost (Matroska's packets before its first cue point) and none twice (the container's own
// copies of what the host keeps of the start).
TEST_P(DeviceClipTest, PlaysFromTheStartAgainAsAStraightRead)
{
    const ClipInfo& clip = *GetParam();
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    SourcePtr straight = OpenClip(host.get(), clip);
    ASSERT_TRUE(straight);
    const HostTests::StraightRead reference = HostTests::ReadStraight(straight.get());
    SourcePtr source = OpenClip(host.get(), clip);
    ASSERT_TRUE(source);
    const uint32_t end = clip.programs[0].has_video
                             ? TestMedia::VideoDurationMs(clip)
                             : static_cast<uint32_t>(TestMedia::AudioEndMs(clip));
    for (const uint32_t read_to : {end / 4, end * 3 / 4})
    {
        SCOPED_TRACE("back from " + std::to_string(read_to) + " ms");
        ASSERT_TRUE(source->Seek(read_to));
        FrameRecord r;
        ASSERT_TRUE(ReadOne(source.get(), 0, &r));
        ASSERT_TRUE(source->Seek(0));
        const HostTests::StraightRead again = HostTests::ReadStraight(source.get());
        ASSERT_EQ(again.video.size(), reference.video.size());
        for (size_t n = 0; n < again.video.size(); ++n)
        {
            ASSERT_EQ(again.video[n].time_ms, reference.video[n].time_ms) << "frame " << n;
            ASSERT_EQ(again.video[n].picture_hash, reference.video[n].picture_hash)
                << "frame " << n;
        }
        ASSERT_EQ(again.audio.size(), reference.audio.size());
        for (size_t k = 0; k < again.audio.size(); ++k)
        {
            ASSERT_EQ(again.audio[k].timestamp, reference.audio[k].timestamp) << "frame " << k;
            ASSERT_EQ(again.audio[k].samples, reference.audio[k].samples) << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, DeviceClipTest, ::testing::ValuesIn(TestMedia::DeviceClips()),
                         ClipName);

} // namespace
