// CSourceDecoding: what a decoded source (CFFmpegAVSource) reads and decodes: the container's
// reader, one decoder a chosen stream, the selections' timing, the frames waiting for the
// reader (CFrameOrder) and the video packets set aside undecoded (CSetAsidePackets).
// - Pump takes one step: decodes the oldest packet set aside, or reads one packet and decodes
//   it (or sets it aside), or, once the input is done, drains the decoders. What comes out is
//   timed from the movie origin (video in ms, audio in 100 ns, cues in ms), what lies before a
//   seek target is dropped (a sound frame across it is cut there, without copying), and the
//   rest waits in packet-origin order.
// - A frame is ready for a reader of its kind once nothing read before it is still inside a
//   frame-threaded decoder of that kind, nor, for a reader of pictures or of anything, set
//   aside; a reader of one kind never waits for another kind's packets.
// - Seek(t) empties it and positions the reader for frame-exact reading from t; every audio
//   decoder then starts as newly opened, so what plays after a seek does not depend on what
//   was read before it.
// Threads: one thread at a time calls it, the owner's or, while the owner has it paused, its
// decode-ahead thread (CDecodeAhead). The seek target and the selections' positions are written
// by the owner's calls alone (Seek, Delivered) and only read by the other thread, so the owner
// may read them (Target, Position) without pausing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/services/demux_reader.h"
#include "host/services/frame_order.h"
#include "host/services/movie_catalog.h"
#include "host/services/set_aside_packets.h"
#include "host/services/stream_decoder.h"
#include "host/zentro/conversion_ahead.h"
#include "zentro/records.h"

namespace HostServices
{

class CSourceDecoding
{
public:
    // As CFFmpegAVSource takes them; origin_us: time 0 of the movie. Of decode it uses the
    // decoding threads, the decoder shelf and whether pre-roll skips non-reference pictures.
    CSourceDecoding(InputPtr input, const CMovieCatalog& catalog, int64_t origin_us,
                    const std::vector<Zentro::AVStreamSelection>& selections,
                    const DecodeOptions& decode);
    // Goes in the order of what refers to what: frames and packets, the conversion, the
    // decoders, the reader.
    ~CSourceDecoding();
    CSourceDecoding(const CSourceDecoding&) = delete;
    CSourceDecoding& operator=(const CSourceDecoding&) = delete;

    // From now on video frames come prepared for converting ahead by `conversion` (null: not).
    void ConvertAhead(std::shared_ptr<Zentro::CConversionAhead> conversion);

    // Fixed at construction.
    bool HasKind(uint32_t kind) const;
    uint32_t SelectionCount() const { return static_cast<uint32_t>(selections_.size()); }
    const Zentro::AVStreamSelection& Choice(uint32_t selection) const;

    // The time of the selection's last frame delivered, or the seek target until one is.
    int32_t Position(uint32_t selection) const { return selections_[selection].last_ms; }
    int64_t Target() const { return target_ms_; }
    // A frame of that selection at time_ms went to the reader.
    void Delivered(uint32_t selection, int32_t time_ms);

    bool Seekable() const { return reader_->Seekable(); }
    // Empties everything and positions the reader for target_ms; raises when the container
    // cannot be positioned.
    void Seek(uint32_t target_ms);
    // One step (see above); false once nothing is left to read or decode. With
    // set_video_aside, a video packet read is set aside behind any that wait.
    bool Pump(bool set_video_aside);
    // The first ready frame of kind `wanted` (0: any); false when none is ready yet.
    bool TakeReady(uint32_t wanted, QueuedFrame* out);
    // Ready frames of that kind; all frames waiting.
    size_t Ready(uint32_t kind) const;
    size_t Waiting() const { return order_.Waiting(); }
    // Has the first `count` waiting video frames converted ahead (see ConvertAhead).
    void StartConversions(size_t count);
    // 0, or the FFmpeg error that ended the reading early.
    int ReadError() const { return read_error_; }

private:
    struct Selection
    {
        Zentro::AVStreamSelection choice;
        CStreamDecoder* decoder = nullptr; // null when the selection is switched off
        int32_t last_ms = 0;               // see Position
        bool before_target = false;        // discarding what lies before the seek target
        int quarter_turns = 0;             // video: turns that present the pictures as displayed
    };

    uint64_t HeldFrom(uint32_t kind) const;
    bool DecodeSetAside();
    // index: the packet's place in reading order.
    void Decode(size_t decoder, const AVPacket* packet, uint64_t index);
    // Whether a video packet is decoded while positioning before the seek target.
    bool Preroll(const CStreamDecoder* decoder, const AVPacket* packet) const;
    bool TimeVideo(Selection& s, AVFrame* frame, QueuedFrame* out);
    bool TimeAudio(Selection& s, AVFrame* frame, QueuedFrame* out);
    bool TimeCue(Selection& s, SubtitleCueText& cue, QueuedFrame* out);

    std::unique_ptr<CDemuxReader> reader_;
    std::vector<std::unique_ptr<CStreamDecoder>> decoders_;
    std::vector<Selection> selections_;
    bool cheap_preroll_ = true;
    std::shared_ptr<Zentro::CConversionAhead> conversion_;
    CFrameOrder order_;
    CSetAsidePackets set_aside_;
    uint64_t packets_read_ = 0;
    int64_t target_ms_ = 0;
    bool input_done_ = false;
    int read_error_ = 0;
};

} // namespace HostServices
