// Decoding of one stream.
#include "host/services/stream_decoder.h"

#include <algorithm>

#include "host/zentro/host_error.h"
#include "host/zentro/picture_buffers.h"
#include "host/zentro/picture_limits.h"
#include "host/zentro/usable_cores.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace HostServices
{
namespace
{

// Turns the packets of one stream into frames or text cues through libavcodec. The constructor
// takes a waiting video decoder from the shelf or has Open configure a new one, and the destructor
// hands an open video decoder back. Decode sends a packet, collects the frames that are ready and
// times them with TimestampGuess; subtitle packets go to DecodeSubtitle instead. A null packet
// drains the decoder, after which audio and video packets are ignored until Flush or Renew clears
// drained_.
void LogDropped(const AVStream* stream, int error)
{
    if (Zentro::IKeltoLogger* logger = GetKeltoLogger())
    {
        const std::string message = "stream " + std::to_string(stream->index) +
                                    ": packet dropped: " + Zentro::FFErrorText(error);
        logger->Log(2, "CliprowHost:decoder", message.c_str(), 0, 0);
    }
}

} // namespace

int DecodeThreadCount(int wanted)
{
    if (wanted == 0)
    {
        // With 16 usable cores this gives 4, with 2 it gives 2.
        return std::clamp(Zentro::UsableCores(), 1, kMaxAutoDecodeThreads);
    }
    return wanted < 0 ? 1 : std::min(wanted, kMaxDecodeThreads);
}

CStreamDecoder::CStreamDecoder(AVStream* stream, int threads, std::shared_ptr<CDecoderShelf> shelf)
    : stream_(stream), threads_(threads)
{
    if (shelf && Type() == AVMEDIA_TYPE_VIDEO)
    {
        shelf_ = std::move(shelf);
        // The key is built from the resolved thread count, not the wish: with four or more usable
        // cores, wishes of 0 and 4 both count as 4.
        shelf_key_ = CDecoderShelf::KeyOf(stream, DecodeThreadCount(threads));
        context_ = shelf_->Take(shelf_key_);
        if (context_)
            return;
    }
    Open();
}

CStreamDecoder::~CStreamDecoder()
{
    // shelf_ is set for video alone, so other decoders close here. The open test matters after
    // Renew: if Open raised there, context_ may hold a context that was configured but never
    // opened, which must not reach the next source.
    if (shelf_ && context_ && avcodec_is_open(context_.get()))
        shelf_->Put(std::move(shelf_key_), std::move(context_));
}

void CStreamDecoder::Open()
{
    AVStream* stream = stream_;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        Zentro::RaiseHostError(Zentro::kErrHostDecoder, "no decoder for stream %d (codec %s)",
                               stream->index, avcodec_get_name(stream->codecpar->codec_id));
    // On Renew this frees the previous decoder. A codec that is not found raises before this point
    // and leaves the old context in place.
    context_.reset(avcodec_alloc_context3(codec));
    if (!context_)
        Zentro::RaiseHostError(Zentro::kErrNoMemory, "No enough memory");
    Zentro::FFCheck(avcodec_parameters_to_context(context_.get(), stream->codecpar),
                    "avcodec_parameters_to_context");
    // The stream parameters copied above do not include the time base, so the decoder has to be
    // told the unit of the packets' timestamps.
    context_->pkt_timebase = stream->time_base;
    if (Type() == AVMEDIA_TYPE_VIDEO)
    {
        // Pictures come from pools every decoder shares, which outlive it (picture_buffers.h).
        context_->get_buffer2 = Zentro::PooledDecoderBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
        // Frame threads call it themselves instead of waiting for the user's thread to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        context_->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    }
    Zentro::LimitDecoderPictures(context_.get());
    const int count = DecodeThreadCount(threads_);
    // Both kinds are offered where the codec has both, and libavcodec settles on one when it
    // opens. FrameThreaded therefore asks for the active kind, not this one. The thread settings
    // have to be in place before avcodec_open2, which creates the workers.
    const int kinds = (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS ? FF_THREAD_FRAME : 0) |
                      (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS ? FF_THREAD_SLICE : 0);
    if (count > 1 && kinds != 0)
    {
        context_->thread_type = kinds;
        context_->thread_count = count;
    }
    else
    {
        context_->thread_count = 1;
    }
    const int ret = avcodec_open2(context_.get(), codec, nullptr);
    if (ret < 0)
        Zentro::RaiseHostError(Zentro::kErrHostDecoder,
                               "can not open the %s decoder of stream %d: %s", codec->name,
                               stream->index, Zentro::FFErrorText(ret).c_str());
}

int64_t CStreamDecoder::AudioPrerollSamples() const
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(context_->codec_id);
    if (desc && (desc->props & AV_CODEC_PROP_LOSSLESS) && (desc->props & AV_CODEC_PROP_INTRA_ONLY))
        return 0;
    // Transform codecs overlap consecutive frames: two frames before the target are enough. An
    // Opus decoder predicts each frame's band energies from the frame before: started anew, it
    // takes some ten frames to give what a straight read gives.
    const int frame = context_->frame_size > 0 ? context_->frame_size : 2048;
    // 200 ms worth of samples: 9600 at 48000 Hz.
    const int64_t converge =
        context_->codec_id == AV_CODEC_ID_OPUS ? context_->sample_rate * 200LL / 1000 : 0;
    // The larger need wins. Frames of 1024 samples give 2048, an unknown frame size gives 4096,
    // and Opus at 48000 Hz gets 9600, since two of its usual 960-sample frames would be only 1920.
    return std::max<int64_t>(2LL * frame, converge);
}

void CStreamDecoder::Decode(const AVPacket* packet, std::vector<FramePtr>* frames,
                            std::vector<SubtitleCueText>* cues)
{
    if (Type() == AVMEDIA_TYPE_SUBTITLE)
    {
        if (packet)
            DecodeSubtitle(packet, cues);
        else
            drained_ = true;
        return;
    }
    if (drained_)
        return;
    // The loop below reads until the decoder asks for more input, so the next packet sent finds
    // room. A null packet switches the decoder to draining.
    const int sent = avcodec_send_packet(context_.get(), packet);
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
        LogDropped(stream_, sent);
    // One packet may give no frame, one or several, because decoders reorder and delay pictures.
    for (;;)
    {
        FramePtr frame = Zentro::NewAVFrame();
        const int ret = avcodec_receive_frame(context_.get(), frame.get());
        if (ret == AVERROR(EAGAIN))
            break;
        if (ret == AVERROR_EOF)
        {
            drained_ = true;
            break;
        }
        if (ret < 0)
        {
            LogDropped(stream_, ret);
            if (!packet)
            {
                drained_ = true; // a failing drain would not end otherwise
                break;
            }
            // With a packet, the error concerns damaged data, and frames behind it can still come
            // out.
            continue;
        }
        // Replaces libavcodec's own guess, whose record lives in the context and would carry over
        // from the clip that used a shelved decoder before.
        frame->best_effort_timestamp = guess_.Next(frame->pts, frame->pkt_dts);
        frames->push_back(std::move(frame));
    }
}

int64_t CStreamDecoder::TimestampGuess::Next(int64_t pts, int64_t dts)
{
    // A timestamp that does not advance counts as a fault, so a repeated value counts too. The
    // first one never does unless it equals the INT64_MIN start, which AV_NOPTS_VALUE rules out.
    if (dts != AV_NOPTS_VALUE)
    {
        faulty_dts += dts <= last_dts;
        last_dts = dts;
    }
    else if (pts != AV_NOPTS_VALUE)
    {
        // A missing dts is replaced by the pts as the value to compare the next dts with, without
        // counting a fault; the pts is treated the same way below.
        last_dts = pts;
    }
    if (pts != AV_NOPTS_VALUE)
    {
        faulty_pts += pts <= last_pts;
        last_pts = pts;
    }
    else if (dts != AV_NOPTS_VALUE)
    {
        last_pts = dts;
    }
    // Ties go to pts. Example: pts 0, 0 with dts 0, 40 makes one pts fault against none, so the
    // second frame gets 40. With both missing the result is AV_NOPTS_VALUE.
    return (faulty_pts <= faulty_dts || dts == AV_NOPTS_VALUE) && pts != AV_NOPTS_VALUE ? pts : dts;
}

void CStreamDecoder::DecodeSubtitle(const AVPacket* packet, std::vector<SubtitleCueText>* cues)
{
    SubtitlePtr subtitle(new AVSubtitle());
    int got = 0;
    const int ret = avcodec_decode_subtitle2(context_.get(), subtitle.get(), &got,
                                             const_cast<AVPacket*>(packet));
    if (ret < 0)
    {
        LogDropped(stream_, ret);
        return;
    }
    if (!got)
        return;
    SubtitleCueText cue;
    cue.pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    cue.start_ms = subtitle->start_display_time;
    const int64_t packet_ms =
        av_rescale_q(packet->duration, stream_->time_base, AVRational{1, 1000});
    // The cue's own display times count only when they end after they start and the end is not
    // UINT32_MAX. Start 0 and end 2500 give 2500 ms; start 0 and end 0 fall back to the packet's
    // duration. Testing the order first also keeps the unsigned subtraction from wrapping.
    cue.duration_ms = subtitle->end_display_time > subtitle->start_display_time &&
                              subtitle->end_display_time != UINT32_MAX
                          ? subtitle->end_display_time - subtitle->start_display_time
                          : packet_ms;
    for (unsigned i = 0; i < subtitle->num_rects; ++i)
    {
        const AVSubtitleRect* rect = subtitle->rects[i];
        const char* text = rect->type == SUBTITLE_ASS ? rect->ass : rect->text;
        if (!text || !*text)
            continue; // bitmap cues have no text to hand on
        if (!cue.text.empty())
            cue.text += '\n';
        // All text rectangles of a packet become one cue, a line break between them.
        cue.text += text;
    }
    if (!cue.text.empty())
        cues->push_back(std::move(cue));
}

void CStreamDecoder::SkipNonReference(bool skip)
{
    context_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

bool CStreamDecoder::FrameThreaded() const
{
    // A codec may decline frame threads although they were requested, so the request alone proves
    // nothing.
    return (context_->active_thread_type & FF_THREAD_FRAME) != 0 && context_->thread_count > 1;
}

void CStreamDecoder::Renew()
{
    // Does not look on the shelf, since a decoder from there has already decoded something.
    Open();
    guess_ = TimestampGuess();
    drained_ = false;
}

void CStreamDecoder::Flush()
{
    // Also ends libavcodec's draining state, without which packets after a drain would be refused.
    if (Type() != AVMEDIA_TYPE_SUBTITLE)
        avcodec_flush_buffers(context_.get());
    // After a seek back from 5000 to 1000, the old pair would make the first frame count as a
    // fault in both timestamps.
    guess_.last_pts = guess_.last_dts = INT64_MIN;
    drained_ = false;
}

} // namespace HostServices
