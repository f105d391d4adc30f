// CAVAudioFrame: planes, layouts, deep Clone and format codes held in other containers.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/zentro/audio_frame.h"
#include "host/zentro/host_error.h"
#include "host/zentro/pixel_format_map.h"
#include "host/zentro/sample_format_map.h"
#include "test_frames.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/pixel_formats.h"
#include "zentro/records.h"

// The FFmpeg headers declare C functions without linkage guards of their own; without this block
// the linker would look for C++ names.
extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

using namespace Zentro;
using namespace ZentroTest;

namespace
{

// Format, sample count and channel layout have to be set before av_frame_get_buffer, which sizes
// the planes from them. The samples are not filled in, so a test that reads values writes them
// first.
AVFramePtr MakeAudio(AVSampleFormat format, int channels, int rate, int samples)
{
    AVFramePtr frame = NewAVFrame();
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, channels);
    av_frame_get_buffer(frame.get(), 0);
    return frame;
}

} // namespace

TEST(AudioFrame, PlanesOfPackedPlanarAndMono)
{
    struct Case
    {
        AVSampleFormat format;
        int channels;
        uint32_t code;
        // A single planar channel is expected to count as interleaved, as the mono FLTP case
        // shows: with one channel the two arrangements are the same.
        bool interleaved;
        // Bytes in one plane: 100 stereo S16 samples take 400 when packed into one plane, but 200
        // in each of two planes when planar.
        uint32_t plane_bytes;
    } cases[] = {
        {AV_SAMPLE_FMT_S16, 2, kSampleS16, true, 100 * 2 * 2},
        {AV_SAMPLE_FMT_S16P, 2, kSampleS16, false, 100 * 2},
        {AV_SAMPLE_FMT_FLTP, 1, kSampleF32, true, 100 * 4},
        {AV_SAMPLE_FMT_DBL, 6, kSampleF64, true, 100 * 8 * 6},
        {AV_SAMPLE_FMT_U8P, 3, kSampleU8, false, 100},
    };
    for (const Case& c : cases)
    {
        CAVAudioFrame frame(MakeAudio(c.format, c.channels, 48000, 100));
        EXPECT_EQ(frame.GetSampleFormat(), c.code);
        EXPECT_EQ(frame.GetChannels(), uint32_t(c.channels));
        EXPECT_EQ(frame.GetSampleRate(), 48000u);
        EXPECT_EQ(frame.GetSampleCount(), 100u);
        EXPECT_EQ(frame.IsInterleaved(), c.interleaved);
        EXPECT_TRUE(frame.IsLittleEndian());
        EXPECT_EQ(frame.GetTimestamp(), kNoTimestamp);
        const uint32_t planes = c.interleaved ? 1 : uint32_t(c.channels);
        for (uint32_t p = 0; p < planes; ++p)
        {
            uint32_t size = 0;
            EXPECT_NE(frame.GetPlane(p, &size), nullptr);
            EXPECT_EQ(size, c.plane_bytes);
        }
        // 77 is a marker: asking for the plane just past the last one must return null and leave
        // the caller's size untouched.
        uint32_t size = 77;
        EXPECT_EQ(frame.GetPlane(planes, &size), nullptr);
        EXPECT_EQ(size, 77u);
        // A null size pointer is refused even for a plane that exists.
        EXPECT_EQ(frame.GetPlane(0, nullptr), nullptr);
    }
}

TEST(AudioFrame, SpeakerMaskFromLayoutOrDefault)
{
    AVFramePtr stereo = MakeAudio(AV_SAMPLE_FMT_S16, 2, 44100, 10);
    // 0x3 is the mask of front left and front right.
    EXPECT_EQ(CAVAudioFrame(std::move(stereo)).GetChannelLayout(), 0x3u);
    AVFramePtr six = MakeAudio(AV_SAMPLE_FMT_S16, 6, 44100, 10);
    EXPECT_EQ(CAVAudioFrame(std::move(six)).GetChannelLayout(),
              uint64_t(AV_CH_LAYOUT_5POINT1_BACK));
    AVFramePtr unspec = MakeAudio(AV_SAMPLE_FMT_S16, 2, 44100, 10);
    // Clears the default layout, then sets only a channel count with no speaker order, so the mask
    // has to be derived from the count.
    av_channel_layout_uninit(&unspec->ch_layout);
    unspec->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    unspec->ch_layout.nb_channels = 2;
    EXPECT_EQ(CAVAudioFrame(std::move(unspec)).GetChannelLayout(), 0x3u);
}

TEST(AudioFrame, CloneIsDeepAndOutlivesTheSource)
{
    // Held by pointer so that the source can be destroyed while the clone is still in use.
    auto frame = std::make_unique<CAVAudioFrame>(MakeAudio(AV_SAMPLE_FMT_S16P, 2, 48000, 64));
    frame->SetTimestamp(123456);
    for (uint32_t c = 0; c < 2; ++c)
    {
        uint32_t size = 0;
        auto* data = reinterpret_cast<int16_t*>(frame->GetPlane(c, &size));
        // Each value names its channel and position, such as 1005 for channel 1, sample 5, so
        // swapped planes or shifted samples would show.
        for (int i = 0; i < 64; ++i)
            data[i] = int16_t(c * 1000 + i);
    }
    OwnedAudio clone(frame->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetTimestamp(), 123456);
    EXPECT_EQ(clone->GetSampleFormat(), kSampleS16);
    EXPECT_FALSE(clone->IsInterleaved());
    // Writing into either leaves the other alone.
    uint32_t size = 0;
    // The two writes go to different channels and positions, and each is checked in the other
    // object. A shared buffer would show -1 or -2 where 1005 and 6 are expected.
    reinterpret_cast<int16_t*>(frame->GetPlane(1, &size))[5] = -1;
    reinterpret_cast<int16_t*>(clone->GetPlane(0, &size))[6] = -2;
    EXPECT_EQ(SampleAt(clone.get(), 1, 5), 1005);
    EXPECT_EQ(SampleAt(frame.get(), 0, 6), 6);
    // With the source gone, the last sample of the last plane must still read 1063 from the
    // clone's own memory.
    frame.reset();
    EXPECT_EQ(SampleAt(clone.get(), 1, 63), 1063);
}

TEST(AudioFrame, CodeHeldInAnotherContainer)
{
    AVFramePtr data = MakeAudio(AV_SAMPLE_FMT_S16, 1, 8000, 4);
    // The AVFrame says S16, but the code and byte order passed here are what the frame must
    // report. A 16-bit code fits that container; the 32-bit float code below must be refused.
    CAVAudioFrame frame(std::move(data), kSampleU16, false, FrameOwner::kHolder);
    EXPECT_EQ(frame.GetSampleFormat(), kSampleU16);
    EXPECT_FALSE(frame.IsLittleEndian());
    EXPECT_THROW(CAVAudioFrame(MakeAudio(AV_SAMPLE_FMT_S16, 1, 8000, 4), kSampleF32, true,
                               FrameOwner::kHolder),
                 CHostError);
    // Without an explicit code the AVFrame's own format has to map to one, and 64-bit integers are
    // expected to have none.
    EXPECT_THROW(CAVAudioFrame(MakeAudio(AV_SAMPLE_FMT_S64, 1, 8000, 4)), CHostError);
}
