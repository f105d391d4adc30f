// The processing objects of the host, made by name (IAVHost CreateObject):
//
//   "VideoComposite"  the watermark compositor (kind 1), video_compositor.h
//
// and the video effects (kind 2) of VideoEffects(). Every effect also takes "duration", its
// length in ms, and "start", see video_effect.h.
//
// An unknown name gives null with kErrHostUnsupported and the name in the error object.
#pragma once

#include <string>
#include <vector>

#include "host/services/host_settings.h"
#include "zentro/host.h"

namespace HostServices
{

// The object of that name, owned by the caller (Release); null for an unknown name. The
// compositor reads settings (null: the defaults), which must outlive it.
Zentro::IAVVideoObject* CreateProcessingObject(const char* name, const HostSettings* settings);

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

// The effects of a watermark (IAVCompositeClipEffect AddEffect of the compositor), in the same
// form; their times count from when the watermark appears.
std::vector<VideoEffectInfo> WatermarkEffects();

// Why the host does not take value for the parameter name of the video effect (or, with
// watermark, of the watermark effect) of that name: the effect is unknown, the parameter is
// not one of its own, "start" or "duration", its value is of the wrong kind or out of range,
// or a lavfi graph does not pass the gate. Empty when the host takes it.
std::string EffectParamProblem(const std::string& effect, const std::string& name,
                               const std::string& value, bool watermark = false);

} // namespace HostServices
