// CreateAudioResampler: format, byte order, rate, channels, volume with clipping, timestamps.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "support/host_objects.h"
#include "test_frames.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/records.h"
#include "zentro/zentro.h"

using namespace Zentro;
using namespace ZentroTest;

namespace
{

using Resampler = std::unique_ptr<IAudioResampler, IntegrationSupport::ReleaseObject>;

Resampler Make(uint32_t format, uint32_t rate, uint32_t channels, bool little_endian = true)
{
    // A refused request gives a null pointer here, so callers check the result before using it.
    return Resampler(CreateAudioResampler(format, rate, channels, 0, 1, little_endian ? 1 : 0, 3));
}

// Full scale of a code's integer range, for turning nominal values into stored ones.
struct FormatCase
{
    uint32_t code;
    double scale;  // stored value of nominal 1.0 (relative to centre)
    double centre; // stored value of silence
    double max;    // largest stored value
    double min;    // smallest stored value
};
// Unsigned formats are centred on half their range: a nominal 0.5 is stored as 64 + 128 = 192 in
// U8. The largest kSampleOpaque32A value is 256 below 2147483648 because its low 8 bits stay zero.
const FormatCase kFormats[] = {
    {kSampleS8, 128, 0, 127, -128},
    {kSampleU8, 128, 128, 255, 0},
    {kSampleS16, 32768, 0, 32767, -32768},
    {kSampleU16, 32768, 32768, 65535, 0},
    {kSampleOpaque32A, 2147483648.0, 0, 2147483392.0, -2147483648.0},
    {kSampleS32, 2147483648.0, 0, 2147483647.0, -2147483648.0},
    {kSampleU32, 2147483648.0, 2147483648.0, 4294967295.0, 0},
    {kSampleF32, 1, 0, 1, -1},
    {kSampleF64, 1, 0, 1, -1},
};

// A stereo frame whose channel c, sample i holds nominal value(c, i), stored in `f`.
std::unique_ptr<CTestAudioFrame> MakeFrame(const FormatCase& f, uint32_t rate, uint32_t channels,
                                           uint32_t samples, bool interleaved, bool little,
                                           const std::function<double(uint32_t, uint32_t)>& value)
{
    auto frame =
        std::make_unique<CTestAudioFrame>(f.code, rate, channels, interleaved, little, samples);
    for (uint32_t c = 0; c < channels; ++c)
    {
        for (uint32_t i = 0; i < samples; ++i)
        {
            // Rounds to the format's own step before shifting to its centre, so that an expected
            // value can be compared exactly.
            double v = std::round(value(c, i) * f.scale) + f.centre;
            // Floating formats skip the rounding, which at scale 1 would turn 0.5 into 1.
            if (f.code == kSampleF32 || f.code == kSampleF64)
                v = value(c, i);
            // Rounds to 24 bits and then shifts up by 8, leaving the low byte zero. A nominal 0.5
            // becomes 4194304 and is stored as 1073741824.
            if (f.code == kSampleOpaque32A)
                v = std::ldexp(std::round(value(c, i) * 8388608.0), 8);
            // Integer ranges reach one step less above the centre than below it, so a nominal 1.0
            // in S16 gives 32768 and is held to 32767.
            frame->SetSample(c, i, std::min(f.max, std::max(f.min, v)));
        }
    }
    return frame;
}

double Nominal(const FormatCase& f, double stored)
{
    // Undoes the storing in MakeFrame, apart from rounding and clamping: 192 in U8 gives (192 -
    // 128) / 128 = 0.5.
    return (stored - f.centre) / f.scale;
}

const FormatCase& Format(uint32_t code)
{
    for (const FormatCase& f : kFormats)
    {
        if (f.code == code)
            return f;
    }
    // A code missing from the table silently gets the first entry, so callers must pass a listed
    // one.
    return kFormats[0];
}

} // namespace

