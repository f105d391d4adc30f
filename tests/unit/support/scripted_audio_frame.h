// ScriptedAudioFrame: a host audio frame with a chosen format and, optionally, samples that
// carry their own position in the stream, so a test can tell exactly which samples arrived.
#pragma once

#include <cstdint>
#include <vector>

#include "zentro/interfaces.h"

namespace cliprow_test
{

struct AudioFrameSpec
{
    uint32_t format = Zentro::kSampleS16;
    uint32_t rate = 48000;
    uint32_t channels = 2;
    uint64_t layout = 0x3;
    bool interleaved = true; // false: one plane per channel (mono always has one plane)
    bool little_endian = true;
    uint32_t samples = 1024; // per channel
    int64_t timestamp = 0;   // 100 ns
    // Sample k of every channel holds EncodePosition(first_sample + k); otherwise zeros.
    bool encode_position = true;
    uint64_t first_sample = 0;
    bool clone_fails = false; // Clone returns null and records 10021007 in the error object
};

// The value that a sample at stream position pos holds, reduced to what the format can carry:
// the position modulo PositionModulus(format).
uint64_t PositionModulus(uint32_t format);
// Reads the position carried by sample `index` of `channel` (0 for an unknown format or a
// sample outside the frame).
uint64_t DecodePosition(Zentro::IRawAudioFrame* frame, uint32_t index, uint32_t channel = 0);

// A sample as a value in -1.0 .. 1.0 (integer formats scaled by their range) and back; the
// conversions the fake resampler uses.
double ReadSampleValue(const uint8_t* at, uint32_t format, bool little_endian);
void WriteSampleValue(uint8_t* at, uint32_t format, bool little_endian, double value);
// Raw integer value of a sample of an integer format (0 for float formats).
int64_t ReadSampleInteger(const uint8_t* at, uint32_t format, bool little_endian);

class ScriptedAudioFrame : public Zentro::IRawAudioFrame
{
public:
    enum class Owner
    {
        Source, // stays with whoever delivered it; Release only counts a misuse
        Caller  // a clone; Release deletes it
    };

    ScriptedAudioFrame(const AudioFrameSpec& frame_spec, Owner owner);
    ScriptedAudioFrame(const ScriptedAudioFrame& other, Owner owner);
    ScriptedAudioFrame& operator=(const ScriptedAudioFrame&) = delete;
    virtual ~ScriptedAudioFrame();

    static ScriptedAudioFrame* From(Zentro::IRawAudioFrame* frame);

    uint32_t GetSampleFormat() override { return spec_.format; }
    uint32_t GetSampleRate() override { return spec_.rate; }
    uint32_t GetChannels() override { return spec_.channels; }
    uint64_t GetChannelLayout() override { return spec_.layout; }
    bool IsInterleaved() override { return planes_.size() == 1; }
    bool IsLittleEndian() override { return spec_.little_endian; }
    uint32_t GetSampleCount() override;
    uint8_t* GetPlane(uint32_t index, uint32_t* size) override;
    int64_t GetTimestamp() override { return spec_.timestamp; }
    void SetTimestamp(int64_t ts) override { spec_.timestamp = ts; }
    void Release() override;
    Zentro::IRawAudioFrame* Clone() override;

    const AudioFrameSpec& frame_spec() const { return spec_; }
    Owner owner() const { return owner_; }

private:
    AudioFrameSpec spec_;
    Owner owner_;
    std::vector<std::vector<uint8_t>> planes_;
};

} // namespace cliprow_test
