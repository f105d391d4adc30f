// FFmpeg ownership and return-code checking for the crix command: the host side's owners and
// check (host/zentro), under the names crix uses.
#pragma once

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"

namespace Crix
{

// FFCheck throws Zentro::CHostError (host code "FFmpeg call failed") with the call's name and
// FFmpeg's text for a negative return value; main reports it like a CommandError.
using Zentro::FFCheck;
using Zentro::FFErrorText;
using Zentro::NewAVFrame;
using Zentro::NewPacket;

using AvFramePtr = Zentro::AVFramePtr;
using AvPacketPtr = Zentro::PacketPtr;
using AvCodecContextPtr = Zentro::CodecContextPtr;
using AvInputPtr = Zentro::InputPtr;
using SwrPtr = Zentro::SwrContextPtr;
using SwsPtr = Zentro::SwsContextPtr;
using AudioFifoPtr = Zentro::AudioFifoPtr;

} // namespace Crix
