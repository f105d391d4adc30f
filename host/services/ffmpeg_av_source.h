// CFFmpegAVSource: the decoded source of the FFmpeg importer. It delivers the frames of its
// chosen streams ("selections") in decoding order, each kind in presentation order:
// - ReadFrame with a wanted kind (1 video, 2 audio, 3 subtitle; 0 any) delivers the next frame of
//   that kind; frames of other kinds read meanwhile wait, in order, for a later call.
// - The delivery order does not depend on decoding threads: a frame-threaded decoder gives each
//   frame some packets later than a plain one would, so frames are ordered by the packet that
//   brought them out, and nothing read after a packet still inside such a decoder is delivered
//   before that packet's frame.
// - The read result's stream_index is the position of the frame's selection.
// - Times count from the movie origin: video in ms, audio in 100 ns, subtitles in ms.
// - Seek(t) is frame-exact: the first video frame read afterwards is the first whose time is
//   >= t (on the way there, pictures that nothing references are not decoded when the decode
//   options allow); the first audio frame starts with the sample at t (a decoded frame across t is
//   cut there); subtitle cues that ended before t are dropped.
// - GetPosition is the time of the last video frame delivered (of the last audio frame when
//   there is no video), or the position sought to until a frame is read.
// - Frames are references to the decoder's pictures and samples, not copies; each stays valid
//   until the next ReadFrame, Seek or Release. Pictures of a stream whose display matrix turns
//   them (a phone's) come turned as they are displayed, with the displayed size: those are
//   copies.
// - A reader looking for sound (or cues) sets the video packets it reads aside undecoded, up to
//   kSetAsideLimit, to be decoded in their order as soon as pictures are wanted or decoded ahead:
//   sound read far ahead neither decodes pictures on the reader's thread nor keeps them decoded.
//   A reader of one kind never waits for another kind's packets; one of any kind waits for
//   everything read before.
// - After a seek every audio decoder starts as newly opened, so what plays after a seek does not
//   depend on what was read before it.
// - Decoding ahead (DecodeOptions::ahead, for sources whose description asks for multithreaded
//   decoding and that choose no subtitles): between the reader's calls, a thread of the source
//   reads and decodes on until that many video frames (audio frames without video) wait to be
//   delivered; after a Seek that is the pre-roll to the target. Every call stops it first (it
//   finishes the packet it is on), so only one thread at a time works on the source, and delivers
//   what the same calls deliver without it. With DecodeOptions::conversion, the video frames that
//   wait for a later call are also converted ahead to the format and size a reader's converter
//   last converted such frames to (a picture is taken only when it is exactly what the converter
//   would make, see conversion_ahead.h).
// It answers "avsourceextinterface" with its IAVSourceExt view (per-selection queries).
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include "host/services/background_steps.h"
#include "host/services/demux_reader.h"
#include "host/services/frame_delivery.h"
#include "host/services/movie_catalog.h"
#include "host/services/stream_decoder.h"
#include "host/services/subtitle_frame.h"
#include "host/zentro/conversion_ahead.h"
#include "zentro/interfaces.h"

namespace HostServices
{

class CFFmpegAVSource final : public Zentro::IAVSource, public Zentro::IAVSourceExt
{
public:
    // input: an opened and probed container that nothing has read from since; catalog: its
    // movies; selections: validated choices of streams of `movie` (id -1 = nothing of that kind);
    // decode: the decoding threads and whether pre-roll skips non-reference pictures.
    CFFmpegAVSource(InputPtr input, const CMovieCatalog& catalog, const MovieEntry& movie,
                    const std::vector<Zentro::AVStreamSelection>& selections,
                    const DecodeOptions& decode);
    ~CFFmpegAVSource();
    CFFmpegAVSource(const CFFmpegAVSource&) = delete;
    CFFmpegAVSource& operator=(const CFFmpegAVSource&) = delete;

    // The movie description handed out by OpenSource; owned by the source.
    Zentro::AVMovieInfo* MovieInfo() { return &movie_.info; }

