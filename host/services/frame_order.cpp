// A decoded source's waiting frames in the order of the packets that brought them out.
#include "host/services/frame_order.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "zentro/records.h"

namespace HostServices
{

// kinds_ is declared before in_flight_, so its size is read after the move has filled it; swapping
// the two members would break this.
CFrameOrder::CFrameOrder(std::vector<uint32_t> kinds)
    : kinds_(std::move(kinds)), in_flight_(kinds_.size())
{
}

void CFrameOrder::Sent(size_t decoder, int64_t dts, uint64_t index, size_t limit)
{
    std::deque<InFlight>& in_flight = in_flight_[decoder];
    // At the limit the packet sent longest ago gives way, which moves the decoder's hold in
    // HeldFrom on to the next one.
    if (in_flight.size() >= limit)
        in_flight.pop_front();
    in_flight.push_back(InFlight{dts, index});
}

uint64_t CFrameOrder::OriginOf(size_t decoder, const AVFrame* frame, uint64_t decoding)
{
    // A frame-threaded decoder stamps each frame with the decoding time of the packet that
    // brought it out; results come out in packet order, so the packets before it are done.
    std::deque<InFlight>& in_flight = in_flight_[decoder];
    if (frame->pkt_dts == AV_NOPTS_VALUE)
        return decoding; // drained from the decoder's own delay
    // The search runs from the oldest packet, so of several with one decoding time the first sent
    // is credited.
    for (size_t i = 0; i < in_flight.size(); ++i)
    {
        if (in_flight[i].dts != frame->pkt_dts)
            continue;
        const uint64_t index = in_flight[i].index;
        // With packets 5, 6 and 7 in flight and a match on 6, both 5 and 6 go, 7 stays and the
        // origin is 6.
        in_flight.erase(in_flight.begin(), in_flight.begin() + static_cast<ptrdiff_t>(i) + 1);
        return index;
    }
    // No packet in flight has this decoding time, for instance because Sent dropped it: the frame
    // counts as the current packet's and nothing is removed.
    return decoding;
}

void CFrameOrder::Drained(size_t decoder)
{
    in_flight_[decoder].clear();
}

// Sent appends in reading order, so each decoder's front is its lowest index. With video in flight
// from 12 and audio from 9, kind 0 gives 9 and video gives 12.
uint64_t CFrameOrder::HeldFrom(uint32_t kind) const
{
    uint64_t held = UINT64_MAX;
    for (size_t d = 0; d < in_flight_.size(); ++d)
        if (!in_flight_[d].empty() && (kind == 0 || kinds_[d] == kind))
            held = std::min(held, in_flight_[d].front().index);
    return held;
}

void CFrameOrder::Enqueue(QueuedFrame frame)
{
    auto at = queue_.end();
    // Searched from the back, as new frames mostly belong near the end. The strict comparison
    // keeps ties in order: a new 5 among 3, 5, 5, 8 goes just before the 8.
    while (at != queue_.begin() && std::prev(at)->origin > frame.origin)
        --at;
    queue_.insert(at, std::move(frame));
}

bool CFrameOrder::Take(uint32_t wanted, uint64_t held, QueuedFrame* out)
{
    // The queue is sorted, so the first origin at or past held ends the search; a frame whose
    // origin equals held still waits. Frames of other kinds are passed over and stay queued.
    for (auto it = queue_.begin(); it != queue_.end() && it->origin < held; ++it)
    {
        if (wanted != 0 && it->kind != wanted)
            continue;
        *out = std::move(*it);
        queue_.erase(it);
        return true;
    }
    return false;
}

// Here kind is compared as it is: 0 does not stand for any kind, as it does in Take and HeldFrom.
size_t CFrameOrder::Ready(uint32_t kind, uint64_t held) const
{
    size_t ready = 0;
    for (const QueuedFrame& frame : queue_)
    {
        if (frame.origin >= held)
            break;
        ready += frame.kind == kind;
    }
    return ready;
}

void CFrameOrder::StartConversions(size_t count)
{
    size_t started = 0;
    for (QueuedFrame& frame : queue_)
    {
        if (started == count)
            break;
        if (frame.kind != Zentro::kStreamVideo)
            continue;
        if (frame.prepared)
            frame.prepared->Start(frame.frame.get());
        // Video frames without a prepared picture count too, so count is a window over the first
        // video frames, not a number of conversions.
        ++started;
    }
}

void CFrameOrder::Clear()
{
    queue_.clear();
    // The deques are emptied but not removed, as decoder indexes must stay valid.
    for (std::deque<InFlight>& packets : in_flight_)
        packets.clear();
}

} // namespace HostServices
