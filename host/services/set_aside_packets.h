// CSetAsidePackets: the video packets a source read while its reader looked for sound (or
// cues), kept undecoded in reading order until pictures are wanted or decoded ahead, so that
// sound read far ahead neither decodes pictures on the reader's thread nor keeps them decoded.
// A stream's packets are decoded in their order: the oldest goes first, and once more than
// kLimit wait the oldest is to be decoded to make room. One thread at a time calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "host/services/av_pointers.h"

namespace HostServices
{

class CSetAsidePackets
{
public:
    struct Packet
    {
        size_t decoder = 0; // the source's decoder of its stream
        PacketPtr packet;
        uint64_t index = 0; // its place in reading order
    };

    static constexpr size_t kLimit = 128;

    void Add(size_t decoder, PacketPtr packet, uint64_t index);
    // Whether more than kLimit wait.
    bool OverLimit() const { return packets_.size() > kLimit; }
    // Takes out the oldest; false when none waits.
    bool TakeOldest(Packet* out);
    // The index of the oldest; UINT64_MAX when none waits.
    uint64_t OldestIndex() const;
    void Clear() { packets_.clear(); }

private:
    std::deque<Packet> packets_; // in reading order
};

} // namespace HostServices
