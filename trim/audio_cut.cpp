/*
 * Copies a range of samples from each plane of an audio frame into a new frame that owns its
 * memory, turning sample numbers into byte offsets.
 */
#include "trim/audio_cut.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/res_keeper.h"
#include "trim/frame_ptr.h"
#include "zentro/records.h"

namespace Zentro
{

CRawAudioFrame* CopyAudioRange(IRawAudioFrame* frame, uint64_t firstSample, uint64_t endSample,
                               int64_t timestamp)
{
    const bool interleaved = frame->IsInterleaved();
    const uint32_t channels = frame->GetChannels();
    // Should an allocation below throw, this pointer releases the unfinished frame with the planes
    // it already has, which works because the frame deletes on release and owns its buffers.
    std::unique_ptr<CRawAudioFrame, FrameRelease> cut(
        new CRawAudioFrame(frame->GetSampleFormat(), frame->IsLittleEndian(), interleaved,
                           frame->GetSampleRate(), channels, frame->GetChannelLayout(), true));
    cut->SetOwnsBuffers(true);
    cut->SetTimestamp(timestamp);

    // Stereo with 2-byte samples takes 4 bytes per step when interleaved, so sample 480 starts at
    // byte 1920; in separate planes it starts at 960.
    const uint64_t frameBytes = static_cast<uint64_t>(interleaved ? channels : 1) *
                                BytesPerSample(frame->GetSampleFormat());
    for (uint32_t index = 0; index < cut->PlaneCount(); ++index)
    {
        uint32_t size = 0;
        const uint8_t* data = frame->GetPlane(index, &size);
        if (!data)
            break;
        // A range reaching past the plane (a frame shorter than the gap it is cut for) is
        // clamped to what the plane holds.
        const uint64_t startByte = std::min<uint64_t>(firstSample * frameBytes, size);
        // kToFrameEnd is tested before multiplying, which would wrap. The max keeps an end before
        // the start from making the length negative.
        const uint64_t endByte =
            endSample == kToFrameEnd
                ? size
                : std::max(startByte, std::min<uint64_t>(endSample * frameBytes, size));
        const uint32_t length = static_cast<uint32_t>(endByte - startByte);
        res_keeper block;
        block.Allocate(length);
        if (length > 0)
            std::memcpy(block.ptr(), data + startByte, length);
        CRawAudioFrame::Plane& plane = cut->PlaneAt(index);
        plane.data = static_cast<uint8_t*>(block.Detach());
        plane.size = length;
    }
    return cut.release();
}

} // namespace Zentro
