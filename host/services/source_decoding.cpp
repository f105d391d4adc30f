// Reading and decoding a decoded source's packets into frames timed for its reader.
#include "host/services/source_decoding.h"

#include <algorithm>
#include <map>
#include <utility>

#include "host/zentro/host_error.h"
#include "host/zentro/picture_turn.h"

namespace HostServices
{
namespace
{

constexpr AVRational kMs{1, 1000};
constexpr AVRational k100ns{1, 10000000};

// Moves the start of decoded audio `skip` samples on, without copying: the frame's buffers stay
// referenced, only its data pointers and count change.
void DropLeadingSamples(AVFrame* frame, int skip)
{
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const int bps = av_get_bytes_per_sample(format);
    const int channels = frame->ch_layout.nb_channels;
    if (av_sample_fmt_is_planar(format))
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            frame->extended_data[ch] += static_cast<ptrdiff_t>(skip) * bps;
            // extended_data holds one pointer per channel and data repeats the first of them. Both
            // are moved when they are separate arrays; when they are the same array a second step
            // would skip twice.
            if (ch < AV_NUM_DATA_POINTERS && frame->extended_data != frame->data)
                frame->data[ch] += static_cast<ptrdiff_t>(skip) * bps;
        }
    }
    else
    {
        // Interleaved channels share one plane, so the step covers all of them: 100 samples of
        // 16-bit stereo are 100 * 2 * 2 = 400 bytes.
        frame->data[0] += static_cast<ptrdiff_t>(skip) * bps * channels;
        if (frame->extended_data != frame->data)
            frame->extended_data[0] = frame->data[0];
    }
    frame->nb_samples -= skip;
}

} // namespace

CSourceDecoding::CSourceDecoding(InputPtr input, const CMovieCatalog& catalog, int64_t origin_us,
                                 const std::vector<Zentro::AVStreamSelection>& selections,
                                 const DecodeOptions& decode)
    : cheap_preroll_(decode.cheap_preroll)
{
    // Selections naming the same stream share one decoder, so its packets are decoded once and
    // Decode hands the frames to each selection.
    std::map<int32_t, CStreamDecoder*> by_stream;
    std::vector<int32_t> streams;
    std::vector<uint32_t> kinds;
    for (const Zentro::AVStreamSelection& choice : selections)
    {
        Selection s;
        s.choice = choice;
        // A selection with a negative id gets no decoder but keeps its place, so that selection
        // numbers still match the caller's.
        if (choice.id >= 0)
        {
            auto found = by_stream.find(choice.id);
            if (found == by_stream.end())
            {
                decoders_.push_back(std::make_unique<CStreamDecoder>(input->streams[choice.id],
                                                                     decode.threads, decode.shelf));
                found = by_stream.emplace(choice.id, decoders_.back().get()).first;
                streams.push_back(choice.id);
                kinds.push_back(StreamKind(input->streams[choice.id]));
            }
            s.decoder = found->second;
            if (choice.kind == Zentro::kStreamVideo)
                s.quarter_turns = catalog.QuarterTurns(choice.id);
        }
        selections_.push_back(s);
    }
    // kinds runs parallel to decoders_, so order_ is addressed with the same decoder index.
    order_ = CFrameOrder(std::move(kinds));
    // Must come last: input is moved away here, after the decoders were made from its streams.
    reader_ = std::make_unique<CDemuxReader>(std::move(input), streams, origin_us);
}

CSourceDecoding::~CSourceDecoding()
{
    // Prepared pictures must not outlive the conversion that made them, nor the decoders the
    // container whose streams they decode.
    order_.Clear();
    set_aside_.Clear();
    conversion_.reset();
    decoders_.clear();
    reader_.reset();
}

void CSourceDecoding::ConvertAhead(std::shared_ptr<Zentro::CConversionAhead> conversion)
{
    conversion_ = std::move(conversion);
}

bool CSourceDecoding::HasKind(uint32_t kind) const
{
    for (const Selection& s : selections_)
        if (s.decoder && s.choice.kind == kind)
            return true;
    return false;
}

