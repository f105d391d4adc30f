// Loading the plug-in library beside the host's libraries.
#include "host/services/cliprow_plugin_loader.h"

#include <string>

#include <dlfcn.h>

#include "host/zentro/host_error.h"
#include "host/zentro/library_directory.h"
#include "zentro/error_codes.h"

namespace HostServices
{

CCliprowPluginLoader::~CCliprowPluginLoader()
{
    if (handle_)
        dlclose(handle_);
}

CreateImporterFn CCliprowPluginLoader::Factory()
{
    // Nested projects reach this from every thread that plays one with the same host.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (factory_)
        return factory_;
    const std::string path = Zentro::HostLibraryDirectory() + "/" + ZENTRO_PLUGIN_LIBRARY;
    if (!handle_)
    {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
        {
            const char* why = dlerror();
            Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "can not load %s: %s", path.c_str(),
                                   why ? why : "unknown reason");
        }
    }
    factory_ = reinterpret_cast<CreateImporterFn>(dlsym(handle_, ZENTRO_PLUGIN_FACTORY));
    if (!factory_)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed, "%s has no export %s", path.c_str(),
                               ZENTRO_PLUGIN_FACTORY);
    return factory_;
}

} // namespace HostServices
