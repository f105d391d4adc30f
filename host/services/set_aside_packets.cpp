// Video packets kept undecoded while the reader looks for sound.
#include "host/services/set_aside_packets.h"

#include <utility>

namespace HostServices
{

void CSetAsidePackets::Add(size_t decoder, PacketPtr packet, uint64_t index)
{
    packets_.push_back(Packet{decoder, std::move(packet), index});
}

bool CSetAsidePackets::TakeOldest(Packet* out)
{
    if (packets_.empty())
        return false;
    *out = std::move(packets_.front());
    packets_.pop_front();
    return true;
}

uint64_t CSetAsidePackets::OldestIndex() const
{
    return packets_.empty() ? UINT64_MAX : packets_.front().index;
}

} // namespace HostServices