// selection counts in the order given to the constructor, switched-off ones included, and must be
// below their number.
const Zentro::AVStreamSelection& CSourceDecoding::Choice(uint32_t selection) const
{
    return selections_[selection].choice;
}

void CSourceDecoding::Delivered(uint32_t selection, int32_t time_ms)
{
    // Used as the time of a later frame that carries no timestamp.
    selections_[selection].last_ms = time_ms;
}

void CSourceDecoding::Seek(uint32_t target_ms)
{
    order_.Clear();
    set_aside_.Clear();
    for (auto& decoder : decoders_)
    {
        if (decoder->Type() == AVMEDIA_TYPE_AUDIO)
            decoder->Renew();
        else
            decoder->Flush();
    }
    std::vector<SeekNeed> needs;
    for (Selection& s : selections_)
    {
        // Until a selection's first frame at the target passes, the Time methods drop what lies
        // before it. last_ms starts at the target, for frames without a timestamp.
        s.before_target = s.decoder != nullptr;
        s.last_ms = static_cast<int32_t>(target_ms);
        if (!s.decoder)
            continue;
        SeekNeed need;
        need.stream = s.decoder->Stream()->index;
        if (s.choice.kind == Zentro::kStreamVideo)
            need.key_frame = true;
        else if (s.choice.kind == Zentro::kStreamAudio)
            need.lead_ms =
                (s.decoder->AudioPrerollSamples() * 1000 + s.decoder->Context()->sample_rate - 1) /
                std::max(s.decoder->Context()->sample_rate, 1);
        else
            continue; // cues need no preparation
        needs.push_back(need);
    }
    reader_->SeekFor(target_ms, needs);
    target_ms_ = target_ms;
    // Lets Pump read again after an earlier end of input.
    input_done_ = false;
    read_error_ = 0;
}

// Does one step: decodes a packet set aside, reads one packet, or, after the input's end, drains
// the decoders. True means progress, not that a frame is ready, so callers go on until TakeReady
// succeeds or this returns false.
bool CSourceDecoding::Pump(bool set_video_aside)
{
    if (!set_video_aside && DecodeSetAside())
        return true;
    if (!input_done_)
    {
        PacketPtr packet = reader_->Next(&read_error_);
        if (packet)
        {
            // Seek does not reset the count, so an index is not used twice.
            const uint64_t index = ++packets_read_;
            // Every stream has one decoder.
            size_t d = 0;
            while (d < decoders_.size() && decoders_[d]->Stream()->index != packet->stream_index)
                ++d;
            // A packet of an unselected stream is dropped but still counts as progress.
            if (d == decoders_.size())
                return true;
            // (Without setting aside, none waits: they were decoded first.)
            if (!set_video_aside || decoders_[d]->Type() != AVMEDIA_TYPE_VIDEO)
            {
                Decode(d, packet.get(), index);
                return true;
            }
            set_aside_.Add(d, std::move(packet), index);
            // The oldest makes room, not the packet just read, which keeps decoding order: with
            // 128 waiting, the next is added and the first of the 129 is decoded.
            if (set_aside_.OverLimit())
                DecodeSetAside();
            return true;
        }
        input_done_ = true;
    }
    // These must be decoded before the null packet below, after which a decoder takes no further
    // packets until it is reset.
    if (DecodeSetAside())
        return true;
    bool any = false;
    for (size_t d = 0; d < decoders_.size(); ++d)
    {
        // Once every decoder is drained, any stays false and the caller learns that nothing more
        // will come.
        if (decoders_[d]->Drained())
            continue;
        Decode(d, nullptr, packets_read_);
        order_.Drained(d);
        any = true;
    }
    return any;
}

bool CSourceDecoding::TakeReady(uint32_t wanted, QueuedFrame* out)
{
    return order_.Take(wanted, HeldFrom(wanted), out);
}

size_t CSourceDecoding::Ready(uint32_t kind) const
{
    return order_.Ready(kind, HeldFrom(kind));
}

void CSourceDecoding::StartConversions(size_t count)
{
    if (conversion_)
        order_.StartConversions(count);
}

