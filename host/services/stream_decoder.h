// CStreamDecoder: the decoder of one container stream. Video and audio frames come out as
// AVFrame references (never copied); subtitle packets as cues of text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/services/av_pointers.h"
#include "host/services/decoder_shelf.h"
#include "host/services/step_threads.h"
#include "host/zentro/conversion_ahead.h"

namespace HostServices
{

struct SubtitleCueText
{
    int64_t pts = AV_NOPTS_VALUE; // stream time base
    int64_t start_ms = 0;         // display start relative to pts
    int64_t duration_ms = 0;
    std::string text;
};

// The decoding threads to use for a wish: 1 or less than 0 means none; 0 one per core the
// process may use (Zentro::UsableCores), at most kMaxAutoDecodeThreads; any other count is capped
// at kMaxDecodeThreads.
constexpr int kMaxAutoDecodeThreads = 4;
constexpr int kMaxDecodeThreads = 64;
int DecodeThreadCount(int wanted);

// How a decoded source decodes.
struct DecodeOptions
{
    int threads = 0; // as DecodeThreadCount takes it
    // After a seek, pictures that no other picture references and that lie before the target
    // are not decoded at all (they would be dropped anyway).
    bool cheap_preroll = true;
    // Video frames (audio frames without video) a source decodes ahead of its reader, on a
    // thread of its own, between the reader's calls (0: none; every decoding then happens
    // inside the reader's calls). The importer gives 0 to sources whose description does not
    // ask for multithreaded decoding.
    int ahead = 0;
    // Sources that decode ahead also have their waiting pictures converted ahead to what readers
    // of the sources sharing it convert them to (host/zentro/conversion_ahead.h); null: not.
    std::shared_ptr<Zentro::CConversionAhead> conversion;
    // Where video decoders of released sources wait for the next source (null: they close).
    std::shared_ptr<CDecoderShelf> shelf;
    // The threads sources decode ahead on, kept from one source to the next (null: each source
    // starts a thread of its own).
    std::shared_ptr<CStepThreads> step_threads;
};

class CStreamDecoder
{
public:
    // Opens the stream's decoder with `threads` decoding threads (DecodeThreadCount); frame
    // and slice threads where the codec has them, whose output equals single-threaded
    // decoding's. Raises kErrHostDecoder when there is no decoder or it does not open.
    // A video decoder comes from shelf when one of the same description waits there, and goes
    // there when this one is destroyed (shelf may be null).
    CStreamDecoder(AVStream* stream, int threads, std::shared_ptr<CDecoderShelf> shelf = nullptr);
    ~CStreamDecoder();
    CStreamDecoder(const CStreamDecoder&) = delete;
    CStreamDecoder& operator=(const CStreamDecoder&) = delete;

    AVStream* Stream() const { return stream_; }
    AVCodecContext* Context() const { return context_.get(); }
    AVMediaType Type() const { return stream_->codecpar->codec_type; }
    // Samples the decoder needs to see before a position for its output there to equal a
    // straight read's (0 for codecs without inter-frame state, such as PCM).
    int64_t AudioPrerollSamples() const;

    // Decodes a packet (null: drains the decoder) and appends what comes out. A packet the
    // decoder refuses is dropped with a log line: damaged data does not end the stream. Each
    // frame's best_effort_timestamp is this object's guess from the frame's pts and pkt_dts and
    // those of the frames before it since the decoder was opened, taken from the shelf or renewed
    // (a flush forgets the last pair, as libavcodec's own guess does, not the count of faults):
    // a decoder from the shelf times its frames as a newly opened one does.
    void Decode(const AVPacket* packet, std::vector<FramePtr>* frames,
                std::vector<SubtitleCueText>* cues);
    // Whether the decoder leaves out pictures that no other picture references (video only).
    void SkipNonReference(bool skip);
    // Forgets buffered data after a seek.
    void Flush();
    // Starts again with a decoder as newly opened: unlike Flush, nothing of what it decoded
    // before stays in it (an audio decoder's noise generator, say).
    void Renew();
    bool Drained() const { return drained_; }
    // Whether frames come out of worker threads, some packets later than they would without.
    bool FrameThreaded() const;

private:
    // Which of a frame's two timestamps to believe: the one that went backwards less often so
    // far (libavcodec makes the same guess, but keeps its record in the context, where it
    // would outlive a clip whose decoder goes to the shelf).
    struct TimestampGuess
    {
        int64_t faulty_pts = 0;
        int64_t faulty_dts = 0;
        int64_t last_pts = INT64_MIN;
        int64_t last_dts = INT64_MIN;
        int64_t Next(int64_t pts, int64_t dts);
    };

    void Open();
    void DecodeSubtitle(const AVPacket* packet, std::vector<SubtitleCueText>* cues);

    AVStream* stream_;
    int threads_;
    std::shared_ptr<CDecoderShelf> shelf_; // video decoders only
    std::string shelf_key_;
    CodecContextPtr context_;
    TimestampGuess guess_;
    bool drained_ = false;
};

} // namespace HostServices
