// Export of an importer plug-in library (libcliprow).
#pragma once

#include "zentro/host.h"

#ifdef _WIN32
#define ZENTRO_PLUGIN_LIBRARY "cliprow.dll"
#else
#define ZENTRO_PLUGIN_LIBRARY "libcliprow.so"
#endif
#define ZENTRO_PLUGIN_FACTORY "CreateImporter"

extern "C"
{
    typedef Zentro::IAVImporter* (*CreateImporterFn)(Zentro::IAVHost* host);
    // Clears the calling thread's error object and returns a new importer; null on failure.
    Zentro::IAVImporter* CreateImporter(Zentro::IAVHost* host);
}