TEST(AudioResampler, EveryFormatAndByteOrderInAndOut)
{
    // Values exact in 8 bits, so every format carries them unchanged.
    auto value = [](uint32_t c, uint32_t i) { return (int(i % 17) - 8) / 16.0 * (c ? -1 : 1); };
    // Nine formats, two byte orders and two arrangements go in, and nine formats in two byte
    // orders come out: 36 x 18 = 648 conversions. Channel 1 is the negative of channel 0, so
    // swapped channels would show.
    for (const FormatCase& in : kFormats)
    {
        for (bool in_little : {true, false})
        {
            for (bool interleaved : {true, false})
            {
                auto frame = MakeFrame(in, 48000, 2, 64, interleaved, in_little, value);
                for (const FormatCase& out : kFormats)
                {
                    for (bool out_little : {true, false})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << in.code << (in_little ? "le" : "be")
                                     << (interleaved ? " packed" : " planar") << " -> " << out.code
                                     << (out_little ? "le" : "be"));
                        // A fresh resampler for each combination keeps state from one conversion
                        // out of the next.
                        Resampler r = Make(out.code, 48000, 2, out_little);
                        ASSERT_TRUE(r);
                        IRawAudioFrame* result = r->Convert(frame.get());
                        ASSERT_NE(result, nullptr);
                        EXPECT_EQ(result->GetSampleFormat(), out.code);
                        EXPECT_EQ(result->IsLittleEndian(), out_little);
                        EXPECT_TRUE(result->IsInterleaved());
                        EXPECT_EQ(result->GetChannels(), 2u);
                        EXPECT_EQ(result->GetChannelLayout(), 0x3u);
                        EXPECT_EQ(result->GetSampleRate(), 48000u);
                        ASSERT_EQ(result->GetSampleCount(), 64u);
                        // These positions hold -0.5, -0.1875, 0.5 and 0.25 in channel 0, which
                        // covers both extremes of the pattern and the first and last sample.
                        for (uint32_t i : {0u, 5u, 16u, 63u})
                        {
                            for (uint32_t c = 0; c < 2; ++c)
                                EXPECT_DOUBLE_EQ(Nominal(out, SampleAt(result, c, i)), value(c, i))
                                    << "sample " << i << " channel " << c;
                        }
                    }
                }
            }
        }
    }
}

TEST(AudioResampler, BigEndianBytesAreSwapped)
{
    // The nominal value is chosen so that exactly 0x1234 is stored, two bytes that differ and so
    // reveal their order.
    auto frame = MakeFrame(Format(kSampleS16), 8000, 1, 4, true, true,
                           [](uint32_t, uint32_t) { return 0x1234 / 32768.0; });
    Resampler r = Make(kSampleS16, 8000, 1, false);
    IRawAudioFrame* out = r->Convert(frame.get());
    ASSERT_NE(out, nullptr);
    uint32_t size = 0;
    const uint8_t* data = out->GetPlane(0, &size);
    // Four mono samples of two bytes each.
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(data[1], 0x34);
}

TEST(AudioResampler, VolumeIsAppliedAndClippedToTheFormatRange)
{
    struct Case
    {
        uint32_t code;
        float volume;
        double in;       // nominal input
        // Volume acts on the nominal value, before scale and centre. For U32, 0.5 x 0.5 = 0.25
        // gives 536870912 + 2147483648 = 2684354560. For U8, 3 x -0.5 = -1.5 lies below the range
        // and ends at 0. The floating cases show that F32 is clipped to 1 and -1 as well.
        double expected; // stored output
    } cases[] = {
        {kSampleS16, 0.5f, 0.5, 8192},         {kSampleS16, 2.0f, 0.75, 32767},
        {kSampleS16, 2.0f, -0.75, -32768},     {kSampleS16, 0.0f, 0.9, 0},
        {kSampleU8, 3.0f, 0.5, 255},           {kSampleU8, 3.0f, -0.5, 0},
        {kSampleS8, 4.0f, -0.5, -128},         {kSampleU16, 2.0f, 0.9, 65535},
        {kSampleS32, 1.5f, 0.9, 2147483647.0}, {kSampleS32, 1.5f, -0.9, -2147483648.0},
        {kSampleU32, 0.5f, 0.5, 2684354560.0}, {kSampleOpaque32A, 2.0f, 0.8, 2147483392.0},
        {kSampleF32, 2.0f, 0.9, 1.0},          {kSampleF32, 2.0f, -0.9, -1.0},
        {kSampleF64, 0.5f, 0.9, 0.45},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " volume " << c.volume);
        // The input is F64, so values such as 0.9 arrive without being rounded to integer steps
        // first.
        auto frame = MakeFrame(Format(kSampleF64), 44100, 2, 32, true, true,
                               [&](uint32_t, uint32_t) { return c.in; });
        Resampler r = Make(c.code, 44100, 2);
        ASSERT_TRUE(r);
        r->SetVolume(c.volume);
        IRawAudioFrame* out = r->Convert(frame.get());
        ASSERT_NE(out, nullptr);
        // The tolerance is relative: an expected 0 must match exactly, and 8192 leaves less than
        // one step, while the 32-bit cases allow a few thousand steps for rounding.
        EXPECT_NEAR(SampleAt(out, 0, 10), c.expected, std::abs(c.expected) * 1e-6);
        EXPECT_NEAR(SampleAt(out, 1, 31), c.expected, std::abs(c.expected) * 1e-6);
    }
}

