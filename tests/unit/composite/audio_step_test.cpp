// Fades, sample scaling, volume and format conversion of the sequential source's audio step.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/base_exception.h"
#include "composite/audio_fader.h"
#include "composite/audio_step.h"
#include "composite/sample_scaler.h"
#include "unit/composite/composite_test_support.h"

namespace cliprow_test
{
namespace
{

using Zentro::IRawAudioFrame;

// Builds the spec of a frame whose samples carry no position, since these tests write the sample
// values themselves. Only a single channel gets layout 0x4; other counts get 0x3, so a test that
// needs another layout sets it afterwards.
AudioFrameSpec SilentSpec(uint32_t format, uint32_t samples, uint32_t channels = 1,
                          uint32_t rate = 44100)
{
    AudioFrameSpec frame_spec;
    frame_spec.format = format;
    frame_spec.rate = rate;
    frame_spec.channels = channels;
    frame_spec.layout = channels == 1 ? 0x4 : 0x3;
    frame_spec.samples = samples;
    frame_spec.encode_position = false;
    return frame_spec;
}

// Writes the low bytes of bits in the given order, whatever the machine's own order: 1000 (0x03E8)
// in two bytes becomes E8 03 when little, 03 E8 when big.
void StoreBits(uint8_t* at, uint64_t bits, uint32_t bytes, bool little)
{
    for (uint32_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * (little ? i : bytes - 1 - i)));
}

// The inverse of StoreBits. The upper bits stay zero and nothing is sign-extended, so a 16-bit -1
// comes back as 0xFFFF; expected values of negative samples are written in that form.
uint64_t LoadBits(const uint8_t* at, uint32_t bytes, bool little)
{
    uint64_t bits = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        bits |= static_cast<uint64_t>(at[i]) << (8 * (little ? i : bytes - 1 - i));
    return bits;
}

// Every sample of every channel set to the same raw bits.
void Fill(IRawAudioFrame* frame, uint64_t bits)
{
    const uint32_t bytes = Zentro::BytesPerSample(frame->GetSampleFormat());
    const uint32_t planes = frame->IsInterleaved() ? 1 : frame->GetChannels();
    for (uint32_t p = 0; p < planes; ++p)
    {
        uint32_t size = 0;
        uint8_t* data = frame->GetPlane(p, &size);
        for (uint32_t at = 0; at + bytes <= size; at += bytes)
            StoreBits(data + at, bits, bytes, frame->IsLittleEndian());
    }
}

// The index counts values within the plane, not sample frames: in interleaved stereo, channel c of
// sample frame i is at index 2 * i + c.
uint64_t SampleBits(IRawAudioFrame* frame, uint32_t plane, uint32_t index)
{
    const uint32_t bytes = Zentro::BytesPerSample(frame->GetSampleFormat());
    uint32_t size = 0;
    const uint8_t* data = frame->GetPlane(plane, &size);
    return LoadBits(data + static_cast<size_t>(index) * bytes, bytes, frame->IsLittleEndian());
}

// Copies the representation rather than converting the value, so float results are compared bit
// for bit through the same uint64_t path as integers.
uint64_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t DoubleBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Lengths of the runs of equal sample values in plane 0 of a mono frame.
std::vector<uint32_t> RunLengths(IRawAudioFrame* frame)
{
    std::vector<uint32_t> runs;
    uint64_t previous = 0;
    for (uint32_t i = 0; i < frame->GetSampleCount(); ++i)
    {
        const uint64_t value = SampleBits(frame, 0, i);
        // The empty check opens a run for the first sample even when it is 0, the starting value
        // of previous. Silent first blocks are common here, and without the check runs.back()
        // would be called on an empty vector.
        if (runs.empty() || value != previous)
            runs.push_back(0);
        ++runs.back();
        previous = value;
    }
    return runs;
}

// One format and gain with the raw bits before and after scaling. Input and expected hold the
// sample's value independent of byte order; little decides only how it is laid out in the frame.
struct ScaleCase
{
    const char* name;
    uint32_t format;
    bool little;
    uint64_t input;
    double gain;
    uint64_t expected;
};

class ScaleSamplesValues : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(ScaleSamplesValues, ScalesTruncatesAndClipsInTheFramesByteOrder)
{
    const ScaleCase& c = GetParam();
    AudioFrameSpec frame_spec = SilentSpec(c.format, 4);
    frame_spec.little_endian = c.little;
    ScriptedAudioFrame frame(frame_spec, ScriptedAudioFrame::Owner::Source);
    Fill(&frame, c.input);
    Zentro::ScaleSamples(&frame, c.gain, 0, 4);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(SampleBits(&frame, 0, i), c.expected) << c.name << " sample " << i;
}

// Integer results are cut toward zero: -3 * 0.5 = -1.5 gives -1, where rounding down would give
// -2. Values out of range stop at the limit, as 30000 * 1.2 = 36000 does at 32767. Unsigned
// samples scale from 0, not from a midpoint: 100 * 0.5 is 50, while scaling around 128 would give
// 114. Opaque formats keep their bits even at gain 0. The names become test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, ScaleSamplesValues,
    ::testing::Values(
        ScaleCase{"s16_clips_high", Zentro::kSampleS16, true, 30000, 1.2, 32767},
        ScaleCase{"s16_truncates_toward_zero", Zentro::kSampleS16, true, 0xFFFD /* -3 */, 0.5,
                  0xFFFF /* -1 */},
        ScaleCase{"s16_clips_low", Zentro::kSampleS16, true, 0x8AD0 /* -30000 */, 1.5, 0x8000},
        ScaleCase{"s16_big_endian", Zentro::kSampleS16, false, 1000, 0.5, 500},
        ScaleCase{"s8_clips_high", Zentro::kSampleS8, true, 100, 2.0, 127},
        ScaleCase{"s8_clips_low", Zentro::kSampleS8, true, 0x9C /* -100 */, 2.0, 0x80},
        ScaleCase{"u8_is_a_magnitude", Zentro::kSampleU8, true, 100, 0.5, 50},
        ScaleCase{"u8_clips_high", Zentro::kSampleU8, true, 200, 2.0, 255},
        ScaleCase{"u16_clips_high", Zentro::kSampleU16, true, 60000, 2.0, 65535},
        ScaleCase{"s32_clips_high", Zentro::kSampleS32, true, 2000000000, 2.0, 2147483647},
        ScaleCase{"s32_big_endian", Zentro::kSampleS32, false, 0x01020304, 1.0, 0x01020304},
        ScaleCase{"u32_half", Zentro::kSampleU32, true, 3221225472u, 0.5, 1610612736u},
        ScaleCase{"f32_clips_high", Zentro::kSampleF32, true, FloatBits(0.9f), 2.0,
                  FloatBits(1.0f)},
        ScaleCase{"f32_clips_low", Zentro::kSampleF32, true, FloatBits(-0.9f), 2.0,
                  FloatBits(-1.0f)},
        ScaleCase{"f32_big_endian", Zentro::kSampleF32, false, FloatBits(0.5f), 0.5,
                  FloatBits(0.25f)},
        ScaleCase{"f64_half", Zentro::kSampleF64, true, DoubleBits(0.5), 0.5, DoubleBits(0.25)},
        ScaleCase{"opaque_format_untouched", Zentro::kSampleOpaque32A, true, 123456, 0.5, 123456},
        ScaleCase{"second_opaque_format_untouched", Zentro::kSampleOpaque32B, true, 99, 0.0, 99}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(ScaleSamples, TouchesOnlyTheRangeOfEveryChannelInBothLayouts)
{
    for (bool interleaved : {true, false})
    {
        AudioFrameSpec frame_spec = SilentSpec(Zentro::kSampleS16, 6, 2);
        frame_spec.interleaved = interleaved;
        ScriptedAudioFrame frame(frame_spec, ScriptedAudioFrame::Owner::Source);
        Fill(&frame, 1000);
        // Start and count are in sample frames: 2 and 3 cover frames 2 to 4 of both channels. In
        // the interleaved plane those are indexes 4 to 9, in a planar frame indexes 2 to 4 of each
        // plane.
        Zentro::ScaleSamples(&frame, 0.5, 2, 3);
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            for (uint32_t i = 0; i < 6; ++i)
            {
                const uint32_t plane = interleaved ? 0 : channel;
                const uint32_t index = interleaved ? i * 2 + channel : i;
                const uint64_t expected = (i >= 2 && i < 5) ? 500 : 1000;
                EXPECT_EQ(SampleBits(&frame, plane, index), expected)
                    << "interleaved " << interleaved << " channel " << channel << " sample " << i;
            }
        }
    }
}

TEST(ScaleSamples, RangePastTheEndStopsAtThePlane)
{
    ScriptedAudioFrame frame(SilentSpec(Zentro::kSampleS16, 4, 2),
                             ScriptedAudioFrame::Owner::Source);
    Fill(&frame, 1000);
    // Only sample frame 3 exists in this range, so indexes 6 and 7 are halved and index 5 is not.
    // The next call starts beyond the frame and must change nothing; a second scaling would leave
    // 250 instead of 500.
    Zentro::ScaleSamples(&frame, 0.5, 3, 1000);
    Zentro::ScaleSamples(&frame, 0.5, 50, 10);
    EXPECT_EQ(SampleBits(&frame, 0, 5), 1000u);
    EXPECT_EQ(SampleBits(&frame, 0, 6), 500u);
    EXPECT_EQ(SampleBits(&frame, 0, 7), 500u);
}

struct BlockCase
{
    uint32_t samples;
    std::vector<uint32_t> runs; // blocks of equal gain, in order
};

class FaderBlocks : public ::testing::TestWithParam<BlockCase>
{
};

// The constant input makes each gain step visible as a new run. The ramp rises by 5 / 1000 per
// block, so successive blocks hold 0, 50, 100 and so on.
TEST_P(FaderBlocks, FiveMillisecondBlocksWithShortTailsFolded)
{
    const BlockCase& c = GetParam();
    ScriptedAudioFrame frame(SilentSpec(Zentro::kSampleS16, c.samples),
                             ScriptedAudioFrame::Owner::Source);
    Fill(&frame, 10000);
    Zentro::CAudioFader fader(1000, 0.0, 1.0);
    fader.ApplyRamp(&frame);
    EXPECT_EQ(RunLengths(&frame), c.runs);
    // Each block uses the gain reached before it: the first block is silent.
    EXPECT_EQ(SampleBits(&frame, 0, 0), 0u);
}

// Five milliseconds at 44100 Hz are 220.5 sample frames, cut to 220. 1000 leaves a tail of 120 and
// 1050 one of 170, both long enough to be blocks of their own. 970 leaves 90, which joins the
// block before it: 220 + 90 = 310. A frame of 100 is shorter than one block and gets a single
// gain.
INSTANTIATE_TEST_SUITE_P(At44100, FaderBlocks,
                         ::testing::Values(BlockCase{1000, {220, 220, 220, 220, 120}},
                                           BlockCase{1050, {220, 220, 220, 220, 170}},
                                           BlockCase{970, {220, 220, 220, 310}},
                                           BlockCase{100, {100}}));

// Each frame advances the ramp by 5 blocks of 5 ms, or 25 ms, so 40 frames make up the 1000 ms.
// Frame i starts at gain 0.025 * i, hence 250 * i for an input of 10000; the tolerance of 1 allows
// for truncation of an accumulated gain.
TEST(AudioFader, RampReachesFullGainAfterItsDurationAndCarriesOverFrames)
{
    Zentro::CAudioFader fader(1000, 0.0, 1.0);
    std::vector<double> gains;
    bool running = true;
    // 200 blocks of 220 sample frames in frames of 1100 (5 blocks each).
    for (int i = 0; i < 40; ++i)
    {
        ScriptedAudioFrame frame(SilentSpec(Zentro::kSampleS16, 1100),
                                 ScriptedAudioFrame::Owner::Source);
        Fill(&frame, 10000);
        running = fader.ApplyRamp(&frame);
        gains.push_back(fader.gain());
        // The first block of frame i uses the gain after 5 * i blocks.
        EXPECT_NEAR(static_cast<double>(SampleBits(&frame, 0, 0)), 250.0 * i, 1.0) << "frame " << i;
    }
    // Holds the result of the last call only: false says that the ramp has ended.
    EXPECT_FALSE(running);
    EXPECT_NEAR(gains.back(), 1.0, 1e-9);
    EXPECT_EQ(fader.elapsed(), 1000u);
}

TEST(AudioFader, RampShorterThanABlockKeepsItsStartGain)
{
    ScriptedAudioFrame frame(SilentSpec(Zentro::kSampleS16, 441),
                             ScriptedAudioFrame::Owner::Source);
    Fill(&frame, 10000);
    // The 4 ms ramp ends inside the first 5 ms block, and a block takes the gain from before it.
    // The whole 10 ms frame therefore keeps 0.5, checked at its last sample, although the ramp is
    // already reported as finished.
    Zentro::CAudioFader fader(4, 0.5, 0.0);
    EXPECT_FALSE(fader.ApplyRamp(&frame));
    EXPECT_EQ(SampleBits(&frame, 0, 440), 5000u);
}

TEST(AudioFader, RatesBelow200HzFadeTheFrameAsOneBlock)
{
    // 100 Hz: a 5 ms block holds no sample frame.
    Zentro::CAudioFader fader(1000, 0.0, 1.0);
    ScriptedAudioFrame first(SilentSpec(Zentro::kSampleS16, 50, 1, 100),
                             ScriptedAudioFrame::Owner::Source);
    Fill(&first, 10000);
    EXPECT_TRUE(fader.ApplyRamp(&first));
    EXPECT_EQ(RunLengths(&first), std::vector<uint32_t>({50}));
    EXPECT_EQ(SampleBits(&first, 0, 0), 0u);
    // The ramp moved on by the frame's 500 ms.
    EXPECT_EQ(fader.elapsed(), 500u);
    EXPECT_NEAR(fader.gain(), 0.5, 1e-9);

    ScriptedAudioFrame second(SilentSpec(Zentro::kSampleS16, 50, 1, 100),
                              ScriptedAudioFrame::Owner::Source);
    Fill(&second, 10000);
    // Starts at the 0.5 left by the first frame, and its own 500 ms complete the ramp, hence
    // false.
    EXPECT_FALSE(fader.ApplyRamp(&second));
    EXPECT_EQ(SampleBits(&second, 0, 0), 5000u);

    // Without a sample rate the frame is scaled and the ramp does not move.
    Zentro::CAudioFader stalled(1000, 0.5, 1.0);
    ScriptedAudioFrame no_rate(SilentSpec(Zentro::kSampleS16, 10, 1, 0),
                               ScriptedAudioFrame::Owner::Source);
    Fill(&no_rate, 10000);
    // With a rate of 0 no duration can be derived from the sample count, so the ramp stays at its
    // start and is still running.
    EXPECT_TRUE(stalled.ApplyRamp(&no_rate));
    EXPECT_EQ(stalled.elapsed(), 0u);
}

// ---- the audio step ------------------------------------------------------------------------

class AudioStepTest : public ::testing::Test
{
protected:
    // Clears the scripted state shared between tests; several tests count the resamplers made and
    // would otherwise see earlier ones. The fixture's members are constructed before SetUp runs,
    // whereas each step is created in the test body, after the reset.
    void SetUp() override
    {
        ResetScriptedWorld();
        FakeZentro().Reset();
    }

