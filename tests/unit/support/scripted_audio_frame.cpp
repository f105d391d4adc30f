/*
 * Builds audio frames whose samples can encode their own stream position, and converts samples
 * between raw bytes, integers and values in -1.0 .. 1.0. The constructor fills the planes from the
 * spec, reducing each position by PositionModulus, and DecodePosition undoes that through the
 * public frame interface, so the two must agree on layout, byte order and scale. Construction and
 * destruction keep the audio counters in Live() balanced, while Release and Clone go through the
 * shared ownership templates.
 */
#include "unit/support/scripted_audio_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "unit/support/live_objects.h"
#include "unit/support/scripted_frame_ownership.h"

namespace cliprow_test
{

namespace
{

uint64_t ReadUnsigned(const uint8_t* at, uint32_t bytes, bool little_endian)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
    {
        // Bytes are taken from most to least significant, so each shift makes room for the next:
        // 34 12 read as little endian gives 0x1234.
        const uint32_t byte_index = little_endian ? bytes - 1 - i : i;
        v = (v << 8) | at[byte_index];
    }
    return v;
}

// Stores the low bytes of v and drops the higher ones, which is how a negative value cast to 64
// bits ends up as two's complement of the sample's width.
void WriteUnsigned(uint8_t* at, uint32_t bytes, bool little_endian, uint64_t v)
{
    for (uint32_t i = 0; i < bytes; ++i)
    {
        const uint32_t byte_index = little_endian ? i : bytes - 1 - i;
        at[byte_index] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Both opaque 32-bit formats count as signed. The float formats give false here, so callers must
// handle them before relying on the answer.
bool IsSigned(uint32_t format)
{
    return format == Zentro::kSampleS8 || format == Zentro::kSampleS16 ||
           format == Zentro::kSampleS32 || format == Zentro::kSampleOpaque32A ||
           format == Zentro::kSampleOpaque32B;
}

// Full scale of an integer format: 2^(bits-1).
double FullScale(uint32_t format)
{
    return std::ldexp(1.0, static_cast<int>(8 * Zentro::BytesPerSample(format)) - 1);
}

void WriteInteger(uint8_t* at, uint32_t format, bool little_endian, int64_t value)
{
    WriteUnsigned(at, Zentro::BytesPerSample(format), little_endian, static_cast<uint64_t>(value));
}

} // namespace

// For integer formats this is half the range, so an encoded position never reaches the sign bit:
// 16-bit samples carry 0 .. 32767 and position 32768 reads back as 0. Float formats hold position
// / 65536, which stays below 1.0 and is exact even in single precision. An unknown format gives 1,
// which is safe as a divisor and reduces every position to 0.
uint64_t PositionModulus(uint32_t format)
{
    switch (format)
    {
    case Zentro::kSampleS8:
    case Zentro::kSampleU8:
        return 128;
    case Zentro::kSampleS16:
    case Zentro::kSampleU16:
        return 32768;
    case Zentro::kSampleF32:
    case Zentro::kSampleF64:
        return 65536;
    case Zentro::kSampleOpaque32A:
    case Zentro::kSampleOpaque32B:
    case Zentro::kSampleS32:
    case Zentro::kSampleU32:
        return 0x80000000ull;
    default:
        return 1;
    }
}

int64_t ReadSampleInteger(const uint8_t* at, uint32_t format, bool little_endian)
{
    const uint32_t bytes = Zentro::BytesPerSample(format);
    if (bytes == 0 || format == Zentro::kSampleF32 || format == Zentro::kSampleF64)
        return 0;
    const uint64_t raw = ReadUnsigned(at, bytes, little_endian);
    if (!IsSigned(format))
        return static_cast<int64_t>(raw);
    const uint64_t sign = 1ull << (8 * bytes - 1);
    // Flipping the sign bit and subtracting its weight extends the sign: for 8 bits, 0xFF becomes
    // 0x7F, and 127 - 128 is -1.
    return static_cast<int64_t>((raw ^ sign)) - static_cast<int64_t>(sign);
}

double ReadSampleValue(const uint8_t* at, uint32_t format, bool little_endian)
{
    if (format == Zentro::kSampleF32)
    {
        const uint32_t bits = static_cast<uint32_t>(ReadUnsigned(at, 4, little_endian));
        float f;
        // The bits are assembled in host order first and then copied, so the frame's byte order
        // doesn't matter and no pointer is cast to a float type.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    if (format == Zentro::kSampleF64)
    {
        const uint64_t bits = ReadUnsigned(at, 8, little_endian);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    if (Zentro::BytesPerSample(format) == 0)
        return 0.0;
    const int64_t v = ReadSampleInteger(at, format, little_endian);
    // Unsigned formats are centred on half their range.
    return IsSigned(format) ? v / FullScale(format) : v / FullScale(format) - 1.0;
}

void WriteSampleValue(uint8_t* at, uint32_t format, bool little_endian, double value)
{
    // Out-of-range input is clamped before any format is chosen, so float samples are limited to
    // -1.0 .. 1.0 as well.
    value = std::max(-1.0, std::min(1.0, value));
    if (format == Zentro::kSampleF32)
    {
        const float f = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        WriteUnsigned(at, 4, little_endian, bits);
        return;
    }
    if (format == Zentro::kSampleF64)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        WriteUnsigned(at, 8, little_endian, bits);
        return;
    }
    if (Zentro::BytesPerSample(format) == 0)
        return;
    const double scale = FullScale(format);
    // Unsigned formats are shifted so that silence lies mid-range: 0.0 in 8 bits becomes (0 + 1) *
    // 128 = 128, which ReadSampleValue turns back into 0.0.
    double scaled = IsSigned(format) ? value * scale : (value + 1.0) * scale;
    const double upper = IsSigned(format) ? scale - 1.0 : 2.0 * scale - 1.0;
    const double lower = IsSigned(format) ? -scale : 0.0;
    // Positive full scale is one step beyond the largest integer: 1.0 in signed 16 bits scales to
    // 32768 and must be held at 32767, or it would wrap to the negative end. The fraction is then
    // cut towards zero, not rounded.
    scaled = std::max(lower, std::min(upper, scaled));
    WriteInteger(at, format, little_endian, static_cast<int64_t>(std::trunc(scaled)));
}

// Works on any IRawAudioFrame, not just scripted ones, so it trusts only what the interface
// reports and checks each offset against the plane size. A result of 0 is therefore ambiguous:
// it's also what a sample at position 0 gives.
uint64_t DecodePosition(Zentro::IRawAudioFrame* frame, uint32_t index, uint32_t channel)
{
    if (!frame || index >= frame->GetSampleCount() || channel >= frame->GetChannels())
        return 0;
    const uint32_t format = frame->GetSampleFormat();
    const uint32_t bytes = Zentro::BytesPerSample(format);
    uint32_t size = 0;
    const uint8_t* at = nullptr;
    if (frame->IsInterleaved())
    {
        const uint8_t* plane = frame->GetPlane(0, &size);
        const size_t offset = (static_cast<size_t>(index) * frame->GetChannels() + channel) * bytes;
        if (!plane || offset + bytes > size)
            return 0;
        at = plane + offset;
    }
    else
    {
        const uint8_t* plane = frame->GetPlane(channel, &size);
        const size_t offset = static_cast<size_t>(index) * bytes;
        if (!plane || offset + bytes > size)
            return 0;
        at = plane + offset;
    }
    const bool little = frame->IsLittleEndian();
    // Rounding undoes the division by 65536 made when the frame was filled; position 65537 was
    // stored as 1 / 65536 and comes back as 1.
    if (format == Zentro::kSampleF32 || format == Zentro::kSampleF64)
        return static_cast<uint64_t>(std::llround(ReadSampleValue(at, format, little) * 65536.0));
    return static_cast<uint64_t>(ReadSampleInteger(at, format, little));
}

ScriptedAudioFrame::ScriptedAudioFrame(const AudioFrameSpec& frame_spec, Owner owner)
    : spec_(frame_spec), owner_(owner)
{
    const uint32_t bytes = Zentro::BytesPerSample(frame_spec.format);
    const bool one_plane = frame_spec.interleaved || frame_spec.channels <= 1;
    const uint32_t plane_count = one_plane ? 1 : frame_spec.channels;
    const uint32_t per_plane = one_plane ? std::max<uint32_t>(frame_spec.channels, 1) : 1;
    // With 1024 stereo 16-bit samples this makes one plane of 4096 bytes, or two of 2048 when
    // planar. A format of zero bytes per sample leaves the planes empty, and zero channels are
    // laid out as one.
    planes_.assign(
        plane_count,
        std::vector<uint8_t>(static_cast<size_t>(frame_spec.samples) * per_plane * bytes, 0));
    if (frame_spec.encode_position && bytes > 0)
    {
        const uint64_t modulus = PositionModulus(frame_spec.format);
        for (uint32_t k = 0; k < frame_spec.samples; ++k)
        {
            const uint64_t pos = (frame_spec.first_sample + k) % modulus;
            for (uint32_t c = 0; c < std::max<uint32_t>(frame_spec.channels, 1); ++c)
            {
                uint8_t* at = one_plane
                                  ? &planes_[0][(static_cast<size_t>(k) * per_plane + c) * bytes]
                                  : &planes_[c][static_cast<size_t>(k) * bytes];
                if (frame_spec.format == Zentro::kSampleF32 ||
                    frame_spec.format == Zentro::kSampleF64)
                    WriteSampleValue(at, frame_spec.format, frame_spec.little_endian,
                                     pos / 65536.0);
                else
                    WriteInteger(at, frame_spec.format, frame_spec.little_endian,
                                 static_cast<int64_t>(pos));
            }
        }
    }
    ++Live().audio_frames;
    if (owner_ == Owner::Caller)
        ++Live().audio_clones;
}

ScriptedAudioFrame::ScriptedAudioFrame(const ScriptedAudioFrame& other, Owner owner)
    : spec_(other.spec_), owner_(owner), planes_(other.planes_)
{
    // A copy doesn't inherit the scripted failure, so it can itself be cloned.
    spec_.clone_fails = false;
    ++Live().audio_frames;
    if (owner_ == Owner::Caller)
        ++Live().audio_clones;
}

ScriptedAudioFrame::~ScriptedAudioFrame()
{
    // Mirrors the constructors; it relies on owner_ staying as it was set there.
    --Live().audio_frames;
    if (owner_ == Owner::Caller)
        --Live().audio_clones;
}

// Gives null for a null frame or one of another class.
ScriptedAudioFrame* ScriptedAudioFrame::From(Zentro::IRawAudioFrame* frame)
{
    return dynamic_cast<ScriptedAudioFrame*>(frame);
}

uint32_t ScriptedAudioFrame::GetSampleCount()
{
    const uint32_t bytes = Zentro::BytesPerSample(spec_.format);
    if (planes_.empty() || bytes == 0)
        return 0;
    // The count comes from the stored bytes, not from the spec: 4096 bytes of stereo 16-bit audio
    // are 2048 values, or 1024 per channel. A planar frame has one channel per plane and needs no
    // division.
    uint32_t n = static_cast<uint32_t>(planes_[0].size()) / bytes;
    if (planes_.size() == 1 && spec_.channels > 0)
        n /= spec_.channels;
    return n;
}

// On failure *size is left untouched. The returned pointer lasts as long as the frame, since the
// planes aren't resized after construction.
uint8_t* ScriptedAudioFrame::GetPlane(uint32_t index, uint32_t* size)
{
    if (!size || index >= planes_.size())
        return nullptr;
    *size = static_cast<uint32_t>(planes_[index].size());
    return planes_[index].data();
}

// May delete this frame, so nothing may touch it afterwards.
void ScriptedAudioFrame::Release()
{
    ReleaseScriptedFrame(this);
}

Zentro::IRawAudioFrame* ScriptedAudioFrame::Clone()
{
    return CloneScriptedFrame(*this, "scripted_audio_frame");
}

} // namespace cliprow_test