    // IAVInterface
    void* QueryInterface(const char* name) override;
    void Release() override;
    // IAVSource
    bool Seek(uint32_t ms) override;
    bool IsSeekable() override;
    bool QueryFeature() override { return false; }
    uint32_t GetDuration() override { return duration_ms_; }
    uint32_t GetPosition() override;
    bool ReadFrame(Zentro::AVReadResult* result, int32_t wanted_kind, int32_t extra) override;
    bool IsEnd() override { return end_; }
    void GetStreams(uint32_t* has_video, uint32_t* has_audio) override;
    // IAVSourceExt
    uint32_t GetSelectedStreamId(uint32_t value, int32_t* out) override;
    bool GetSelectionKind(uint32_t value, int32_t* out) override;
    bool GetSelectionPosition(uint32_t value, int32_t* out) override;
    uint32_t GetSelectionCount(uint32_t value, int32_t* out) override;

private:
    struct Selection
    {
        Zentro::AVStreamSelection choice;
        CStreamDecoder* decoder = nullptr; // null when the selection is switched off
        int32_t last_ms = 0;
        bool before_target = false; // discarding what lies before the seek target
        int quarter_turns = 0;      // video: turns that present the pictures as displayed
    };
    struct Queued
    {
        uint32_t selection = 0;
        uint32_t kind = 0;
        uint64_t origin = 0; // the packet (in reading order) after which the frame came out
        FramePtr frame;      // video or audio
        std::unique_ptr<Zentro::CPreparedPicture> prepared; // video of a converting-ahead source
        std::unique_ptr<CSubtitleFrame> cue;                // subtitle
        int32_t time_ms = 0;
        int64_t time_100ns = 0;
        uint32_t duration_ms = 0;
    };
    // A video packet read while the reader looked for sound, not decoded yet.
    struct SetAside
    {
        size_t decoder = 0;
        PacketPtr packet;
        uint64_t index = 0;
    };
    // A packet inside a frame-threaded decoder whose result has not come out yet.
    struct InFlight
    {
        int64_t dts = AV_NOPTS_VALUE;
        uint64_t index = 0;
    };

    // Stops decoding ahead for its lifetime (the caller's call), then lets it go on.
    class AheadPause
    {
    public:
        explicit AheadPause(CBackgroundSteps* worker);
        ~AheadPause();
        AheadPause(const AheadPause&) = delete;
        AheadPause& operator=(const AheadPause&) = delete;

    private:
        CBackgroundSteps* worker_;
    };

    bool HasKind(uint32_t kind) const;
    // One step of decoding ahead: false once enough waits, the input is done or a step failed.
    bool AheadStep();
    bool AheadFull() const;
    // Has the next video frames waiting converted ahead (as many as are decoded ahead).
    void StartConversions();
    // Pump for the reader: a failure of decoding ahead comes out where the reader reaches it.
    bool PumpOrRaise(uint32_t wanted);
    // One packet read and decoded, or one set aside decoded. With set_video_aside, a video
    // packet read is set aside (behind any that wait) instead of decoded.
    bool Pump(bool set_video_aside);
    // Decodes the oldest video packet set aside; false when none waits.
    bool DecodeSetAside();
    // index: the packet's place in reading order.
    void Decode(size_t decoder, const AVPacket* packet, uint64_t index);
    // Whether a video packet is decoded while positioning before the seek target.
    bool Preroll(const CStreamDecoder* decoder, const AVPacket* packet) const;
    // The packet a frame of a frame-threaded decoder came out after (without threads), while
    // decoding the packet of that index.
    uint64_t OriginOf(size_t decoder, const AVFrame* frame, uint64_t decoding);
    // The first packet index whose items must wait for a frame-threaded decoder or a packet set
    // aside, for a reader of that kind (0: any; other kinds' frames do not wait for it).
    uint64_t HeldFrom(uint32_t kind) const;
    void Enqueue(Queued item);
    bool TimeVideo(Selection& s, AVFrame* frame, Queued* out);
    bool TimeAudio(Selection& s, AVFrame* frame, Queued* out);
    bool TimeCue(Selection& s, SubtitleCueText& cue, Queued* out);
    void Deliver(Queued& item, Zentro::AVReadResult* result);

    std::unique_ptr<CDemuxReader> reader_;
    std::vector<std::unique_ptr<CStreamDecoder>> decoders_;
    std::vector<std::deque<InFlight>> in_flight_; // per decoder; empty unless frame-threaded
    std::deque<SetAside> set_aside_;              // in reading order
    uint64_t packets_read_ = 0;
    bool cheap_preroll_ = true;
    std::vector<Selection> selections_;
    // Before the queue and the delivery: their prepared pictures refer to it.
    std::shared_ptr<Zentro::CConversionAhead> conversion_ahead_;
    std::deque<Queued> queue_;
    MovieInfoHolder movie_;
    uint32_t duration_ms_ = 0;
    int64_t target_ms_ = 0;
    bool video_since_seek_ = false;
    bool audio_since_seek_ = false;
    int32_t last_video_ms_ = 0;
    int64_t last_audio_100ns_ = 0;
    bool end_ = false;
    bool input_done_ = false;
    int read_error_ = 0;
    CFrameDelivery delivery_; // the frames handed out by the last ReadFrame
    size_t ahead_ = 0;
    std::exception_ptr ahead_error_;
    std::unique_ptr<CBackgroundSteps> worker_; // last: stopped before anything it works on
};

} // namespace HostServices