    // A mono 44.1 kHz frame of 441 samples (10 ms) at timeline ms, every sample 10000.
    std::unique_ptr<ScriptedAudioFrame> Frame(int64_t ms, uint32_t samples = 441)
    {
        AudioFrameSpec frame_spec = SilentSpec(Zentro::kSampleS16, samples);
        // Timestamps have 10000 units to the millisecond, so 5000 ms becomes 50000000.
        frame_spec.timestamp = ms * 10000;
        auto frame =
            std::make_unique<ScriptedAudioFrame>(frame_spec, ScriptedAudioFrame::Owner::Source);
        Fill(frame.get(), 10000);
        return frame;
    }

    // Declared before the timeline, which is given its address, so that it is constructed first
    // and destroyed last.
    ScriptedHost host;
    Zentro::CCliprowTimeLine timeline{&host};
    Zentro::TimeLineItem item;
};

TEST_F(AudioStepTest, FadeInStartsSilentAtTheItemStartAndEndsAfterItsLength)
{
    item.audio_fadein = 100;
    item.play_duration = 10000;
    Zentro::CAudioStep step(timeline);
    // A start other than 0 shows that the fade is measured from the item's start and not from
    // timeline zero.
    const int32_t item_start = 5000;
    for (int64_t ms = 0; ms < 120; ms += 10)
    {
        auto frame = Frame(item_start + ms);
        IRawAudioFrame* out = step.Process(item, frame.get(), item_start);
        ASSERT_EQ(out, frame.get()); // no volume change: the frame itself
        // Gain after k 5 ms blocks is k / 20 of full.
        const double expected = ms >= 100 ? 10000.0 : 100.0 * static_cast<double>(ms);
        EXPECT_NEAR(static_cast<double>(SampleBits(out, 0, 0)), expected, 1.0) << "at " << ms;
    }
    // The finished fader is dropped, and no resampler was made because neither the volume nor the
    // timeline asked for one.
    EXPECT_EQ(step.fade_in(), nullptr);
    EXPECT_TRUE(FakeZentro().resamplers.empty());
}

TEST_F(AudioStepTest, FadeInJoinedLateStartsFromItsShareOfTheWindow)
{
    item.audio_fadein = 1000;
    item.play_duration = 10000;
    Zentro::CAudioStep step(timeline);
    // 500 of the fade's 1000 ms have already passed, so the new fader starts at gain 0.5 rather
    // than at silence.
    auto frame = Frame(500);
    step.Process(item, frame.get(), 0);
    EXPECT_EQ(SampleBits(frame.get(), 0, 0), 5000u);
    ASSERT_NE(step.fade_in(), nullptr);
}

TEST_F(AudioStepTest, FadeOutRampsToSilenceAtTheItemEnd)
{
    item.audio_fadeout = 2000;
    item.play_duration = 10000;
    Zentro::CAudioStep step(timeline);
    // The fade covers 8000 to 10000. This frame ends exactly where it begins, so it stays at full
    // level and no fader is created yet.
    auto before = Frame(7990);
    step.Process(item, before.get(), 0);
    EXPECT_EQ(SampleBits(before.get(), 0, 0), 10000u);
    EXPECT_EQ(step.fade_out(), nullptr);

    // Joined at 8500: 1500 ms remain, the ramp starts at 0.75 and reaches 0 at 10000.
    auto first = Frame(8500);
    step.Process(item, first.get(), 0);
    EXPECT_EQ(SampleBits(first.get(), 0, 0), 7500u);
    // With the frame at 8500 these make 150 contiguous frames of 10 ms, exactly the 1500 ms that
    // the ramp has left.
    for (int64_t ms = 8510; ms < 10000; ms += 10)
    {
        auto frame = Frame(ms);
        step.Process(item, frame.get(), 0);
    }
    EXPECT_NEAR(step.fade_out()->gain(), 0.0, 1e-9);
    // The ramp is already complete when this frame arrives. Unlike a finished fade-in, the
    // fade-out fader is kept, and its gain of 0 holds the item silent.
    auto last = Frame(9990);
    step.Process(item, last.get(), 0);
    EXPECT_EQ(SampleBits(last.get(), 0, 0), 0u);
}

TEST_F(AudioStepTest, VolumeMakesAResamplerOfTheFramesFormatThatStays)
{
    item.sound_scale = 0.5;
    Zentro::CAudioStep step(timeline);
    AudioFrameSpec frame_spec = SilentSpec(Zentro::kSampleS16, 441, 2, 44100);
    frame_spec.layout = 0x80000003u; // the low 32 bits are passed sign-extended
    ScriptedAudioFrame frame(frame_spec, ScriptedAudioFrame::Owner::Source);
    Fill(&frame, 10000);
    IRawAudioFrame* out = step.Process(item, &frame, 0);
    ASSERT_NE(out, &frame);
    ASSERT_EQ(FakeZentro().resamplers.size(), 1u);
    const ResamplerLog& log = *FakeZentro().LastResampler();
    EXPECT_EQ(log.sample_format, Zentro::kSampleS16);
    EXPECT_EQ(log.sample_rate, 44100u);
    EXPECT_EQ(log.channels, 2u);
    // Bit 31 of the layout is set, so widening it as a signed 32-bit value fills the upper half
    // with ones.
    EXPECT_EQ(log.channel_layout, 0xFFFFFFFF80000003ull);
    EXPECT_EQ(log.quality, 1);
    EXPECT_EQ(log.little_endian, 1);
    EXPECT_EQ(log.flags, 3);

    // A later item at full volume still goes through it, with its own volume.
    Zentro::TimeLineItem next;
    ScriptedAudioFrame again(frame_spec, ScriptedAudioFrame::Owner::Source);
    // The default item has a volume of 1.0 and alone would need no resampler, but the step keeps
    // the one it has. The volume is passed again for this frame; otherwise the 0.5 of the previous
    // item would carry over.
    step.Process(next, &again, 0);
    EXPECT_EQ(FakeZentro().resamplers.size(), 1u);
    EXPECT_EQ(log.volumes, std::vector<float>({0.5f, 1.0f}));
    EXPECT_EQ(log.converted, 2u);
}

TEST_F(AudioStepTest, TimelineFormatConvertsEveryFrame)
{
    timeline.samplerate = 22050;
    timeline.channels = 1;
    timeline.sampleformat = Zentro::kSampleF32;
    timeline.littlendian = false;
    // The resampler is created in the constructor, before any frame arrives, so the timeline's
    // format has to be set by this point.
    Zentro::CAudioStep step(timeline);
    ASSERT_EQ(FakeZentro().resamplers.size(), 1u);
    const ResamplerLog& log = *FakeZentro().LastResampler();
    EXPECT_EQ(log.sample_format, Zentro::kSampleF32);
    EXPECT_EQ(log.sample_rate, 22050u);
    EXPECT_EQ(log.channels, 1u);
    EXPECT_EQ(log.channel_layout, 0u);
    EXPECT_EQ(log.little_endian, 0);
    auto frame = Frame(0);
    IRawAudioFrame* out = step.Process(item, frame.get(), 0);
    EXPECT_EQ(out->GetSampleFormat(), Zentro::kSampleF32);
    EXPECT_EQ(out->GetSampleRate(), 22050u);
    // The volume is passed even at full level, once for the one frame processed.
    EXPECT_EQ(log.volumes, std::vector<float>({1.0f}));
}

TEST_F(AudioStepTest, AResamplerThatCannotBeMadeIsAnError)
{
    timeline.samplerate = 22050;
    timeline.channels = 1;
    timeline.sampleformat = Zentro::kSampleS16;
    FakeZentro().fail_resampler = true;
    ClearThreadError();
    // Construction alone must throw, since a timeline with a format of its own makes its resampler
    // there; no frame is processed.
    EXPECT_THROW(Zentro::CAudioStep step(timeline), Zentro::CBaseException);
}

} // namespace
} // namespace cliprow_test
