/*
 * Applies a gain to part of an audio frame in place, computing in double for every sample type.
 * ScaleSamples turns the format code into a C++ type, ScaleFrame turns sample frames into a run of
 * samples per plane, and ScaleRun loads, scales, clips and stores them one by one. Bytes are
 * assembled by shifts, so neither the machine's byte order nor the data's alignment matters.
 */
#include "composite/sample_scaler.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Zentro
{

namespace
{

// The unsigned integer of the same width as Sample, through which its bytes are ordered.
template <typename Sample>
using RawOf = std::conditional_t<
    sizeof(Sample) == 1, uint8_t,
    std::conditional_t<sizeof(Sample) == 2, uint16_t,
                       std::conditional_t<sizeof(Sample) == 4, uint32_t, uint64_t>>>;

// For a 16-bit sample, bytes 34 12 (hex) give 1234 when little is set and 3412 otherwise.
template <typename Sample> Sample LoadSample(const uint8_t* at, bool little)
{
    using Raw = RawOf<Sample>;
    static_assert(sizeof(Raw) == sizeof(Sample), "no unsigned integer of the sample's width");
    Raw raw = 0;
    for (size_t i = 0; i < sizeof(Raw); ++i)
    {
        const size_t shift = little ? i : sizeof(Raw) - 1 - i;
        raw = static_cast<Raw>(raw | static_cast<Raw>(static_cast<Raw>(at[i]) << (8 * shift)));
    }
    Sample sample;
    // Copies the bit pattern; a cast from raw would convert the number instead, which is wrong for
    // floating types.
    std::memcpy(&sample, &raw, sizeof sample);
    return sample;
}

template <typename Sample> void StoreSample(uint8_t* at, bool little, Sample sample)
{
    using Raw = RawOf<Sample>;
    static_assert(sizeof(Raw) == sizeof(Sample), "no unsigned integer of the sample's width");
    Raw raw;
    std::memcpy(&raw, &sample, sizeof raw);
    for (size_t i = 0; i < sizeof(Raw); ++i)
    {
        const size_t shift = little ? i : sizeof(Raw) - 1 - i;
        at[i] = static_cast<uint8_t>(raw >> (8 * shift));
    }
}

// The clip limits: the integer range of the type, or -1.0 .. 1.0 for floating types.
template <typename Sample> constexpr double UpperLimit()
{
    if constexpr (std::is_floating_point<Sample>::value)
        return 1.0;
    else
        return static_cast<double>(std::numeric_limits<Sample>::max());
}
template <typename Sample> constexpr double LowerLimit()
{
    if constexpr (std::is_floating_point<Sample>::value)
        return -1.0;
    else
        return static_cast<double>(std::numeric_limits<Sample>::min());
}

// The value of silence: unsigned samples swing around the middle of their range, so a gain
// scales the distance from there (a gain of 0 gives silence, not full negative excursion).
template <typename Sample> constexpr double Centre()
{
    // For uint8_t this is 255 / 2 + 1 = 128.
    if constexpr (std::is_unsigned<Sample>::value)
        return static_cast<double>(std::numeric_limits<Sample>::max() / 2) + 1.0;
    else
        return 0.0;
}

template <typename Sample>
void ScaleRun(uint8_t* data, uint32_t size, size_t first, size_t count, double gain, bool little)
{
    // Counts whole samples only, so leftover bytes at the end of the plane stay untouched.
    const size_t available = size / sizeof(Sample);
    if (first >= available)
        return;
    // Comparing with the remainder avoids first + count, which could overflow; the return above
    // keeps the subtraction from wrapping.
    if (count > available - first)
        count = available - first;
    uint8_t* at = data + first * sizeof(Sample);
    for (size_t i = 0; i < count; ++i, at += sizeof(Sample))
    {
        double offset =
            (static_cast<double>(LoadSample<Sample>(at, little)) - Centre<Sample>()) * gain;
        if constexpr (!std::is_floating_point<Sample>::value)
            offset = std::trunc(offset); // toward silence for integer types
        const double v = Centre<Sample>() + offset;
        Sample out;
        // Clipping precedes the cast because converting an out-of-range double to an integer type
        // is undefined. A uint8_t 200 at gain 2 reaches 272 and is stored as 255.
        if (v > UpperLimit<Sample>())
            out = static_cast<Sample>(UpperLimit<Sample>());
        else if (v < LowerLimit<Sample>())
            out = static_cast<Sample>(LowerLimit<Sample>());
        else
            out = static_cast<Sample>(v);
        StoreSample<Sample>(at, little, out);
    }
}

template <typename Sample>
void ScaleFrame(IRawAudioFrame* frame, double gain, uint32_t first, uint32_t count)
{
    const uint32_t channels = frame->GetChannels();
    const bool little = frame->IsLittleEndian();
    // Interleaved channels share plane 0, so positions are multiplied by the channel count: sample
    // frame 100 of a stereo frame starts at sample 200. Planar data needs no such factor. A null
    // plane is skipped in either layout.
    if (frame->IsInterleaved())
    {
        uint32_t size = 0;
        if (uint8_t* data = frame->GetPlane(0, &size))
            ScaleRun<Sample>(data, size, static_cast<size_t>(first) * channels,
                             static_cast<size_t>(count) * channels, gain, little);
        return;
    }
    for (uint32_t c = 0; c < channels; ++c)
    {
        uint32_t size = 0;
        if (uint8_t* data = frame->GetPlane(c, &size))
            ScaleRun<Sample>(data, size, first, count, gain, little);
    }
}

} // namespace

void ScaleSamples(IRawAudioFrame* frame, double gain, uint32_t first, int32_t count)
{
    // The sign is tested before the cast below, which would turn -1 into 4294967295.
    if (!frame || count <= 0)
        return;
    const uint32_t n = static_cast<uint32_t>(count);
    switch (frame->GetSampleFormat())
    {
    case kSampleS8:
        return ScaleFrame<int8_t>(frame, gain, first, n);
    case kSampleU8:
        return ScaleFrame<uint8_t>(frame, gain, first, n);
    case kSampleS16:
        return ScaleFrame<int16_t>(frame, gain, first, n);
    case kSampleU16:
        return ScaleFrame<uint16_t>(frame, gain, first, n);
    case kSampleS32:
        return ScaleFrame<int32_t>(frame, gain, first, n);
    case kSampleU32:
        return ScaleFrame<uint32_t>(frame, gain, first, n);
    case kSampleF32:
        return ScaleFrame<float>(frame, gain, first, n);
    case kSampleF64:
        return ScaleFrame<double>(frame, gain, first, n);
    default:
        return; // no conversion wanted, or a format volume scaling leaves alone
    }
}

} // namespace Zentro
