// CRawAudioFrame: the plug-in's own audio frame, a plain holder of a format description, a
// list of sample planes and a timestamp. It converts nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "zentro/interfaces.h"

namespace Zentro
{

// Module name recorded with the frame's errors.
#define ZENTRO_RAW_AUDIO_FRAME_MODULE "zentro_crawaudioframe"

class CRawAudioFrame : public IRawAudioFrame
{
public:
    // One plane of sample memory. Who owns data depends on the frame (owns buffers).
    struct Plane
    {
        uint8_t* data = nullptr;
        uint32_t size = 0;
    };

    // Records the fields, timestamp 0, owns nothing; lays out empty plane entries: one for an
    // interleaved or mono frame, else one per channel. layout 0: the default for the count.
    // Whoever fills the entries keeps that memory alive for the frame's life (or sets
    // SetOwnsBuffers when the buffers come from std::malloc for this frame).
    CRawAudioFrame(uint32_t sample_format, bool little_endian, bool interleaved,
                   uint32_t sample_rate, uint32_t channels, uint64_t channel_layout,
                   bool delete_on_release);
    // Deep copy owning its memory (each plane gets its own block of size + 2 bytes); the
    // delete-on-release flag is not copied. On failure nothing leaks, the error is recorded in
    // the thread's error object and a CBaseException is thrown.
    CRawAudioFrame(const CRawAudioFrame& other);
    CRawAudioFrame& operator=(const CRawAudioFrame&) = delete;
    // Frees every non-null plane when the frame owns its buffers.
    virtual ~CRawAudioFrame();

    uint32_t GetSampleFormat() override { return sample_format_; }
    uint32_t GetSampleRate() override { return sample_rate_; }
    uint32_t GetChannels() override { return channels_; }
    uint64_t GetChannelLayout() override { return channel_layout_; }
    // Exactly one plane (a mono frame made planar reports true).
    bool IsInterleaved() override { return planes_.size() == 1; }
    bool IsLittleEndian() override { return little_endian_; }
    // Plane 0's size / bytes per sample, further / channels when there is one plane; 0 for a
    // frame without planes, of format 0 or of 0 channels.
    uint32_t GetSampleCount() override;
    // Null, writing nothing, for a bad index or a null size pointer.
    uint8_t* GetPlane(uint32_t index, uint32_t* size) override;
    int64_t GetTimestamp() override { return timestamp_; }
    void SetTimestamp(int64_t ts) override { timestamp_ = ts; }
    // Destroys the frame when it was made with delete on release; otherwise nothing.
    void Release() override;
    // A heap deep copy with delete on release set; null on failure (recorded in the error
    // object, which is not cleared on entry).
    IRawAudioFrame* Clone() override;

    // The entry through which a creator sets a plane's data and size. index < PlaneCount().
    Plane& PlaneAt(uint32_t index);
    uint32_t PlaneCount() const { return static_cast<uint32_t>(planes_.size()); }
    void SetOwnsBuffers(bool owns) { owns_buffers_ = owns; }

private:
    // Applies a rate and channel count (and layout) as construction does.
    void Configure(uint32_t sample_rate, uint32_t channels, uint64_t channel_layout);
    void FreeBuffers(size_t count);

    uint32_t sample_format_ = 0;
    bool little_endian_ = true;
    bool delete_on_release_ = false;
    std::vector<Plane> planes_;
    int64_t timestamp_ = 0;
    uint64_t channel_layout_ = 0;
    uint32_t sample_rate_ = 0;
    uint32_t channels_ = 0;
    bool interleaved_ = true;
    bool owns_buffers_ = false;
};

} // namespace Zentro
