// Handing decoded frames across the boundary without copying them.
#include "host/services/frame_delivery.h"

namespace HostServices
{

// Holds the single frame a source has on loan to its reader. Each delivery first empties all three
// slots, so a pointer from an earlier delivery dies even when the new frame is of another kind,
// then returns the new object as void*.
void* CFrameDelivery::Video(FramePtr frame, int32_t time_ms, uint32_t duration_ms,
                            std::unique_ptr<Zentro::CPreparedPicture> prepared)
{
    Clear();
    video_ = std::make_unique<Zentro::CAVVideoFrame>(std::move(frame), Zentro::FrameOwner::kHolder);
    video_->AttachPrepared(std::move(prepared));
    video_->SetTime(time_ms);
    video_->SetDuration(duration_ms);
    // Cast to the interface first, because void* keeps no type by which the address could be
    // adjusted later.
    return static_cast<Zentro::IRawVideoFrame*>(video_.get());
}

void* CFrameDelivery::Audio(FramePtr frame, int64_t timestamp_100ns)
{
    Clear();
    audio_ = std::make_unique<Zentro::CAVAudioFrame>(std::move(frame), Zentro::FrameOwner::kHolder);
    audio_->SetTimestamp(timestamp_100ns);
    return static_cast<Zentro::IRawAudioFrame*>(audio_.get());
}

void* CFrameDelivery::Cue(std::unique_ptr<CSubtitleFrame> cue)
{
    Clear();
    cue_ = std::move(cue);
    return static_cast<Zentro::IAVSubtitleFrame*>(cue_.get());
}

void CFrameDelivery::Clear()
{
    video_.reset();
    audio_.reset();
    cue_.reset();
}

} // namespace HostServices
