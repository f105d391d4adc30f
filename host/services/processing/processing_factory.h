// The processing objects of the host, made by name (IAVHost CreateObject):
//
//   "VideoComposite"  the watermark compositor (kind 1), video_compositor.h
//
// and the video effects (kind 2) of VideoEffects(). Every effect also takes "duration", its
// length in ms, and "start", see video_effect.h.
//
// An unknown name gives null with kErrHostUnsupported and the name in the error object.
#pragma once

#include <vector>

#include "zentro/host.h"

namespace HostServices
{

// The object of that name, owned by the caller (Release); null for an unknown name.
Zentro::IAVVideoObject* CreateProcessingObject(const char* name, Zentro::IAVHost* host);

// A video effect the host has: its name, its parameters besides "duration" and "start" ("-":
// none) and what it does.
struct VideoEffectInfo
{
    const char* name;
    const char* parameters;
    const char* meaning;
};

// The video effects CreateProcessingObject makes.
std::vector<VideoEffectInfo> VideoEffects();

} // namespace HostServices
