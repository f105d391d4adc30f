// CFrameOrder: a decoded source's frames that wait for their reader, in the order a decoder
// without threads would have given them.
// - A frame-threaded decoder gives each frame some packets later than a plain one would. The
//   packets sent to such a decoder whose frame has not come out yet are "in flight"; a frame
//   that comes out is credited to the packet it came out after without threads (its origin),
//   found by the decoding time the decoder stamps on it.
// - Frames wait sorted by origin; frames of one origin keep the order they were queued in.
// - A frame is ready once no packet before its origin is still in flight for a reader of its
//   kind: HeldFrom tells from which packet on frames must wait, the caller adds what else holds
//   them (packets set aside undecoded).
// Packets are numbered in reading order, from 1. One thread at a time calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "host/services/av_pointers.h"
#include "host/services/subtitle_frame.h"
#include "host/zentro/conversion_ahead.h"

namespace HostServices
{

// A decoded frame, timed from the movie origin, waiting for the reader.
struct QueuedFrame
{
    uint32_t selection = 0; // the position of its selection
    uint32_t kind = 0;
    uint64_t origin = 0; // the packet (in reading order) after which the frame came out
    FramePtr frame;      // video or audio
    std::unique_ptr<Zentro::CPreparedPicture> prepared; // video of a converting-ahead source
    std::unique_ptr<CSubtitleFrame> cue;                // subtitle
    int32_t time_ms = 0;
    int64_t time_100ns = 0;
    uint32_t duration_ms = 0;
};

class CFrameOrder
{
public:
    CFrameOrder() = default;
    // kinds: the Zentro stream kind of each decoder's stream, by decoder index.
    explicit CFrameOrder(std::vector<uint32_t> kinds);

    // Notes a packet sent to a frame-threaded decoder. At most `limit` are kept a decoder: one
    // that stops giving frames (damaged data) no longer holds the others' frames.
    void Sent(size_t decoder, int64_t dts, uint64_t index, size_t limit);
    // The origin of a frame of a frame-threaded decoder that came out while the packet of index
    // `decoding` was decoded; the packets up to its origin are done.
    uint64_t OriginOf(size_t decoder, const AVFrame* frame, uint64_t decoding);
    // The decoder was drained: every packet's frame is out.
    void Drained(size_t decoder);
    // The first packet whose frames wait for a frame-threaded decoder, for a reader of that kind
    // (0: any; other kinds' decoders do not hold it); UINT64_MAX when none.
    uint64_t HeldFrom(uint32_t kind) const;

    void Enqueue(QueuedFrame frame);
    // Takes the first frame of kind `wanted` (0: any) whose origin lies before `held`; false
    // when there is none.
    bool Take(uint32_t wanted, uint64_t held, QueuedFrame* out);
    // The frames of `kind` whose origin lies before `held`, and all frames waiting.
    size_t Ready(uint32_t kind, uint64_t held) const;
    size_t Waiting() const { return queue_.size(); }
    // Has the first `count` video frames waiting converted ahead (those prepared for it).
    void StartConversions(size_t count);
    // Forgets every frame waiting and every packet in flight.
    void Clear();

private:
    struct InFlight
    {
        int64_t dts = AV_NOPTS_VALUE;
        uint64_t index = 0;
    };

    std::vector<uint32_t> kinds_;
    std::vector<std::deque<InFlight>> in_flight_; // per decoder; empty unless frame-threaded
    std::deque<QueuedFrame> queue_;               // by origin
};

} // namespace HostServices
