// The decoded source of the FFmpeg importer.
#include "host/services/ffmpeg_av_source.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "host/zentro/host_error.h"
#include "host/zentro/picture_turn.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

constexpr AVRational kMs{1, 1000};
constexpr AVRational k100ns{1, 10000000};
constexpr const char* kWhere = "FFmpegSource";
// Frames that may wait in the queue before decoding ahead stops whatever it waits for (a video
// stream that gives nothing while audio goes on).
constexpr size_t kAheadQueueLimit = 64;
// Video packets set aside while the reader looks for sound, at most.
constexpr size_t kSetAsideLimit = 128;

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
            if (ch < AV_NUM_DATA_POINTERS && frame->extended_data != frame->data)
                frame->data[ch] += static_cast<ptrdiff_t>(skip) * bps;
        }
    }
    else
    {
        frame->data[0] += static_cast<ptrdiff_t>(skip) * bps * channels;
        if (frame->extended_data != frame->data)
            frame->extended_data[0] = frame->data[0];
    }
    frame->nb_samples -= skip;
}

} // namespace

CFFmpegAVSource::CFFmpegAVSource(InputPtr input, const CMovieCatalog& catalog,
                                 const MovieEntry& movie,
                                 const std::vector<Zentro::AVStreamSelection>& selections,
                                 const DecodeOptions& decode)
{
    catalog.Describe(movie, &movie_.info);
    std::map<int32_t, CStreamDecoder*> by_stream;
    std::vector<int32_t> streams;
    double duration_s = 0.0;
    bool duration_from_video = false;
    for (const Zentro::AVStreamSelection& choice : selections)
    {
        Selection s;
        s.choice = choice;
        if (choice.id >= 0)
        {
            auto found = by_stream.find(choice.id);
            if (found == by_stream.end())
            {
                decoders_.push_back(std::make_unique<CStreamDecoder>(input->streams[choice.id],
                                                                     decode.threads, decode.shelf));
                found = by_stream.emplace(choice.id, decoders_.back().get()).first;
                streams.push_back(choice.id);
            }
            s.decoder = found->second;
            if (choice.kind == Zentro::kStreamVideo)
                s.quarter_turns = catalog.QuarterTurns(choice.id);
            // The video stream's length is the source's; audio counts when there is no video.
            const double d = catalog.StreamDurationSeconds(movie, choice.id);
            if (choice.kind == Zentro::kStreamVideo && !duration_from_video)
            {
                duration_s = d;
                duration_from_video = true;
            }
            else if (choice.kind == Zentro::kStreamAudio && !duration_from_video)
            {
                duration_s = std::max(duration_s, d);
            }
        }
        selections_.push_back(s);
    }
    in_flight_.resize(decoders_.size());
    cheap_preroll_ = decode.cheap_preroll;
    duration_ms_ = static_cast<uint32_t>(duration_s * 1000.0);
    reader_ = std::make_unique<CDemuxReader>(std::move(input), streams, movie.origin_us);
    // A subtitle decoder numbers its cues for as long as it lives: it sees only what the reader
    // reaches.
    if (decode.ahead > 0 && !HasKind(Zentro::kStreamSubtitle) &&
        (HasKind(Zentro::kStreamVideo) || HasKind(Zentro::kStreamAudio)))
    {
        ahead_ = static_cast<size_t>(decode.ahead);
        if (HasKind(Zentro::kStreamVideo))
            conversion_ahead_ = decode.conversion;
        worker_ =
            std::make_unique<CBackgroundSteps>([this] { return AheadStep(); }, decode.step_threads);
        worker_->Run();
    }
}

CFFmpegAVSource::~CFFmpegAVSource()
{
    worker_.reset();
}

CFFmpegAVSource::AheadPause::AheadPause(CBackgroundSteps* worker) : worker_(worker)
{
    if (worker_)
        worker_->Pause();
}

CFFmpegAVSource::AheadPause::~AheadPause()
{
    if (worker_)
        worker_->Run();
}

