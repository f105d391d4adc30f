#include "tools/crix/keyframe_index.h"

#include <algorithm>
#include <exception>

#include "host/zentro/media_input.h"
#include "host/zentro/media_name.h"
#include "tools/crix/av_check.h"

extern "C"
{
#include <libavformat/avformat.h>
}

namespace Crix
{

namespace
{

// A container without an index is read this far from its start, at most.
constexpr int kReadPackets = 3000;
constexpr int64_t kReadMs = 60000;

int64_t StreamMs(const AVStream* stream, int64_t timestamp)
{
    const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return av_rescale_q(timestamp - origin, stream->time_base, AVRational{1, 1000});
}

} // namespace

KeyFrameIndex::KeyFrameIndex(const std::string& path)
{
    if (Zentro::ClassifyMediaName(path).kind != Zentro::MediaNameKind::kLocalFile)
        return;
    AvInputPtr input;
    try
    {
        AVFormatContext* raw = nullptr;
        if (Zentro::OpenMediaInput(&raw, path, Zentro::MediaInputRules()) < 0)
            return;
        input.reset(raw);
    }
    catch (const std::exception&)
    {
        return; // refused by the host's rules: the render will not decode it either
    }
    // The header tells the streams of most containers and what they hold; the others need a
    // look at the packets (once: FFmpeg's probe is not made to run twice).
    const bool probe =
        av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) < 0 || [&]
    {
        const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        return audio >= 0 && input->streams[audio]->codecpar->frame_size == 0;
    }();
    if (probe && avformat_find_stream_info(input.get(), nullptr) < 0)
        return;
    ReadSound(input.get());
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return;
    AVStream* stream = input->streams[video];
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return;
    has_video_ = true;
    const int entries = avformat_index_get_entries_count(stream);
    for (int i = 0; i < entries; ++i)
    {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry && (entry->flags & AVINDEX_KEYFRAME) && entry->timestamp != AV_NOPTS_VALUE)
            key_ms_.push_back(StreamMs(stream, entry->timestamp));
    }
    if (key_ms_.empty())
        ReadPackets(input.get(), video);
    std::sort(key_ms_.begin(), key_ms_.end());
    key_ms_.erase(std::unique(key_ms_.begin(), key_ms_.end()), key_ms_.end());
}

void KeyFrameIndex::ReadSound(AVFormatContext* input)
{
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0)
        return;
    const AVStream* stream = input->streams[audio];
    has_audio_ = true;
    // Every frame's start must be a whole number of time base units: frame_size x den /
    // (rate x num). PCM, whose packets take any length, is stored exactly.
    const int64_t frame = stream->codecpar->frame_size;
    const int64_t rate = stream->codecpar->sample_rate;
    if (frame > 0 && rate > 0 && stream->time_base.num > 0)
        audio_times_exact_ = (frame * stream->time_base.den) % (rate * stream->time_base.num) == 0;
}

bool KeyFrameIndex::SoundJoinsInside() const
{
    return !has_audio_ || audio_times_exact_;
}

void KeyFrameIndex::ReadPackets(AVFormatContext* input, int stream_index)
{
    AvPacketPtr packet = NewPacket();
    const AVStream* stream = input->streams[stream_index];
    int64_t last_ms = 0;
    for (int n = 0;
         n < kReadPackets && last_ms < kReadMs && av_read_frame(input, packet.get()) >= 0; ++n)
    {
        if (packet->stream_index == stream_index)
        {
            const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (time != AV_NOPTS_VALUE)
            {
                last_ms = StreamMs(stream, time);
                if (packet->flags & AV_PKT_FLAG_KEY)
                    key_ms_.push_back(last_ms);
            }
        }
        av_packet_unref(packet.get());
    }
    // Beyond what was read, key frames are taken to come at the spacing seen: between the
    // first two, or the stretch read when it held only one.
    if (key_ms_.size() >= 2)
        repeat_ms_ = std::max<int64_t>(1, (key_ms_.back() - key_ms_.front()) /
                                              static_cast<int64_t>(key_ms_.size() - 1));
    else if (key_ms_.size() == 1)
        repeat_ms_ = std::max<int64_t>(1, last_ms - key_ms_.front());
}

int64_t KeyFrameIndex::PrerollMs(int64_t ms) const
{
    if (!has_video_ || key_ms_.empty() || ms <= 0)
        return 0;
    auto after = std::upper_bound(key_ms_.begin(), key_ms_.end(), ms);
    if (after == key_ms_.begin())
        return 0; // before the first key frame: the first picture is the first decoded
    const int64_t key = *(after - 1);
    if (after == key_ms_.end() && repeat_ms_ > 0)
        return (ms - key) % repeat_ms_;
    return ms - key;
}

const KeyFrameIndex& KeyFrameIndexes::For(const std::string& path)
{
    auto found = indexes_.find(path);
    if (found == indexes_.end())
        found = indexes_.emplace(path, KeyFrameIndex(path)).first;
    return found->second;
}

} // namespace Crix
