// The frame a processing object hands out from Apply: a writable copy of the input that the
// object keeps until its next Apply or its release.
#pragma once

#include <memory>

#include "host/zentro/video_frame.h"

namespace HostServices
{

class COwnedFrame
{
public:
    COwnedFrame() = default;
    COwnedFrame(const COwnedFrame&) = delete;
    COwnedFrame& operator=(const COwnedFrame&) = delete;

    // Replaces the kept frame by a writable copy of frame (pixels copied, times and flags
    // kept) and returns it; throws when the copy cannot be made.
    Zentro::IRawVideoFrame* CopyOf(Zentro::IRawVideoFrame* frame);
    void Reset() { frame_.reset(); }

private:
    std::unique_ptr<Zentro::CAVVideoFrame> frame_;
};

} // namespace HostServices