bool CFFmpegAVSource::AheadFull() const
{
    const uint32_t kind =
        HasKind(Zentro::kStreamVideo) ? Zentro::kStreamVideo : Zentro::kStreamAudio;
    const uint64_t held = HeldFrom(kind);
    size_t ready = 0;
    for (const Queued& item : queue_)
    {
        if (item.origin >= held)
            break;
        ready += item.kind == kind;
    }
    return ready >= ahead_ || queue_.size() >= kAheadQueueLimit;
}

bool CFFmpegAVSource::AheadStep()
{
    try
    {
        if (ahead_error_ || AheadFull())
            return false;
        const bool more = Pump(false);
        StartConversions();
        return more;
    }
    catch (...)
    {
        ahead_error_ = std::current_exception();
        return false;
    }
}

void CFFmpegAVSource::StartConversions()
{
    // The pictures next in line: what the reader takes while they are converted. A picture the
    // reader's own pumping brings out it takes at once, so converting it ahead would only make
    // the reader wait.
    if (!conversion_ahead_)
        return;
    size_t started = 0;
    for (Queued& item : queue_)
    {
        if (started == ahead_)
            break;
        if (item.kind != Zentro::kStreamVideo)
            continue;
        item.prepared->Start(item.frame.get());
        ++started;
    }
}

bool CFFmpegAVSource::PumpOrRaise(uint32_t wanted)
{
    if (ahead_error_)
        std::rethrow_exception(std::exchange(ahead_error_, nullptr));
    // Looking for sound, the reader leaves the pictures to be decoded when they are wanted,
    // as often as not by decoding ahead.
    return Pump(wanted != 0 && wanted != Zentro::kStreamVideo);
}

void* CFFmpegAVSource::QueryInterface(const char* name)
{
    if (name && std::strcmp(name, "avsourceextinterface") == 0)
        return static_cast<Zentro::IAVSourceExt*>(this);
    return nullptr;
}

void CFFmpegAVSource::Release()
{
    delete this;
}

bool CFFmpegAVSource::HasKind(uint32_t kind) const
{
    for (const Selection& s : selections_)
        if (s.decoder && s.choice.kind == kind)
            return true;
    return false;
}

void CFFmpegAVSource::GetStreams(uint32_t* has_video, uint32_t* has_audio)
{
    if (has_video)
        *has_video = HasKind(Zentro::kStreamVideo) ? 1 : 0;
    if (has_audio)
        *has_audio = HasKind(Zentro::kStreamAudio) ? 1 : 0;
}

bool CFFmpegAVSource::IsSeekable()
{
    const AheadPause pause(worker_.get());
    return reader_->Seekable();
}

uint32_t CFFmpegAVSource::GetPosition()
{
    if (HasKind(Zentro::kStreamVideo))
        return video_since_seek_ ? static_cast<uint32_t>(std::max(last_video_ms_, 0))
                                 : static_cast<uint32_t>(target_ms_);
    if (audio_since_seek_)
        return static_cast<uint32_t>(std::max<int64_t>(last_audio_100ns_ / 10000, 0));
    return static_cast<uint32_t>(target_ms_);
}

bool CFFmpegAVSource::Seek(uint32_t ms)
{
    return Zentro::HostGuarded(false, kWhere,
                               [&]
                               {
                                   const AheadPause pause(worker_.get());
                                   ahead_error_ = nullptr;
                                   delivery_.Clear();
                                   queue_.clear();
                                   set_aside_.clear();
                                   for (auto& decoder : decoders_)
                                   {
                                       if (decoder->Type() == AVMEDIA_TYPE_AUDIO)
                                           decoder->Renew();
                                       else
                                           decoder->Flush();
                                   }
                                   for (auto& packets : in_flight_)
                                       packets.clear();
                                   std::vector<SeekNeed> needs;
                                   for (Selection& s : selections_)
                                   {
                                       s.before_target = s.decoder != nullptr;
                                       s.last_ms = static_cast<int32_t>(ms);
                                       if (!s.decoder)
                                           continue;
                                       SeekNeed need;
                                       need.stream = s.decoder->Stream()->index;
                                       if (s.choice.kind == Zentro::kStreamVideo)
                                           need.key_frame = true;
                                       else if (s.choice.kind == Zentro::kStreamAudio)
                                           need.lead_ms =
                                               (s.decoder->AudioPrerollSamples() * 1000 +
                                                s.decoder->Context()->sample_rate - 1) /
                                               std::max(s.decoder->Context()->sample_rate, 1);
                                       else
                                           continue; // cues need no preparation
                                       needs.push_back(need);
                                   }
                                   reader_->SeekFor(ms, needs);
                                   target_ms_ = ms;
                                   video_since_seek_ = audio_since_seek_ = false;
                                   end_ = input_done_ = false;
                                   read_error_ = 0;
                                   return true;
                               });
}

