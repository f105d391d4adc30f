// The processing objects of the host, made by name (IAVHost CreateObject):
//
//   "VideoComposite"  the watermark compositor (kind 1), video_compositor.h
//
// Video effects (kind 2; every one also takes "duration", its length in ms, and "start",
// see video_effect.h):
//
//   name             parameters            units and meaning
//   fadefromblack    duration              ms of the fade, from black to the picture
//   fadetoblack      duration              ms of the fade, from the picture to black
//   grayscale        -                     colour removed
//   brightness       value                 -1.0 .. 1.0 of full scale added to luma (RGB)
//   contrast         value                 factor >= 0 around mid-grey (1 = unchanged)
//   blur             radius                integer pixels 0 .. 100 (0 = unchanged)
//   lavfi            graph                 libavfilter description ("hflip",
//                                          "eq=gamma=1.5"); file, network and plug-in
//                                          filters are refused
//   title            titlePath             path of a still item's title picture; draws nothing
//
// An unknown name gives null with kErrHostUnsupported and the name in the error object.
#pragma once

#include "zentro/host.h"

namespace HostServices
{

// The object of that name, owned by the caller (Release); null for an unknown name.
Zentro::IAVVideoObject* CreateProcessingObject(const char* name, Zentro::IAVHost* host);

} // namespace HostServices
