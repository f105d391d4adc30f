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
// - A reader looking for sound (or cues) sets the video packets it reads aside undecoded, to be
//   decoded in their order as soon as pictures are wanted or decoded ahead
//   (set_aside_packets.h). A reader of one kind never waits for another kind's packets; one of
//   any kind waits for everything read before.
// - After a seek every audio decoder starts as newly opened, so what plays after a seek does not
//   depend on what was read before it.
// - Decoding ahead (DecodeOptions::ahead, for sources whose description asks for multithreaded
//   decoding and that choose no subtitles): between the reader's calls, a thread decodes on
//   until that many video frames (audio frames without video) wait to be delivered; the calls
//   deliver what they deliver without it (decode_ahead.h). With
//   DecodeOptions::conversion, the video frames that wait for a later call are also converted
//   ahead to the format and size a reader's converter last converted such frames to (a picture
//   is taken only when it is exactly what the converter would make, see conversion_ahead.h).
// It answers "avsourceextinterface" with its IAVSourceExt view (per-selection queries).
#pragma once

#include <cstdint>
#include <vector>

#include "host/services/decode_ahead.h"
#include "host/services/frame_delivery.h"
#include "host/services/frame_order.h"
#include "host/services/movie_catalog.h"
#include "host/services/source_decoding.h"
#include "host/services/stream_decoder.h"
#include "zentro/interfaces.h"

namespace HostServices
{

class CFFmpegAVSource final : public Zentro::IAVSource, public Zentro::IAVSourceExt
{
public:
    // input: an opened and probed container that nothing has read from since; catalog: its
    // movies; selections: validated choices of streams of `movie` (id -1 = nothing of that kind);
    // decode: the decoding threads, the decoder shelf, whether pre-roll skips non-reference
    // pictures, and decoding and converting ahead.
    CFFmpegAVSource(InputPtr input, const CMovieCatalog& catalog, const MovieEntry& movie,
                    const std::vector<Zentro::AVStreamSelection>& selections,
                    const DecodeOptions& decode);
    // Stops decoding ahead, then drops the frames.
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
    // Pump for the reader: a failure of decoding ahead comes out where the reader reaches it.
    bool PumpOrRaise(uint32_t wanted);
    void Deliver(QueuedFrame& item, Zentro::AVReadResult* result);

    // Threads. The reader calls the source from one thread at a time (the owner's). Decoding
    // ahead adds one thread, which touches decoding_ and nothing else of the source (ahead_
    // names what), and never during a call that reaches decoding_'s moving parts: Seek,
    // ReadFrame and IsSeekable hold a CDecodeAhead::Pause over all they do. The other calls do
    // not pause it, since they read nothing the thread writes: GetPosition, IsEnd and
    // GetSelectionPosition read the owner's members below and decoding_'s seek target and
    // selection positions, which the owner's calls alone write (the thread only reads them);
    // GetDuration, GetStreams and the other selection queries read what is fixed at
    // construction. The destructor stops the thread before anything else goes. (The threads
    // that convert pictures ahead touch only what the prepared pictures hold for them, see
    // conversion_ahead.h.)
    MovieInfoHolder movie_;
    uint32_t duration_ms_ = 0;
    CSourceDecoding decoding_;
    CDecodeAhead ahead_{decoding_};
    // The owner's alone.
    bool video_since_seek_ = false;
    bool audio_since_seek_ = false;
    int32_t last_video_ms_ = 0;
    int64_t last_audio_100ns_ = 0;
    bool end_ = false;
    CFrameDelivery delivery_; // the frames handed out by the last ReadFrame
};

} // namespace HostServices
