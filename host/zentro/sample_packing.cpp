/*
 * Converts raw samples on both sides of FFmpeg's audio processing. ToNativeContainer copies
 * incoming data, then fixes byte order and sign in place; NeedsNativeCopy tells whether that copy
 * is needed. PackSamples goes the other way, taking one double per channel through gain, clipping
 * and StoreSample, and swapping bytes last. Sizes come from BytesPerSample and sign handling from
 * the sample format map.
 */
#include "host/zentro/sample_packing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/zentro/sample_format_map.h"
#include "zentro/records.h"

// The containers FFmpeg reads and writes are in native order, taken to be little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian host expected");

namespace Zentro
{
namespace
{

void SwapBytes(uint8_t* sample, uint32_t size)
{
    std::reverse(sample, sample + size);
}

// Integer value of a nominal -1..1 sample scaled to `full_scale`, clipped to [low, high].
int64_t ToInteger(double v, double full_scale, int64_t low, int64_t high)
{
    const double scaled = std::nearbyint(v * full_scale);
    if (!(scaled > double(low))) // also catches NaN
        return low;
    // Clipping happens on the double, before the cast, since converting a value outside int64_t is
    // undefined. For 16 bits, 1.0 scales to 32768 and becomes 32767, while -1.0 reaches -32768
    // exactly.
    if (scaled >= double(high))
        return high;
    return int64_t(scaled);
}

template <typename T> void Store(uint8_t* out, T value)
{
    // memcpy because the output is a byte buffer with no promise of alignment for T.
    std::memcpy(out, &value, sizeof(T));
}

void StoreSample(double v, uint32_t code, uint8_t* out)
{
    switch (code)
    {
    case kSampleS8:
        Store(out, int8_t(ToInteger(v, 128.0, -128, 127)));
        break;
    case kSampleU8:
        // Unsigned codes are offset binary: -1.0 gives 0, silence gives 128.
        Store(out, uint8_t(ToInteger(v, 128.0, -128, 127) + 128));
        break;
    case kSampleS16:
        Store(out, int16_t(ToInteger(v, 32768.0, -32768, 32767)));
        break;
    case kSampleU16:
        Store(out, uint16_t(ToInteger(v, 32768.0, -32768, 32767) + 32768));
        break;
    case kSampleOpaque32A: // 24 significant bits in the high bytes of the word
        // The shift is done on uint32_t so that a negative value is not shifted left. -0.5 gives
        // -4194304, or 0xFFC00000, which becomes 0xC0000000.
        Store(out, int32_t(uint32_t(ToInteger(v, 8388608.0, -8388608, 8388607)) << 8));
        break;
    case kSampleS32:
        Store(out, int32_t(ToInteger(v, 2147483648.0, INT32_MIN, INT32_MAX)));
        break;
    case kSampleU32:
        Store(out, uint32_t(ToInteger(v, 2147483648.0, INT32_MIN, INT32_MAX) + 2147483648LL));
        break;
    case kSampleF32:
        Store(out, float(std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0)));
        break;
    case kSampleF64:
        Store(out, std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0));
        break;
    default:
        break;
    }
}

} // namespace

bool NeedsNativeCopy(uint32_t code, bool little_endian)
{
    return SampleCodeFlipsSign(code) || (!little_endian && BytesPerSample(code) > 1);
}

void ToNativeContainer(const uint8_t* data, size_t bytes, uint32_t code, bool little_endian,
                       std::vector<uint8_t>* out)
{
    const uint32_t size = BytesPerSample(code);
    out->assign(data, data + bytes);
    if (size == 0)
        return;
    const bool swap = !little_endian && size > 1;
    const bool flip = SampleCodeFlipsSign(code);
    // Bytes after the last whole sample stay as they were copied. The swap must come before the
    // flip: big-endian U16 0x8001 arrives as 80 01, becomes 01 80, then 01 00, which is +1 as S16.
    for (size_t at = 0; at + size <= bytes; at += size)
    {
        uint8_t* sample = out->data() + at;
        if (swap)
            SwapBytes(sample, size);
        // Native order is little-endian here: the sign bit is in the last byte.
        if (flip)
            sample[size - 1] ^= 0x80;
    }
}

void PackSamples(const std::vector<std::vector<double>>& planes, size_t count, double gain,
                 uint32_t code, bool little_endian, uint8_t* out)
{
    const uint32_t size = BytesPerSample(code);
    const bool swap = !little_endian && size > 1;
    uint8_t* at = out;
    for (size_t i = 0; i < count; ++i)
    {
        // Interleaves by taking one value from each channel per frame, so each plane must hold at
        // least count values.
        for (const std::vector<double>& plane : planes)
        {
            StoreSample(plane[i] * gain, code, at);
            if (swap)
                SwapBytes(at, size);
            at += size;
        }
    }
}

} // namespace Zentro
