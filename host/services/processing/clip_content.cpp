#include "host/services/processing/clip_content.h"

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{

CClipContent::CClipContent(const std::string& path, bool loop, const Zentro::MediaInputRules& rules)
    : decoder_(path, rules), loop_(loop)
{
    // Containers often give the last frame's start as their length, so the length used for
    // looping is learnt when the end is reached.
    last_duration_ms_ = decoder_.FrameDurationMs();
    FetchPending();
    if (!pending_)
        Zentro::RaiseHostError(Zentro::kErrHostDecoder, "%s holds no picture", path.c_str());
}

void CClipContent::FetchPending()
{
    int64_t ms = 0;
    AVFrame* frame = decoder_.Next(&ms);
    if (!frame)
    {
        ended_ = true;
        pending_.reset();
        return;
    }
    pending_.reset(av_frame_clone(frame));
    if (!pending_)
        throw std::bad_alloc();
    pending_ms_ = ms;
}

void CClipContent::Restart()
{
    decoder_.Rewind();
    current_ms_ = -1;
    ended_ = false;
    FetchPending();
}

void CClipContent::AdvanceTo(int64_t ms)
{
    while (pending_ && (current_ms_ < 0 || pending_ms_ <= ms))
    {
        const int64_t packet_ms =
            pending_->pkt_duration > 0
                ? av_rescale_q(pending_->pkt_duration, decoder_.TimeBase(), {1, 1000})
                : 0;
        current_ = CMediaDecoder::ToRgba(pending_.get(), 0, 0);
        current_ms_ = pending_ms_;
        ++generation_;
        FetchPending();
        // How long the current frame is shown: up to the next one; the last frame as long as
        // the frames before it (muxers often give it a packet duration of one tick), or its
        // packet's duration for a clip of one frame.
        if (pending_ && pending_ms_ > current_ms_)
        {
            last_duration_ms_ = pending_ms_ - current_ms_;
            have_interval_ = true;
        }
        else if (!have_interval_ && packet_ms > 0)
            last_duration_ms_ = packet_ms;
    }
}

const Tevlin::RgbaPicture* CClipContent::PictureAt(int64_t ms, int32_t, int32_t, bool* past_end)
{
    *past_end = false;
    if (ms < 0)
        return nullptr;
    int64_t local = ms;
    if (loop_ && length_ms_ > 0)
        local %= length_ms_;
    if (current_ms_ >= 0 && local < current_ms_)
        Restart();
    AdvanceTo(local);
    if (ended_ && current_ms_ >= 0 && local >= current_ms_ + last_duration_ms_)
    {
        // The real length is known only now; the container's figure may have been off.
        const int64_t length = current_ms_ + last_duration_ms_;
        if (!loop_)
        {
            *past_end = true;
            return &current_;
        }
        length_ms_ = length;
        Restart();
        AdvanceTo(ms % length_ms_);
    }
    return current_ms_ >= 0 ? &current_ : nullptr;
}

} // namespace HostServices
