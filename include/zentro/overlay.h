// Export of the subtitle overlay library (libtevlin), loaded by name at run time.
#pragma once

#include "zentro/host.h"

#ifdef _WIN32
#define ZENTRO_OVERLAY_LIBRARY "Tevlin.dll"
#else
#define ZENTRO_OVERLAY_LIBRARY "libtevlin.so"
#endif
#define ZENTRO_OVERLAY_FACTORY "CreateAVSubtitleOverlay"

extern "C"
{
    // font_config: path of a fontconfig file (may be empty: the system configuration).
    typedef Zentro::IAVCaptionOverlay* (*CreateAVSubtitleOverlayFn)(const char* font_config);
    Zentro::IAVCaptionOverlay* CreateAVSubtitleOverlay(const char* font_config);
}
