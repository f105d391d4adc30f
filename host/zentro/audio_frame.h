// CAVAudioFrame: the host's decoded audio, an IRawAudioFrame over an AVFrame.
//
// The sample format code comes from the AVFrame's format unless the creator names another code
// stored in the same container (signed 8-bit in U8 bytes, unsigned 16/32-bit in S16/S32
// words, 24-in-32 in S32 words); the byte order is the creator's too (big-endian data is held,
// already swapped, in the frame's own buffers). Clone is a deep copy, so it stays valid after
// the source's next read and may be changed in place without touching the original.
#pragma once

#include <cstdint>

#include "host/zentro/av_handles.h"
#include "host/zentro/frame_owner.h"
#include "zentro/interfaces.h"

namespace Zentro
{

class CAVAudioFrame : public IRawAudioFrame
{
public:
    // Takes `frame` (not null, a sample format that has a code, at least one channel). The
    // timestamp starts as kNoTimestamp.
    explicit CAVAudioFrame(AVFramePtr frame, FrameOwner owner = FrameOwner::kHolder);
    // The same with an explicit format code and byte order for the data in the frame.
    CAVAudioFrame(AVFramePtr frame, uint32_t format_code, bool little_endian, FrameOwner owner);
    virtual ~CAVAudioFrame() = default;

    CAVAudioFrame(const CAVAudioFrame&) = delete;
    CAVAudioFrame& operator=(const CAVAudioFrame&) = delete;

    uint32_t GetSampleFormat() override { return format_code_; }
    uint32_t GetSampleRate() override;
    uint32_t GetChannels() override;
    uint64_t GetChannelLayout() override;
    bool IsInterleaved() override;
    bool IsLittleEndian() override { return little_endian_; }
    uint32_t GetSampleCount() override;
    // The buffers are made exclusive to this frame first (consumers scale samples in place).
    uint8_t* GetPlane(uint32_t index, uint32_t* size) override;
    int64_t GetTimestamp() override { return timestamp_; }
    void SetTimestamp(int64_t ts) override { timestamp_ = ts; }
    void Release() override;
    IRawAudioFrame* Clone() override;

    // ---- for host code -------------------------------------------------------------------
    AVFrame* av() { return frame_.get(); }
    const AVFrame* av() const { return frame_.get(); }

private:
    void Check() const;
    bool MakeExclusive();
    CAVAudioFrame* MakeClone() const;

    AVFramePtr frame_;
    uint32_t format_code_;
    bool little_endian_;
    FrameOwner owner_;
    int64_t timestamp_;
};

} // namespace Zentro
