/*
 * Checks how audio frames describe sample memory and who frees it. The tests point planes at
 * buffers of their own through PlaneAt and compare what the getters derive from them. Clone must
 * take separate memory, while Release must leave a frame alone that was built without
 * delete-on-release. A silence frame gets its length from Fill, which can be called again on the
 * same object.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "trim/raw_audio_frame.h"
#include "trim/silence_audio_frame.h"

namespace
{

using Zentro::CRawAudioFrame;
using Zentro::CSilenceAudioFrame;

struct PlaneCase
{
    uint32_t channels;
    bool interleaved;
    uint32_t plane_bytes; // plane 0
    bool reports_interleaved;
    uint32_t planes;
    uint32_t samples; // signed 16-bit
};

class RawAudioFramePlanes : public ::testing::TestWithParam<PlaneCase>
{
};

TEST_P(RawAudioFramePlanes, LayoutAndSampleCount)
{
    const PlaneCase& c = GetParam();
    CRawAudioFrame frame(Zentro::kSampleS16, true, c.interleaved, 48000, c.channels, 0, false);
    std::vector<uint8_t> bytes(c.plane_bytes);
    // Only plane 0 is filled, so the plane count must come from the channels and the sample count
    // from this plane alone.
    frame.PlaneAt(0) = {bytes.data(), c.plane_bytes};
    EXPECT_EQ(frame.IsInterleaved(), c.reports_interleaved);
    EXPECT_EQ(frame.PlaneCount(), c.planes);
    EXPECT_EQ(frame.GetSampleCount(), c.samples);
}

// At two bytes a sample, 4000 bytes of interleaved stereo hold 4000 / (2 * 2) = 1000 samples per
// channel, but 2000 as a plane of one channel. Mono requested as planar reports interleaved,
// because a single channel has the same bytes either way.
INSTANTIATE_TEST_SUITE_P(Frames, RawAudioFramePlanes,
                         ::testing::Values(PlaneCase{2, true, 4000, true, 1, 1000},
                                           PlaneCase{2, false, 4000, false, 2, 2000},
                                           PlaneCase{1, false, 4000, true, 1, 2000},
                                           PlaneCase{6, false, 960, false, 6, 480},
                                           PlaneCase{6, true, 960, true, 1, 80}));

// Layout 0 asks for the default of the channel count: a mask with as many bits set as channels,
// such as 0x33 for 4, or 0 where there is none (9, 11). A given layout is kept, so six channels
// then report 0x3F and not 0x60F.
TEST(RawAudioFrame, DefaultLayoutsByChannelCount)
{
    const std::pair<uint32_t, uint64_t> table[] = {
        {0, 0},     {1, 0x4},   {2, 0x3},   {3, 0x7}, {4, 0x33},        {5, 0x607},
        {6, 0x60F}, {7, 0x70F}, {8, 0x63F}, {9, 0},   {10, 0x6000063F}, {11, 0}};
    for (const auto& [channels, layout] : table)
    {
        CRawAudioFrame frame(Zentro::kSampleS16, true, true, 44100, channels, 0, false);
        EXPECT_EQ(frame.GetChannelLayout(), layout) << channels << " channels";
    }
    CRawAudioFrame explicit_layout(Zentro::kSampleS16, true, true, 44100, 6, 0x3F, false);
    EXPECT_EQ(explicit_layout.GetChannelLayout(), 0x3Fu);
}

// Index 2 is one past the two planes; the size must keep its 1234, so a failed call leaves the
// output untouched.
TEST(RawAudioFrame, GetPlaneRejectsBadIndexAndNullSize)
{
    CRawAudioFrame frame(Zentro::kSampleS16, true, false, 48000, 2, 0, false);
    uint32_t size = 1234;
    EXPECT_EQ(frame.GetPlane(2, &size), nullptr);
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(frame.GetPlane(0, nullptr), nullptr);
}

TEST(RawAudioFrame, CloneIsADeepCopyReleasedWithItsMemory)
{
    CRawAudioFrame frame(Zentro::kSampleS16, false, false, 48000, 2, 0, false);
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    frame.PlaneAt(0) = {ten, 10};
    frame.PlaneAt(1) = {nullptr, 0};
    frame.SetTimestamp(123456789);

    Zentro::IRawAudioFrame* clone = frame.Clone();
    ASSERT_NE(clone, nullptr);
    uint32_t size0 = 0, size1 = 99;
    uint8_t* p0 = clone->GetPlane(0, &size0);
    uint8_t* p1 = clone->GetPlane(1, &size1);
    EXPECT_EQ(size0, 10u);
    EXPECT_EQ(size1, 0u);
    ASSERT_NE(p0, nullptr);
    EXPECT_NE(p0, ten);
    EXPECT_EQ(std::memcmp(p0, ten, 10), 0);
    EXPECT_NE(p1, p0);
    EXPECT_EQ(clone->GetTimestamp(), 123456789);
    EXPECT_FALSE(clone->IsLittleEndian());
    EXPECT_FALSE(clone->IsInterleaved());

    // Writing the clone leaves the source alone; Release frees the clone (LSan checks).
    p0[0] = 99;
    EXPECT_EQ(ten[0], 1);
    clone->Release();
    EXPECT_EQ(frame.GetSampleCount(), 5u); // 10 bytes of one channel
}

// The frame lives on the stack, so a Release that deleted it would free memory that never came
// from the heap.
TEST(RawAudioFrame, ReleaseWithoutDeleteOnReleaseKeepsTheFrame)
{
    CRawAudioFrame frame(Zentro::kSampleS16, true, true, 48000, 2, 0, false);
    frame.Release();
    frame.SetTimestamp(5);
    EXPECT_EQ(frame.GetTimestamp(), 5);
}

// Samples are rounded down before the byte size is taken: 44100 * 66 / 1000 gives 2910, times 4
// bytes of 16-bit stereo is 11640. Both 1000 and 2000 ms give 44100 * 4 = 176400.
TEST(SilenceAudioFrame, FillCarriesAtMostOneSecond)
{
    CSilenceAudioFrame silence(2);
    const std::pair<uint32_t, uint32_t> table[] = {
        {0, 0}, {66, 11640}, {1000, 176400}, {2000, 176400}};
    for (const auto& [ms, bytes] : table)
    {
        silence.Fill(ms);
        uint32_t size = 1;
        const uint8_t* data = silence.GetPlane(0, &size);
        EXPECT_EQ(size, bytes) << ms << " ms";
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(data[i], 0);
    }
    silence.Fill(66);
    EXPECT_EQ(silence.GetSampleCount(), 2910u);
    EXPECT_EQ(silence.GetSampleRate(), 44100u);
    EXPECT_EQ(silence.GetSampleFormat(), Zentro::kSampleS16);
    silence.Release(); // not deleted: the owner destroys it
    EXPECT_EQ(silence.GetSampleCount(), 2910u);
}

} // namespace
