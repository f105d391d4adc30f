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

int64_t PacketTicks(const AVPacket* packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

} // namespace

CDemuxReader::CDemuxReader(InputPtr input, const std::vector<int32_t>& streams, int64_t origin_us)
    : input_(std::move(input)), origin_us_(origin_us)
{
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        input_->streams[i]->discard = AVDISCARD_ALL;
    for (int32_t index : streams)
        input_->streams[index]->discard = AVDISCARD_DEFAULT;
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
    return ReadFromContainer(error);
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
            if (ret != AVERROR_EOF)
                *error = ret;
            return nullptr;
        }
        if (input_->streams[packet->stream_index]->discard == AVDISCARD_ALL)
        {
            av_packet_unref(packet.get());
            continue;
        }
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
    if (av_seek_frame(input_.get(), primary, ts, AVSEEK_FLAG_BACKWARD) >= 0)
        return;
    if (av_seek_frame(input_.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return;
    Zentro::RaiseHostError(Zentro::kErrHostFFmpeg, "%s: the container can not be positioned",
                           input_->url ? input_->url : "source");
}

bool CDemuxReader::Prime(int64_t target_ms, const std::vector<SeekNeed>& needs)
{
    std::vector<bool> seen(needs.size(), false);
    size_t unseen = needs.size();
    for (int count = 0; unseen > 0 && count < kPrimePacketLimit; ++count)
    {
        int error = 0;
        // Straight from the container: the packets kept so far wait in pending_ and must not
        // come round again, or the same packet would be examined until the limit.
        PacketPtr packet = ReadFromContainer(&error);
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
        eof_ = false;
        if (SeekToMs(ms, primary) && Prime(target_ms, needs))
            return;
    }
    pending_.clear();
    eof_ = false;
    SeekToStart(primary);
    // From the start everything that exists is reached; only the leading packets that cannot
    // be decoded are dropped.
    Prime(INT64_MAX / 2, needs);
}

} // namespace HostServices
