// The audio patterns: the position track and the stepped tone.
#include <cmath>

#include "tests/media/test_media.h"

namespace TestMedia
{

// Hides a sample's own position in its stereo pair and recovers it after decoding, so a test can
// tell exactly which sample it was given. The low 15 bits travel in the left channel and the next
// 15 in the right, leaving both sign bits clear. SamplePositionOf finds the two samples in a
// frame, ReadS16 brings them back to 16 bits, and DecodeSamplePosition joins them. Failures on
// that path come back as -1. ToneFrequency serves the sound that carries no positions.
int64_t DecodeSamplePosition(int16_t left, int16_t right)
{
    if (left < 0 || right < 0)
        return -1;
    return static_cast<int64_t>(left) | (static_cast<int64_t>(right) << 15);
}

// Position 48000 becomes left 15232 and right 1, as 32768 + 15232 = 48000. Two 15-bit halves reach
// 2^30 - 1; beyond that the pattern repeats.
void EncodeSamplePosition(int64_t position, int16_t* left, int16_t* right)
{
    *left = static_cast<int16_t>(position & 0x7FFF);
    *right = static_cast<int16_t>((position >> 15) & 0x7FFF);
}

// At 48000 Hz, position 4800 is step 1 and gives 400 Hz. The tone climbs from 300 to 1000 Hz and
// starts over after 800 ms.
double ToneFrequency(int64_t position, uint32_t sample_rate)
{
    const int64_t step = position * 10 / sample_rate; // one step per 100 ms
    return 300.0 + 100.0 * static_cast<double>(step % 8);
}

namespace
{

// One sample of one channel as the signed 16-bit value it was written as.
bool ReadS16(uint32_t format, const uint8_t* p, int16_t* out)
{
    switch (format)
    {
    case Zentro::kSampleS16:
        *out = static_cast<int16_t>(p[0] | (p[1] << 8));
        return true;
    case Zentro::kSampleS32:
    {
        // A widened sample holds the 16-bit value in its upper half, so the shift by 16 restores
        // it.
        const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16) |
                           (static_cast<uint32_t>(p[3]) << 24);
        *out = static_cast<int16_t>(static_cast<int32_t>(v) >> 16);
        return true;
    }
    case Zentro::kSampleF32:
    {
        float v;
        std::memcpy(&v, p, sizeof(v));
        *out = static_cast<int16_t>(std::lround(v * 32768.0f));
        return true;
    }
    case Zentro::kSampleF64:
    {
        double v;
        std::memcpy(&v, p, sizeof(v));
        *out = static_cast<int16_t>(std::lround(v * 32768.0));
        return true;
    }
    default:
        return false;
    }
}

} // namespace

int64_t SamplePositionOf(Zentro::IRawAudioFrame* frame, uint32_t index)
{
    if (!frame || frame->GetChannels() < 2 || index >= frame->GetSampleCount())
        return -1;
    const uint32_t format = frame->GetSampleFormat();
    const uint32_t bps = Zentro::BytesPerSample(format);
    if (bps == 0)
        return -1;
    const uint8_t* sample[2] = {nullptr, nullptr};
    uint32_t size = 0;
    if (frame->IsInterleaved())
    {
        const uint8_t* plane = frame->GetPlane(0, &size);
        const size_t offset = (static_cast<size_t>(index) * frame->GetChannels()) * bps;
        // Left and right lie side by side, so both must fit inside the plane.
        if (!plane || offset + 2 * bps > size)
            return -1;
        sample[0] = plane + offset;
        sample[1] = plane + offset + bps;
    }
    else
    {
        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            const uint8_t* plane = frame->GetPlane(ch, &size);
            if (!plane || (static_cast<size_t>(index) + 1) * bps > size)
                return -1;
            sample[ch] = plane + static_cast<size_t>(index) * bps;
        }
    }
    int16_t left = 0, right = 0;
    if (!ReadS16(format, sample[0], &left) || !ReadS16(format, sample[1], &right))
        return -1;
    return DecodeSamplePosition(left, right);
}

} // namespace TestMedia
