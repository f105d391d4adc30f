// Clips whose sound starts after their pictures, as cameras and editors write them: every item
// delivers exactly its share of samples, silence first where its sound starts late, so the
// sound of later items stays where the timeline puts it.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

extern "C"
{
#include <libavutil/channel_layout.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"
#include "playback_fixture.h"
#include "tests/media/media_writer.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_dir.h"

namespace PlaybackTest
{
namespace
{

constexpr int kRate = 48000;

Zentro::AVFramePtr NewFrame()
{
    Zentro::AVFramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::runtime_error("av_frame_alloc: out of memory");
    return frame;
}

// A Matroska clip of `frames` pictures at 25 fps (the generator's pattern, lossless) and a
// position PCM track that starts sound_ms after them and runs to their end. The positions
// count the clip's samples from its start: the sample at time t carries t x 48.
void WriteLateSoundClip(const std::string& path, uint32_t frames, int32_t sound_ms)
{
    TestMedia::CMediaWriter writer(path, "matroska");
    TestMedia::VideoTrackParams video;
    const int v = writer.AddVideo(video);
    TestMedia::AudioTrackParams pcm;
    pcm.codec = AV_CODEC_ID_PCM_S16LE;
    const int a = writer.AddAudio(pcm);
    writer.Begin();
    const int64_t end = static_cast<int64_t>(frames) * kRate / 25;
    int64_t next_sample = static_cast<int64_t>(sound_ms) * kRate / 1000;
    for (uint32_t n = 0; n < frames || next_sample < end;)
    {
        const bool picture =
            n < frames && (next_sample >= end || int64_t{n} * kRate / 25 <= next_sample);
        if (picture)
        {
            Zentro::AVFramePtr f = NewFrame();
            f->format = AV_PIX_FMT_YUV420P;
            f->width = video.width;
            f->height = video.height;
            Zentro::FFCheck(av_frame_get_buffer(f.get(), 0), "av_frame_get_buffer");
            for (int y = 0; y < f->height; ++y)
                for (int x = 0; x < f->width; ++x)
                    f->data[0][y * f->linesize[0] + x] =
                        TestMedia::PatternLuma(n, x, y, video.width, video.height);
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < f->height / 2; ++y)
                    std::memset(f->data[plane] + y * f->linesize[plane], 128, f->width / 2);
            f->pts = n++;
            writer.WriteVideo(v, f.get());
            continue;
        }
        Zentro::AVFramePtr f = NewFrame();
        f->format = writer.AudioFormat(a);
        f->sample_rate = kRate;
        av_channel_layout_default(&f->ch_layout, 2);
        f->nb_samples =
            static_cast<int>(std::min<int64_t>(writer.AudioFrameSize(a), end - next_sample));
        Zentro::FFCheck(av_frame_get_buffer(f.get(), 0), "av_frame_get_buffer");
        auto* out = reinterpret_cast<int16_t*>(f->data[0]);
        for (int i = 0; i < f->nb_samples; ++i)
            TestMedia::EncodeSamplePosition(next_sample + i, &out[2 * i], &out[2 * i + 1]);
        f->pts = next_sample;
        writer.WriteAudio(a, f.get());
        next_sample += f->nb_samples;
    }
    writer.Finish();
}

// Every sample delivered, as the position it carries (0: silence), and where each audio frame
// begins by its timestamp.
struct Sound
{
    std::vector<int64_t> positions;
    std::vector<std::pair<size_t, int64_t>> frames; // first sample, timestamp (100 ns)
};

Sound PlaySound(Zentro::IAVSource* source)
{
    Sound sound;
    for (;;)
    {
        Zentro::AVReadResult result;
        Zentro::InitReadResult(&result);
        if (!source->ReadFrame(&result, 0, -1))
            break;
        if (result.kind != Zentro::kStreamAudio)
            continue;
        auto* frame = static_cast<Zentro::IRawAudioFrame*>(result.frame);
        sound.frames.emplace_back(sound.positions.size(), frame->GetTimestamp());
        for (uint32_t i = 0; i < frame->GetSampleCount(); ++i)
            sound.positions.push_back(TestMedia::SamplePositionOf(frame, i));
    }
    return sound;
}

// Sound that starts 278 ms into a clip, trimmed 27..3035 (between two pictures): each such
// item holds 3008 ms of samples, 251 ms of silence and then the clip's sound from 278 ms, and
// every audio frame's timestamp says where its samples lie; after three of them the next
// item's sound starts where the timeline puts it. Audio-only play holds the same samples.
TEST(LateSound, EveryItemDeliversExactlyItsShareOfSamples)
{
    TestSupport::TempDir dir;
    const std::string late = dir.File("late_sound.mkv");
    WriteLateSoundClip(late, 100, 278);
    for (const int mode : {0, 2})
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        CPlayer player;
        ASSERT_TRUE(player.ok());
        const std::string late_item =
            Item("source=\"" + late + "\" trim_start=\"27\" trim_end=\"3035\"");
        const std::string items =
            late_item + late_item + late_item +
            Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"2000\" trim_end=\"2400\"");
        ASSERT_TRUE(player.Open(Project("mode=\"" + std::to_string(mode) +
                                            "\" width=\"320\" height=\"240\" fps=\"25\" "
                                            "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" "
                                            "sampleformat=\"3\"",
                                        items)))
            << IntegrationSupport::ErrorMessage();
        auto source = player.CreateSource();
        ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
        EXPECT_EQ(source->GetDuration(), 3u * 3008 + 400);

        const Sound sound = PlaySound(source.get());
        EXPECT_EQ(sound.positions.size(), (3u * 3008 + 400) * 48);
        for (const auto& [first, timestamp] : sound.frames)
            ASSERT_NEAR(static_cast<double>(timestamp), first * 10000000.0 / kRate,
                        10000000.0 / kRate)
                << "audio frame at sample " << first;
        for (size_t j = 0; j < sound.positions.size(); ++j)
        {
            const int64_t item = static_cast<int64_t>(j) / (3008 * 48);
            const int64_t into = static_cast<int64_t>(j) % (3008 * 48);
            const int64_t source_sample = 27 * 48 + into; // of the late clip
            int64_t expected = source_sample < 278 * 48 ? 0 : source_sample;
            if (item == 3)
                expected = 2000 * 48 + static_cast<int64_t>(j) - 3 * 3008 * 48;
            ASSERT_EQ(sound.positions[j], expected)
                << "sample " << j << " (" << j / 48 << " ms, item " << item << ")";
        }
    }
}

} // namespace
} // namespace PlaybackTest