// The reading index from which frames of this kind must wait, because an earlier one may still
// come. Packets set aside hold back video and kind 0: held from 40 with packet 25 set aside gives
// 25. Other kinds pass them by, so sound is not delayed.
uint64_t CSourceDecoding::HeldFrom(uint32_t kind) const
{
    const uint64_t held = order_.HeldFrom(kind);
    if (kind == 0 || kind == Zentro::kStreamVideo)
        return std::min(held, set_aside_.OldestIndex());
    return held;
}

bool CSourceDecoding::DecodeSetAside()
{
    CSetAsidePackets::Packet oldest;
    if (!set_aside_.TakeOldest(&oldest))
        return false;
    // The index from reading time goes along, not the current count, so that pictures keep their
    // place although sound read later was decoded first.
    Decode(oldest.decoder, oldest.packet.get(), oldest.index);
    return true;
}

void CSourceDecoding::Decode(size_t d, const AVPacket* packet, uint64_t index)
{
    CStreamDecoder* decoder = decoders_[d].get();
    // A frame-threaded decoder gives out pictures of earlier packets, so the dts and index are
    // noted before decoding for OriginOf to match them. Other decoders' frames simply take the
    // current index.
    if (packet && decoder->FrameThreaded() && packet->dts != AV_NOPTS_VALUE)
        order_.Sent(d, packet->dts, index,
                    static_cast<size_t>(decoder->Context()->thread_count) + 16);
    // Decided anew for each video packet with skipping enabled, before it is sent, so that
    // skipping ends with the first packet that Preroll no longer accepts.
    if (packet && cheap_preroll_ && decoder->Type() == AVMEDIA_TYPE_VIDEO)
        decoder->SkipNonReference(Preroll(decoder, packet));
    std::vector<FramePtr> frames;
    std::vector<SubtitleCueText> cues;
    decoder->Decode(packet, &frames, &cues);
    std::vector<uint64_t> origins;
    for (const FramePtr& frame : frames)
        origins.push_back(decoder->FrameThreaded() ? order_.OriginOf(d, frame.get(), index)
                                                   : index);
    for (uint32_t i = 0; i < selections_.size(); ++i)
    {
        Selection& s = selections_[i];
        if (s.decoder != decoder)
            continue;
        for (size_t f = 0; f < frames.size(); ++f)
        {
            QueuedFrame item;
            item.selection = i;
            item.kind = s.choice.kind;
            // A stream chosen twice hands each selection its own reference.
            item.frame = Zentro::NewAVFrame();
            // The samples are shared but the AVFrame is not, so dropping leading samples for one
            // selection leaves the other's pointers and count alone.
            Zentro::FFCheck(av_frame_ref(item.frame.get(), frames[f].get()), "av_frame_ref");
            const bool keep = s.choice.kind == Zentro::kStreamVideo
                                  ? TimeVideo(s, item.frame.get(), &item)
                                  : TimeAudio(s, item.frame.get(), &item);
            item.origin = origins[f];
            if (!keep)
                continue;
            // Comes after timing, so that dropped pictures are not turned.
            if (s.quarter_turns != 0)
                item.frame = Zentro::TurnPicture(item.frame.get(), s.quarter_turns);
            if (conversion_ && item.kind == Zentro::kStreamVideo)
                item.prepared = conversion_->Prepare();
            order_.Enqueue(std::move(item));
        }
        for (SubtitleCueText& cue : cues)
        {
            QueuedFrame item;
            item.selection = i;
            item.kind = Zentro::kStreamSubtitle;
            item.origin = index;
            if (TimeCue(s, cue, &item))
                order_.Enqueue(std::move(item));
        }
    }
}

bool CSourceDecoding::Preroll(const CStreamDecoder* decoder, const AVPacket* packet) const
{
    // A picture's time is its packet's; what lies before the target is dropped when it comes
    // out, so a picture there that nothing references need not be decoded.
    if (packet->pts == AV_NOPTS_VALUE)
        return false;
    bool chosen = false;
    for (const Selection& s : selections_)
    {
        if (s.decoder != decoder)
            continue;
        // The decoder is shared, so one selection already past the target needs its pictures in
        // full.
        if (!s.before_target)
            return false;
        chosen = true;
    }
    return chosen && reader_->TicksToMs(decoder->Stream(), packet->pts) < target_ms_;
}

