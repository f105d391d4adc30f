// Reading and positioning the container of a decoded source.
#include "host/services/demux_reader.h"

#include <algorithm>

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

constexpr AVRational kMs{1, 1000};
// Further and further back: a long GOP or a sparse index can put the key frame far away.
constexpr int64_t kSeekMarginsMs[] = {0, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000};
// A positioning attempt that reads this many packets without meeting its needs gives up.
constexpr int kPrimePacketLimit = 200000;
// How far before the first timestamp the start is looked for.
constexpr int64_t kStartLeadMs = 10000;
// The head of the container (what comes before the first key frame of its video) is kept up to
// this many packets; a longer one is not given back after a seek to the start.
constexpr size_t kHeadPacketLimit = 64;

int64_t PacketTicks(const AVPacket* packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

PacketPtr RefPacket(const AVPacket* packet)
{
    PacketPtr copy = NewPacket();
    Zentro::FFCheck(av_packet_ref(copy.get(), packet), "av_packet_ref");
    return copy;
}

} // namespace

CDemuxReader::CDemuxReader(InputPtr input, const std::vector<int32_t>& streams, int64_t origin_us)
    : input_(std::move(input)), origin_us_(origin_us)
{
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        input_->streams[i]->discard = AVDISCARD_ALL;
    for (int32_t index : streams)
    {
        input_->streams[index]->discard = AVDISCARD_DEFAULT;
        const AVStream* st = input_->streams[index];
        if (head_stream_ < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            head_stream_ = index;
    }
    // Without pictures a container's cue points are its sound's: a seek to the start loses
    // nothing.
    head_state_ = head_stream_ >= 0 ? HeadState::kCollecting : HeadState::kUnusable;
}

bool CDemuxReader::Seekable() const
{
    return input_->pb && (input_->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

int64_t CDemuxReader::OriginTicks(const AVStream* stream) const
{
    return av_rescale_q(origin_us_, AV_TIME_BASE_Q, stream->time_base);
}

int64_t CDemuxReader::TicksToMs(const AVStream* stream, int64_t ticks) const
{
    return av_rescale_q_rnd(ticks - OriginTicks(stream), stream->time_base, kMs,
                            static_cast<AVRounding>(AV_ROUND_DOWN));
}

PacketPtr CDemuxReader::Next(int* error)
{
    *error = 0;
    if (!pending_.empty())
    {
        PacketPtr packet = std::move(pending_.front());
        pending_.pop_front();
        return packet;
    }
    return ReadOnward(error);
}

PacketPtr CDemuxReader::ReadOnward(int* error)
{
    *error = 0;
    if (!replay_.empty())
    {
        PacketPtr packet = std::move(replay_.front());
        replay_.pop_front();
        return packet;
    }
    return ReadFromContainer(error);
}

void CDemuxReader::KeepHead(const AVPacket* packet)
{
    if (head_state_ != HeadState::kCollecting)
        return;
    // Packets are told apart by their stream and times when the container gives them again.
    if (head_.size() >= kHeadPacketLimit ||
        (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE))
    {
        head_state_ = HeadState::kUnusable;
        head_.clear();
        return;
    }
    head_.push_back(RefPacket(packet));
    if (packet->stream_index == head_stream_ && (packet->flags & AV_PKT_FLAG_KEY))
        head_state_ = HeadState::kComplete;
}

bool CDemuxReader::IsReplayed(const AVPacket* packet) const
{
    for (const PacketPtr& head : replayed_)
        if (head->stream_index == packet->stream_index && head->pts == packet->pts &&
            head->dts == packet->dts)
            return true;
    return false;
}

void CDemuxReader::CompleteHead()
{
    // Read on from the start until the head is known; what is read waits in pending_.
    while (head_state_ == HeadState::kCollecting)
    {
        int error = 0;
        PacketPtr packet = ReadFromContainer(&error);
        if (!packet)
        {
            head_state_ = HeadState::kComplete;
            break;
        }
        pending_.push_back(std::move(packet));
    }
}

void CDemuxReader::ForgetReplay()
{
    replay_.clear();
    replayed_.clear();
}

PacketPtr CDemuxReader::ReadFromContainer(int* error)
{
    *error = 0;
    if (eof_)
        return nullptr;
    PacketPtr packet = NewPacket();
    for (;;)
    {
        const int ret = av_read_frame(input_.get(), packet.get());
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret < 0)
        {
            eof_ = true;
            if (head_state_ == HeadState::kCollecting)
                head_state_ = HeadState::kComplete;
            if (ret != AVERROR_EOF)
                *error = ret;
            return nullptr;
        }
        fresh_ = false;
        if (input_->streams[packet->stream_index]->discard == AVDISCARD_ALL ||
            (!replayed_.empty() && IsReplayed(packet.get())))
        {
            av_packet_unref(packet.get());
            continue;
        }
        KeepHead(packet.get());
        return packet;
    }
}

bool CDemuxReader::SeekToMs(int64_t ms, int32_t primary)
{
    const AVStream* st = primary >= 0 ? input_->streams[primary] : nullptr;
    const int64_t ts =
        st ? OriginTicks(st) + av_rescale_q(ms, kMs, st->time_base) : origin_us_ + ms * 1000;
    return av_seek_frame(input_.get(), primary, ts, AVSEEK_FLAG_BACKWARD) >= 0;
}

void CDemuxReader::SeekToStart(int32_t primary)
{
    const AVStream* st = primary >= 0 ? input_->streams[primary] : nullptr;
    int64_t ts = st ? OriginTicks(st) : origin_us_;
    if (st && st->start_time != AV_NOPTS_VALUE)
        ts = std::min(ts, st->start_time);
    // Well before the first timestamp: an index of decoding times (MPEG-TS indexes the packets
    // it met by their decoding times) puts the first presentation time after the first key
    // frame, whose decoding time is earlier with B-frames.
    const int64_t lead = st ? av_rescale_q(kStartLeadMs, kMs, st->time_base) : kStartLeadMs * 1000;
    if (av_seek_frame(input_.get(), primary, ts - lead, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(input_.get(), primary, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(input_.get(), -1, 0, AVSEEK_FLAG_BYTE) < 0)
        Zentro::RaiseHostError(Zentro::kErrHostFFmpeg, "%s: the container can not be positioned",
                               input_->url ? input_->url : "source");
    // The container gives back what lies from its first cue point on; what a straight read
    // begins with comes first, and the container's own copies of it are dropped.
    if (head_state_ != HeadState::kComplete)
        return;
    for (const PacketPtr& packet : head_)
    {
        replay_.push_back(RefPacket(packet.get()));
        replayed_.push_back(RefPacket(packet.get()));
    }
}

bool CDemuxReader::Prime(int64_t target_ms, const std::vector<SeekNeed>& needs)
{
    std::vector<bool> seen(needs.size(), false);
    size_t unseen = needs.size();
    for (int count = 0; unseen > 0 && count < kPrimePacketLimit; ++count)
    {
        int error = 0;
        // Past pending_: the packets kept so far wait there and must not come round again, or
        // the same packet would be examined until the limit.
        PacketPtr packet = ReadOnward(&error);
        if (!packet)
        {
            // Audio that ends before the target needs nothing; a video stream must have
            // shown its key frame.
            for (size_t i = 0; i < needs.size(); ++i)
                if (!seen[i] && needs[i].key_frame)
                    return false;
            return true;
        }
        ++packets_examined_;
        const AVStream* st = input_->streams[packet->stream_index];
        bool keep = true;
        for (size_t i = 0; i < needs.size(); ++i)
        {
            if (needs[i].stream != packet->stream_index || seen[i])
                continue;
            if (needs[i].key_frame && !(packet->flags & AV_PKT_FLAG_KEY))
            {
                keep = false; // nothing decodes before the key frame
                continue;
            }
            const int64_t ticks = PacketTicks(packet.get());
            if (ticks != AV_NOPTS_VALUE && TicksToMs(st, ticks) > target_ms - needs[i].lead_ms)
            {
                pending_.clear();
                return false;
            }
            seen[i] = true;
            --unseen;
        }
        if (keep)
            pending_.push_back(std::move(packet));
    }
    return unseen == 0;
}

void CDemuxReader::SeekFor(int64_t target_ms, const std::vector<SeekNeed>& needs)
{
    // Nothing was read yet and the needs reach back to the start: the container stands where a
    // straight read begins. A seek to the start could only lose what lies there (Matroska drops
    // the packets before its first cue point, such as a sound that starts before the first
    // picture).
    int64_t reach = 0;
    for (const SeekNeed& need : needs)
        reach = std::max(reach, need.lead_ms);
    if (fresh_ && target_ms - reach <= 0)
        return;
    CompleteHead();
    int32_t primary = -1;
    for (const SeekNeed& need : needs)
        if (primary < 0 || need.key_frame)
        {
            primary = need.stream;
            if (need.key_frame)
                break;
        }
    for (int64_t margin : kSeekMarginsMs)
    {
        const int64_t ms = target_ms - margin;
        if (ms <= 0)
            break;
        pending_.clear();
        ForgetReplay();
        eof_ = false;
        if (SeekToMs(ms, primary) && Prime(target_ms, needs))
            return;
    }
    pending_.clear();
    ForgetReplay();
    eof_ = false;
    SeekToStart(primary);
    // From the start everything that exists is reached; only the leading packets that cannot
    // be decoded are dropped.
    Prime(INT64_MAX / 2, needs);
}

} // namespace HostServices