TEST(AudioResampler, RateChangeKeepsPitchAndContinuousTimestamps)
{
    Resampler r = Make(kSampleS16, 44100, 2);
    ASSERT_TRUE(r);
    const double pi = std::acos(-1.0);
    const uint32_t block = 1024;
    // Timestamps count 100 ns units, 10000000 to the second.
    int64_t in_ts = 5000000; // 0.5 s
    int64_t first_ts = kNoTimestamp;
    uint64_t produced = 0;
    int crossings = 0;
    double last = 0;
    // 47 blocks of 1024 are 48128 samples, or 1.0027 s.
    const int blocks = 47; // ~1 s at 48 kHz
    for (int k = 0; k < blocks; ++k)
    {
        // The phase uses the sample's position in the whole stream, k * block + i, so the sine
        // runs on across blocks. A jump at a block edge would add false crossings.
        auto frame =
            MakeFrame(Format(kSampleF32), 48000, 2, block, false, true,
                      [&](uint32_t, uint32_t i)
                      { return 0.5 * std::sin(2 * pi * 1000.0 * (k * block + i) / 48000.0); });
        frame->SetTimestamp(in_ts);
        IRawAudioFrame* out = r->Convert(frame.get());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetSampleRate(), 44100u);
        if (k == 0)
        {
            // The first output starts at most a few ms before the input (the filter's delay).
            EXPECT_LE(out->GetTimestamp(), in_ts);
            // 50000 units are 5 ms.
            EXPECT_GE(out->GetTimestamp(), in_ts - 50000);
            first_ts = out->GetTimestamp();
        }
        else
        {
            // Each output starts where the previous ones ended, without rounding drift.
            EXPECT_EQ(out->GetTimestamp(), first_ts + int64_t(produced) * 10000000 / 44100)
                << "block " << k;
        }
        for (uint32_t i = 0; i < out->GetSampleCount(); ++i)
        {
            const double v = SampleAt(out, 0, i);
            // The first 200 output samples are left out, as the filter is still settling there.
            // The previous value is kept between blocks, so a crossing that falls on a block edge
            // is counted too.
            if ((last < 0) != (v < 0) && produced + i > 200)
                ++crossings;
            last = v;
        }
        produced += out->GetSampleCount();
        // One block lasts 213333.33 units and is cut to 213333, so by the last block the input
        // times lag by about 15 units. The output check above has no tolerance for that lag:
        // output times must follow the sample count.
        in_ts += int64_t(block) * 10000000 / 48000;
    }
    const double seconds = double(blocks * block) / 48000.0;
    // 48128 input samples correspond to about 44218 at the new rate. The margin of 100 allows for
    // samples still held in the filter, since nothing drains it at the end.
    EXPECT_NEAR(double(produced), seconds * 44100.0, 100.0);
    // 1 kHz: two zero crossings per period.
    EXPECT_NEAR(crossings / (double(produced) / 44100.0), 2000.0, 40.0);
}

