// Owning pointers for frames that the trim readers keep across reads (Clone copies and cut
// frames): the frame is given up with its own Release exactly once.
#pragma once

#include <deque>
#include <memory>

#include "base/release_ptr.h"
#include "zentro/interfaces.h"

namespace Zentro
{

using FrameRelease = ReleaseObject;

using OwnedVideoFrame = std::unique_ptr<IRawVideoFrame, FrameRelease>;
using OwnedAudioFrame = std::unique_ptr<IRawAudioFrame, FrameRelease>;
using VideoFrameQueue = std::deque<OwnedVideoFrame>;
using AudioFrameQueue = std::deque<OwnedAudioFrame>;

// Length of an audio frame in 100 ns units (0 for a frame without a sample rate).
inline int64_t AudioFrameDuration(IRawAudioFrame* frame)
{
    const uint32_t rate = frame->GetSampleRate();
    return rate ? static_cast<int64_t>(frame->GetSampleCount()) * 10000000 / rate : 0;
}

} // namespace Zentro