bool CFFmpegAVSource::ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t)
{
    return Zentro::HostGuarded(
        false, kWhere,
        [&]
        {
            if (!result)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            const AheadPause pause(worker_.get());
            delivery_.Clear();
            result->frame = nullptr;
            result->kind = 0;
            if (wanted_kind < 0 || wanted_kind > static_cast<int32_t>(Zentro::kStreamSubtitle))
                Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "wanted kind %d is not known",
                                       wanted_kind);
            const uint32_t wanted = static_cast<uint32_t>(wanted_kind);
            if (wanted != 0 && !HasKind(wanted))
                Zentro::RaiseHostError(Zentro::kErrHostNoStream,
                                       "the source has no stream of kind %u", wanted);
            for (;;)
            {
                const uint64_t held = HeldFrom(wanted);
                for (auto it = queue_.begin(); it != queue_.end() && it->origin < held; ++it)
                {
                    if (wanted != 0 && it->kind != wanted)
                        continue;
                    Queued item = std::move(*it);
                    queue_.erase(it);
                    Deliver(item, result);
                    StartConversions();
                    return true;
                }
                if (!PumpOrRaise(wanted))
                    break;
            }
            end_ = true;
            if (read_error_ != 0)
                Zentro::RaiseHostError(Zentro::kErrHostFFmpeg, "reading stopped early: %s",
                                       Zentro::FFErrorText(read_error_).c_str());
            return false;
        });
}

bool CFFmpegAVSource::Pump(bool set_video_aside)
{
    if (!set_video_aside && DecodeSetAside())
        return true;
    if (!input_done_)
    {
        PacketPtr packet = reader_->Next(&read_error_);
        if (packet)
        {
            const uint64_t index = ++packets_read_;
            // Every stream has one decoder.
            size_t d = 0;
            while (d < decoders_.size() && decoders_[d]->Stream()->index != packet->stream_index)
                ++d;
            if (d == decoders_.size())
                return true;
            // (Without setting aside, none waits: they were decoded first.)
            if (!set_video_aside || decoders_[d]->Type() != AVMEDIA_TYPE_VIDEO)
            {
                Decode(d, packet.get(), index);
                return true;
            }
            // A stream's packets are decoded in their order: a full stack makes room by decoding
            // its oldest.
            set_aside_.push_back(SetAside{d, std::move(packet), index});
            if (set_aside_.size() > kSetAsideLimit)
                DecodeSetAside();
            return true;
        }
        input_done_ = true;
    }
    if (DecodeSetAside())
        return true;
    bool any = false;
    for (size_t d = 0; d < decoders_.size(); ++d)
    {
        if (decoders_[d]->Drained())
            continue;
        Decode(d, nullptr, packets_read_);
        in_flight_[d].clear(); // drained: every packet's result is out
        any = true;
    }
    return any;
}

bool CFFmpegAVSource::DecodeSetAside()
{
    if (set_aside_.empty())
        return false;
    SetAside oldest = std::move(set_aside_.front());
    set_aside_.pop_front();
    Decode(oldest.decoder, oldest.packet.get(), oldest.index);
    return true;
}

