// The reference host as a library (libcliprowhost): the same host the crix command uses.
#pragma once

#include "zentro/host.h"

extern "C"
{
    // A new host; it finds libcliprow.so and libtevlin.so next to itself.
    Zentro::IAVHost* CreateReferenceHost();
    // Sets a host setting, read back through GetSetting; a null value puts it back to its
    // default. The settings, their types, defaults and ranges are the host's table (crix --set
    // help prints it). Returns false, with the thread's error object holding
    // kErrHostUnsupported and a message naming the setting and the values it takes, for a name
    // the host does not know or a value it does not take (the setting keeps its value);
    // kErrBadPointer for a null host or name.
    bool SetReferenceHostSetting(Zentro::IAVHost* host, const char* name, const char* value);
    // Destroys a host made by CreateReferenceHost. Sources must be released before.
    void DestroyReferenceHost(Zentro::IAVHost* host);
}