bool CSourceDecoding::TimeVideo(Selection& s, AVFrame* frame, QueuedFrame* out)
{
    const AVStream* st = s.decoder->Stream();
    int64_t ticks = frame->best_effort_timestamp;
    if (ticks == AV_NOPTS_VALUE)
        ticks = frame->pts;
    // Without any timestamp the picture takes the last delivered time, or the seek target when
    // nothing was delivered since.
    const int64_t ms = ticks != AV_NOPTS_VALUE ? reader_->TicksToMs(st, ticks) : s.last_ms;
    // Judged by its start alone: for target 1000 a picture at 980 is dropped even if it lasts 40
    // ms.
    if (s.before_target && ms < target_ms_)
        return false;
    s.before_target = false;
    int64_t duration =
        frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, st->time_base, kMs) : 0;
    if (duration <= 0)
    {
        // The average rate is preferred: 30000/1001 gives 33 ms. With neither rate known, 40 ms is
        // used.
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        duration = rate.num > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    }
    out->time_ms = static_cast<int32_t>(ms);
    out->duration_ms = static_cast<uint32_t>(duration);
    return true;
}

bool CSourceDecoding::TimeAudio(Selection& s, AVFrame* frame, QueuedFrame* out)
{
    const AVStream* st = s.decoder->Stream();
    const int rate =
        frame->sample_rate > 0 ? frame->sample_rate : s.decoder->Context()->sample_rate;
    if (rate <= 0 || frame->nb_samples <= 0)
        return false;
    const AVRational sample_tb{1, rate};
    int64_t ticks = frame->best_effort_timestamp;
    if (ticks == AV_NOPTS_VALUE)
        ticks = frame->pts;
    // Counted in samples rather than ms, so that the cut at the target falls on an exact sample.
    int64_t start = ticks != AV_NOPTS_VALUE
                        ? av_rescale_q(ticks - reader_->OriginTicks(st), st->time_base, sample_tb)
                        : av_rescale_q(s.last_ms, kMs, sample_tb);
    if (s.before_target)
    {
        // The sample at the target is the first one whose time is >= target.
        const int64_t target = (target_ms_ * rate + 999) / 1000;
        // At 44100 Hz a target of 10 ms is sample 441. A frame ending there or earlier is dropped
        // whole; one of 1024 samples starting at 0 loses 441 and keeps 583.
        if (start + frame->nb_samples <= target)
            return false;
        if (start < target)
        {
            DropLeadingSamples(frame, static_cast<int>(target - start));
            start = target;
        }
        s.before_target = false;
    }
    out->time_100ns = av_rescale_q(start, sample_tb, k100ns);
    out->time_ms = static_cast<int32_t>(out->time_100ns / 10000);
    // Uses the count left after the cut: 583 samples at 44100 Hz give 13 ms.
    out->duration_ms = static_cast<uint32_t>(static_cast<int64_t>(frame->nb_samples) * 1000 / rate);
    return true;
}

bool CSourceDecoding::TimeCue(Selection& s, SubtitleCueText& cue, QueuedFrame* out)
{
    const AVStream* st = s.decoder->Stream();
    const int64_t base = cue.pts != AV_NOPTS_VALUE ? reader_->TicksToMs(st, cue.pts) : s.last_ms;
    const int64_t start = base + cue.start_ms;
    // A cue is judged by its end, as it may still show at the target: for target 1000, one from
    // 900 is kept when it lasts 300 ms and dropped when it lasts 100.
    if (s.before_target && start + cue.duration_ms <= target_ms_)
        return false;
    s.before_target = false;
    out->time_ms = static_cast<int32_t>(start);
    out->duration_ms = static_cast<uint32_t>(std::max<int64_t>(cue.duration_ms, 0));
    // Built from the times just stored in out, so those must be set first.
    out->cue = std::make_unique<CSubtitleFrame>(std::move(cue.text), out->time_ms, out->duration_ms,
                                                st->index);
    return true;
}

} // namespace HostServices