void CFFmpegAVSource::Decode(size_t d, const AVPacket* packet, uint64_t index)
{
    CStreamDecoder* decoder = decoders_[d].get();
    std::deque<InFlight>& in_flight = in_flight_[d];
    if (packet && decoder->FrameThreaded() && packet->dts != AV_NOPTS_VALUE)
    {
        // Bounded: a decoder that stops giving frames (damaged data) no longer holds others.
        const size_t limit = static_cast<size_t>(decoder->Context()->thread_count) + 16;
        if (in_flight.size() >= limit)
            in_flight.pop_front();
        in_flight.push_back(InFlight{packet->dts, index});
    }
    if (packet && cheap_preroll_ && decoder->Type() == AVMEDIA_TYPE_VIDEO)
        decoder->SkipNonReference(Preroll(decoder, packet));
    std::vector<FramePtr> frames;
    std::vector<SubtitleCueText> cues;
    decoder->Decode(packet, &frames, &cues);
    std::vector<uint64_t> origins;
    for (const FramePtr& frame : frames)
        origins.push_back(decoder->FrameThreaded() ? OriginOf(d, frame.get(), index) : index);
    for (uint32_t i = 0; i < selections_.size(); ++i)
    {
        Selection& s = selections_[i];
        if (s.decoder != decoder)
            continue;
        for (size_t f = 0; f < frames.size(); ++f)
        {
            Queued item;
            item.selection = i;
            item.kind = s.choice.kind;
            // A stream chosen twice hands each selection its own reference.
            item.frame = Zentro::NewAVFrame();
            Zentro::FFCheck(av_frame_ref(item.frame.get(), frames[f].get()), "av_frame_ref");
            const bool keep = s.choice.kind == Zentro::kStreamVideo
                                  ? TimeVideo(s, item.frame.get(), &item)
                                  : TimeAudio(s, item.frame.get(), &item);
            item.origin = origins[f];
            if (!keep)
                continue;
            if (s.quarter_turns != 0)
                item.frame = Zentro::TurnPicture(item.frame.get(), s.quarter_turns);
            if (conversion_ahead_ && item.kind == Zentro::kStreamVideo)
                item.prepared = conversion_ahead_->Prepare();
            Enqueue(std::move(item));
        }
        for (SubtitleCueText& cue : cues)
        {
            Queued item;
            item.selection = i;
            item.kind = Zentro::kStreamSubtitle;
            item.origin = index;
            if (TimeCue(s, cue, &item))
                Enqueue(std::move(item));
        }
    }
}

bool CFFmpegAVSource::Preroll(const CStreamDecoder* decoder, const AVPacket* packet) const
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
        if (!s.before_target)
            return false;
        chosen = true;
    }
    return chosen && reader_->TicksToMs(decoder->Stream(), packet->pts) < target_ms_;
}

uint64_t CFFmpegAVSource::OriginOf(size_t d, const AVFrame* frame, uint64_t decoding)
{
    // A frame-threaded decoder stamps each frame with the decoding time of the packet that
    // brought it out; results come out in packet order, so the packets before it are done.
    std::deque<InFlight>& in_flight = in_flight_[d];
    if (frame->pkt_dts == AV_NOPTS_VALUE)
        return decoding; // drained from the decoder's own delay
    for (size_t i = 0; i < in_flight.size(); ++i)
    {
        if (in_flight[i].dts != frame->pkt_dts)
            continue;
        const uint64_t index = in_flight[i].index;
        in_flight.erase(in_flight.begin(), in_flight.begin() + static_cast<ptrdiff_t>(i) + 1);
        return index;
    }
    return decoding;
}

uint64_t CFFmpegAVSource::HeldFrom(uint32_t kind) const
{
    uint64_t held = UINT64_MAX;
    for (size_t d = 0; d < decoders_.size(); ++d)
        if (!in_flight_[d].empty() && (kind == 0 || StreamKind(decoders_[d]->Stream()) == kind))
            held = std::min(held, in_flight_[d].front().index);
    if (!set_aside_.empty() && (kind == 0 || kind == Zentro::kStreamVideo))
        held = std::min(held, set_aside_.front().index);
    return held;
}

void CFFmpegAVSource::Enqueue(Queued item)
{
    auto at = queue_.end();
    while (at != queue_.begin() && std::prev(at)->origin > item.origin)
        --at;
    queue_.insert(at, std::move(item));
}

