// The reference host as a library (libcliprowhost): the same host the crix command uses.
#pragma once

#include "zentro/host.h"

extern "C"
{
    // A new host; it finds libcliprow.so and libtevlin.so next to itself.
    Zentro::IAVHost* CreateReferenceHost();
    // Sets a host setting read back through GetSetting (for example "mkvFontConfigPath").
    // A null value removes it. Returns false for a null host or name.
    bool SetReferenceHostSetting(Zentro::IAVHost* host, const char* name, const char* value);
    // Destroys a host made by CreateReferenceHost. Sources must be released before.
    void DestroyReferenceHost(Zentro::IAVHost* host);
}
