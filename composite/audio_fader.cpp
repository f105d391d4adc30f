/*
 * Fades a frame in place by scaling successive blocks with one gain, stepping that gain after each
 * block. Gain and elapsed time persist across ApplyRamp calls, so frames must arrive in order.
 * Once the elapsed time reaches the duration, the gain holds.
 */
#include "composite/audio_fader.h"

#include "composite/sample_scaler.h"

namespace Zentro
{

namespace
{

double ClampGain(double gain)
{
    return gain < 0.0 ? 0.0 : (gain > 1.0 ? 1.0 : gain);
}

} // namespace

// The step is the gain change per 5 ms: 0 to 1 over 1000 ms gives 0.005.
CAudioFader::CAudioFader(uint32_t duration, double start_gain, double end_gain)
    : gain_(start_gain),
      step_(duration >= 5 ? (end_gain - start_gain) / static_cast<double>(duration) * 5.0 : 0.0),
      duration_(duration)
{
}

void CAudioFader::Advance(double steps)
{
    if (elapsed_ < duration_)
        gain_ += step_ * steps;
}

bool CAudioFader::ApplyRamp(IRawAudioFrame* frame)
{
    const uint32_t n = frame->GetSampleCount();
    const uint32_t rate = frame->GetSampleRate();
    const uint32_t block = rate * 5 / 1000;
    if (block == 0)
    {
        // Below 200 Hz a 5 ms block holds no sample frame: the frame is faded as one block and
        // the ramp moves on by the frame's length.
        const uint32_t ms =
            rate ? static_cast<uint32_t>(static_cast<uint64_t>(n) * 1000 / rate) : 0;
        ScaleSamples(frame, gain_, 0, static_cast<int32_t>(n));
        Advance(static_cast<double>(ms) / 5.0);
        elapsed_ += ms;
        gain_ = ClampGain(gain_);
        return elapsed_ < duration_;
    }

    // At 48 kHz a block is 240 samples. A 1024-sample frame gives q = 4, r = 64; as 64 is under
    // 120, it becomes three blocks and a last one of 304.
    uint32_t q = n / block;
    uint32_t r = n % block;
    if (r > 0 && r < block / 2 && q >= 1)
    {
        --q;
        r += block;
    }
    uint32_t offset = 0;
    for (uint32_t i = 0; i < q; ++i)
    {
        ScaleSamples(frame, gain_, offset, static_cast<int32_t>(block));
        offset += block;
        Advance(1.0);
        elapsed_ += 5;
        gain_ = ClampGain(gain_);
    }
    if (r > 0)
    {
        ScaleSamples(frame, gain_, offset, static_cast<int32_t>(r));
        Advance(1.0);
        elapsed_ += r * 1000 / rate;
        gain_ = ClampGain(gain_);
    }
    return elapsed_ < duration_;
}

} // namespace Zentro