bool CFFmpegAVSource::TimeVideo(Selection& s, AVFrame* frame, Queued* out)
{
    const AVStream* st = s.decoder->Stream();
    int64_t ticks = frame->best_effort_timestamp;
    if (ticks == AV_NOPTS_VALUE)
        ticks = frame->pts;
    const int64_t ms = ticks != AV_NOPTS_VALUE ? reader_->TicksToMs(st, ticks) : s.last_ms;
    if (s.before_target && ms < target_ms_)
        return false;
    s.before_target = false;
    int64_t duration =
        frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, st->time_base, kMs) : 0;
    if (duration <= 0)
    {
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        duration = rate.num > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    }
    out->time_ms = static_cast<int32_t>(ms);
    out->duration_ms = static_cast<uint32_t>(duration);
    return true;
}

bool CFFmpegAVSource::TimeAudio(Selection& s, AVFrame* frame, Queued* out)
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
    int64_t start = ticks != AV_NOPTS_VALUE
                        ? av_rescale_q(ticks - reader_->OriginTicks(st), st->time_base, sample_tb)
                        : av_rescale_q(s.last_ms, kMs, sample_tb);
    if (s.before_target)
    {
        // The sample at the target is the first one whose time is >= target.
        const int64_t target = (target_ms_ * rate + 999) / 1000;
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
    out->duration_ms = static_cast<uint32_t>(static_cast<int64_t>(frame->nb_samples) * 1000 / rate);
    return true;
}

bool CFFmpegAVSource::TimeCue(Selection& s, SubtitleCueText& cue, Queued* out)
{
    const AVStream* st = s.decoder->Stream();
    const int64_t base = cue.pts != AV_NOPTS_VALUE ? reader_->TicksToMs(st, cue.pts) : s.last_ms;
    const int64_t start = base + cue.start_ms;
    if (s.before_target && start + cue.duration_ms <= target_ms_)
        return false;
    s.before_target = false;
    out->time_ms = static_cast<int32_t>(start);
    out->duration_ms = static_cast<uint32_t>(std::max<int64_t>(cue.duration_ms, 0));
    out->cue = std::make_unique<CSubtitleFrame>(std::move(cue.text), out->time_ms, out->duration_ms,
                                                st->index);
    return true;
}

void CFFmpegAVSource::Deliver(Queued& item, Zentro::AVReadResult* result)
{
    Selection& s = selections_[item.selection];
    s.last_ms = item.time_ms;
    result->stream_index = item.selection;
    result->data_flag = 0;
    result->kind = item.kind;
    if (item.kind == Zentro::kStreamVideo)
    {
        result->frame = delivery_.Video(std::move(item.frame), item.time_ms, item.duration_ms,
                                        std::move(item.prepared));
        last_video_ms_ = item.time_ms;
        video_since_seek_ = true;
    }
    else if (item.kind == Zentro::kStreamAudio)
    {
        result->frame = delivery_.Audio(std::move(item.frame), item.time_100ns);
        last_audio_100ns_ = item.time_100ns;
        audio_since_seek_ = true;
    }
    else
    {
        result->frame = delivery_.Cue(std::move(item.cue));
    }
    result->start_marks =
        (video_since_seek_ ? 0u : 0xFFFFu) | (audio_since_seek_ ? 0u : 0xFFFF0000u);
}

uint32_t CFFmpegAVSource::GetSelectedStreamId(uint32_t value, int32_t* out)
{
    if (value >= selections_.size() || selections_[value].choice.id < 0)
        return 0;
    if (out)
        *out = selections_[value].choice.id;
    return 1;
}

bool CFFmpegAVSource::GetSelectionKind(uint32_t value, int32_t* out)
{
    if (value >= selections_.size() || !out)
        return false;
    *out = static_cast<int32_t>(selections_[value].choice.kind);
    return true;
}

bool CFFmpegAVSource::GetSelectionPosition(uint32_t value, int32_t* out)
{
    if (value >= selections_.size() || !out)
        return false;
    *out = selections_[value].last_ms;
    return true;
}

uint32_t CFFmpegAVSource::GetSelectionCount(uint32_t, int32_t* out)
{
    const uint32_t count = static_cast<uint32_t>(selections_.size());
    if (out)
        *out = static_cast<int32_t>(count);
    return count;
}

} // namespace HostServices
