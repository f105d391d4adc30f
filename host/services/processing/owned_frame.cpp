#include "host/services/processing/owned_frame.h"

namespace HostServices
{

Zentro::IRawVideoFrame* COwnedFrame::CopyOf(Zentro::IRawVideoFrame* frame)
{
    // A new reference to the input's pixels, made exclusive: the input stays untouched and
    // only the pixels are copied, once.
    auto copy = std::make_unique<Zentro::CAVVideoFrame>(
        Zentro::CAVVideoFrame::ReferencePixels(frame), Zentro::FrameOwner::kHolder);
    copy->MakeWritable();
    copy->CopyTimingFrom(frame);
    frame_ = std::move(copy);
    return frame_.get();
}

} // namespace HostServices
