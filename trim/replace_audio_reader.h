// CReplaceAudioReader: turns whatever a replacement audio track delivers into frames of a
// fixed length with running timestamps, honouring the track's trim range, looping it when
// asked and producing silence when it has nothing more to give. It never reports an end.
#pragma once

#include <cstdint>
#include <memory>

#include "base/res_keeper.h"
#include "trim/raw_audio_frame.h"
#include "utils/byte_queue.h"
#include "zentro/interfaces.h"

namespace Zentro
{

class CReplaceAudioReader
{
public:
    CReplaceAudioReader();
    CReplaceAudioReader(const CReplaceAudioReader&) = delete;
    CReplaceAudioReader& operator=(const CReplaceAudioReader&) = delete;
    // The track is not released (its owner is the item or the timeline).
    ~CReplaceAudioReader();

    // Starts reading source (not owned). trimStart >= 0 is recorded; the track is sought to
    // startMs into its range (trimStart + startMs, wrapped into the range when looping): for an
    // item's own track, where in the item the reading begins; for the shared timeline-wide
    // track, the timeline time it begins at. So a reader made after a seek goes on from there,
    // and the shared track loses nothing that the previous item's reader had queued. trimEnd > 0
    // ends the track's range there.
    void Open(IAVSource* source, bool loop, int32_t trimStart, int32_t trimEnd, int32_t itemIndex,
              bool shared, int32_t startMs = 0);
    // ms of audio in the reader's one frame (interleaved, also for a track whose decoder gives
    // one plane per channel), valid until the next Read. Allocation failures throw.
    IRawAudioFrame* Read(uint32_t ms);
    // ms of audio still queued, in the format of the frame handed out.
    uint32_t GetQueuedDuration() const;

private:
    // One read of the track: false when it failed; *audio is the audio frame it gave (null
    // for none).
    bool ReadTrack(AVReadResult* result, IRawAudioFrame** audio);
    void CreateOutFrame(IRawAudioFrame* like);

    KeltoBased::CByteQueue queue_{false};
    res_keeper buffer_;
    res_keeper planar_; // a planar track frame interleaved before it is queued
    std::unique_ptr<CRawAudioFrame> outFrame_;
    IAVSource* source_ = nullptr;
    int64_t timestamp_ = 0;
    bool loop_ = false;
    int32_t trimStart_ = 0;
    int32_t trimEnd_ = -1;
    int32_t itemIndex_ = -1;
    bool shared_ = false;
};

} // namespace Zentro