TEST(AudioResampler, ChannelCountsAreMixed)
{
    struct Case
    {
        uint32_t in_channels, out_channels;
    } cases[] = {{1, 2}, {2, 1}, {6, 2}, {2, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in_channels << " -> " << c.out_channels);
        auto frame = MakeFrame(Format(kSampleS16), 48000, c.in_channels, 100, true, true,
                               [](uint32_t, uint32_t) { return 0.25; });
        Resampler r = Make(kSampleF32, 48000, c.out_channels);
        ASSERT_TRUE(r);
        IRawAudioFrame* out = r->Convert(frame.get());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetChannels(), c.out_channels);
        // The rate stays the same, so mixing channels must not change the number of samples.
        ASSERT_EQ(out->GetSampleCount(), 100u);
        // Front left carries the sound in every case.
        EXPECT_GT(SampleAt(out, 0, 50), 0.1);
    }
}

TEST(AudioResampler, InputFormatChangesMidStream)
{
    Resampler r = Make(kSampleS16, 48000, 2);
    ASSERT_TRUE(r);
    auto first = MakeFrame(Format(kSampleS16), 48000, 2, 480, true, true,
                           [](uint32_t, uint32_t) { return 0.25; });
    first->SetTimestamp(0);
    IRawAudioFrame* a = r->Convert(first.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSampleCount(), 480u);
    // 480 samples at 48 kHz last 10 ms, or 100000 units, so this is where the second output has to
    // start.
    const int64_t next = a->GetTimestamp() + 100000;
    // Format and channel count both change here while the rate and the resampler stay the same.
    // The times of the two frames join without a gap, so the output must neither lose samples nor
    // jump in time.
    auto second = MakeFrame(Format(kSampleF32), 48000, 1, 480, true, true,
                            [](uint32_t, uint32_t) { return -0.5; });
    second->SetTimestamp(100000);
    IRawAudioFrame* b = r->Convert(second.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSampleCount(), 480u);
    EXPECT_EQ(b->GetTimestamp(), next);
    // Channel 1 exists only in the output, as the second input is mono, so this shows the mono
    // sound reaching it. At full level -0.5 would be -16384 in S16; the limit leaves room for
    // mixing gain, and the sign rules out leftovers of the first frame.
    EXPECT_LT(SampleAt(b, 1, 100), -4000);
}

TEST(AudioResampler, BadArgumentsAndFramesGiveNullWithACode)
{
    // Starts from a clean error object, so that a code left by an earlier test is not taken for
    // one of these.
    GetKeltoException()->ClearError();
    struct Case
    {
        uint32_t format, rate, channels;
        // The table separates two kinds of refusal: a format that cannot be produced gives
        // kErrHostUnsupported, while a rate or channel count out of range gives kErrBadValue.
        uint32_t error;
    } factories[] = {
        {kSampleNone, 48000, 2, kErrHostUnsupported},
        {kSampleOpaque32B, 48000, 2, kErrHostUnsupported},
        {11, 48000, 2, kErrHostUnsupported},
        {kSampleS16, 0, 2, kErrBadValue},
        {kSampleS16, 48000, 0, kErrBadValue},
        {kSampleS16, 48000, 1000, kErrBadValue},
    };
    for (const Case& c : factories)
    {
        EXPECT_EQ(CreateAudioResampler(c.format, c.rate, c.channels, 0, 1, 1, 3), nullptr);
        // The code is taken straight after each failing call, so it belongs to that call and not
        // to the next case.
        EXPECT_EQ(TakeErrorCode(), c.error) << c.format << " " << c.rate << " " << c.channels;
    }

    // One resampler receives all the bad frames in turn and then a good one, so a refused frame
    // that damaged its state would make the last check fail.
    Resampler r = Make(kSampleS16, 48000, 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Convert(nullptr), nullptr);
    EXPECT_EQ(TakeErrorCode(), kErrBadPointer);
    CTestAudioFrame opaque(kSampleOpaque32B, 48000, 2, true, true, 10);
    EXPECT_EQ(r->Convert(&opaque), nullptr);
    EXPECT_EQ(TakeErrorCode(), kErrHostUnsupported);
    CTestAudioFrame no_rate(kSampleS16, 0, 2, true, true, 10);
    EXPECT_EQ(r->Convert(&no_rate), nullptr);
    EXPECT_EQ(TakeErrorCode(), kErrBadValue);
    // Still working after the failures.
    auto good = MakeFrame(Format(kSampleS16), 48000, 2, 10, true, true,
                          [](uint32_t, uint32_t) { return 0.0; });
    EXPECT_NE(r->Convert(good.get()), nullptr);
}
