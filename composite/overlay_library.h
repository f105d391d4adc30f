// The subtitle overlay library, loaded at run time when a clip first needs subtitles.
#pragma once

#include "zentro/host.h"

namespace Zentro
{

// Loads ZENTRO_OVERLAY_LIBRARY, looked for next to the plug-in first and then by name, and
// creates an overlay with the host setting "mkvFontConfigPath". Returns the new overlay (owned
// by the caller), or null: a library or export that cannot be found is logged, an empty font
// configuration setting gives no overlay. The library stays loaded for the life of the
// process.
IAVCaptionOverlay* LoadOverlayLibrary(IAVHost* host);

// How a composite source obtains its overlay (tests give their own).
using OverlayLoader = IAVCaptionOverlay* (*)(IAVHost* host);

} // namespace Zentro
