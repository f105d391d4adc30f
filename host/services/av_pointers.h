// The host services' names for the FFmpeg owners of the A/V base library (host/zentro/av_handles.h
// defines them all).
#pragma once

#include "host/zentro/av_handles.h"

namespace HostServices
{

using Zentro::CodecContextPtr;
using Zentro::InputPtr;
using Zentro::NewPacket;
using Zentro::PacketPtr;
using Zentro::SubtitlePtr;
using FramePtr = Zentro::AVFramePtr;

} // namespace HostServices
