// The exports of libcliprowhost.
#include "host/services/reference_host.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"
#include "zentro/reference_host.h"

extern "C"
{

    __attribute__((visibility("default"))) Zentro::IAVHost* CreateReferenceHost()
    {
        return Zentro::HostGuarded<Zentro::IAVHost*>(nullptr, "ReferenceHost",
                                                     []
                                                     {
                                                         // Comes before the host is made, so that FFmpeg's
                                                         // messages are already routed when the host first
                                                         // uses it.
                                                         Zentro::InstallFFmpegLogRoute();
                                                         return new HostServices::CReferenceHost();
                                                     });
    }

    __attribute__((visibility("default"))) bool
    SetReferenceHostSetting(Zentro::IAVHost* host, const char* name, const char* value)
    {
        return Zentro::HostGuarded(
            false, "ReferenceHost",
            [&]
            {
                if (!host || !name)
                    Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
                // The cast is unchecked, so host must come from CreateReferenceHost. A null value
                // is let through on purpose: it puts the setting back to its default.
                static_cast<HostServices::CReferenceHost*>(host)->SetSetting(name, value);
                return true;
            });
    }

    __attribute__((visibility("default"))) void DestroyReferenceHost(Zentro::IAVHost* host)
    {
        // Deleting through the concrete class runs its destructor, which gives up the host's share
        // of the shelf, conversion and threads. Null does nothing.
        delete static_cast<HostServices::CReferenceHost*>(host);
    }
}
