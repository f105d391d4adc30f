// CFrameDelivery: the frame objects a source handed out with its last ReadFrame. They stay the
// source's (readers' Release does nothing) until the next delivery, Clear or the source's end.
#pragma once

#include <cstdint>
#include <memory>

#include "host/services/av_pointers.h"
#include "host/services/subtitle_frame.h"
#include "host/zentro/audio_frame.h"
#include "host/zentro/video_frame.h"

namespace HostServices
{

class CFrameDelivery
{
public:
    // Each returns the boundary pointer to store in AVReadResult::frame.
    void* Video(FramePtr frame, int32_t time_ms, uint32_t duration_ms,
                std::unique_ptr<Zentro::CPreparedPicture> prepared = nullptr);
    void* Audio(FramePtr frame, int64_t timestamp_100ns);
    void* Cue(std::unique_ptr<CSubtitleFrame> cue);
    void Clear();

private:
    std::unique_ptr<Zentro::CAVVideoFrame> video_;
    std::unique_ptr<Zentro::CAVAudioFrame> audio_;
    std::unique_ptr<CSubtitleFrame> cue_;
};

} // namespace HostServices
