#include "tools/crix/frame_feature_probe.h"

#include <algorithm>

#include "tools/crix/crix_error.h"
#include "tools/crix/frame_digest.h"
#include "zentro/error_codes.h"

namespace Crix
{

FrameFeatureProbe::FrameFeatureProbe(HostSession& session, const std::string& source,
                                     const std::string& importer)
    : source_text_(source)
{
    ClearErrorObject();
    int32_t first = 0;
    int32_t video_id = -1;
    int32_t audio_id = -1;
    source_.reset(session.Host()->OpenSource(source.c_str(), importer.c_str(), &first, &video_id,
                                             &audio_id, nullptr));
    if (!source_)
        RaiseFromErrorObject(source, Zentro::kErrHostOpenFailed, "cannot open the source");
    if (video_id == -1)
        throw CommandError(Zentro::kErrHostNoStream, "no video stream (" + source + ")");
}

FrameFeatureProbe::Result FrameFeatureProbe::At(uint32_t ms)
{
    ClearErrorObject();
    if (!source_->Seek(ms))
        RaiseFromErrorObject(source_text_, Zentro::kErrHostUnsupported,
                             "cannot seek to " + std::to_string(ms) + " ms");
    Zentro::AVReadResult read{};
    while (true)
    {
        Zentro::InitReadResult(&read);
        if (!source_->ReadFrame(&read, Zentro::kStreamVideo, -1))
            RaiseFromErrorObject(source_text_, Zentro::kErrHostNoStream,
                                 "no video frame at " + std::to_string(ms) + " ms");
        if (read.kind != Zentro::kStreamVideo || !read.frame)
            continue;
        auto* frame = static_cast<Zentro::IRawVideoFrame*>(read.frame);
        const int32_t time = frame->GetTime();
        const uint32_t duration = std::max<uint32_t>(1, frame->GetFrameDuration());
        if (time != Zentro::kNoFrameTime &&
            static_cast<int64_t>(time) + duration <= static_cast<int64_t>(ms))
            continue;
        Result result;
        result.feature = FrameFeature(frame);
        result.time = time;
        result.duration = frame->GetFrameDuration();
        return result;
    }
}

} // namespace Crix
