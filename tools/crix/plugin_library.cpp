/*
 * Finds the plug-in library, loads it and resolves its factory function, all in the constructor.
 * Candidates are tried in order and the first that loads is kept, even if its export then turns
 * out to be missing. The handle stays open for the object's lifetime, so the factory pointer and
 * any code reached through it must not be used after destruction.
 */
#include "tools/crix/plugin_library.h"

#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

std::string ExecutableDirectory()
{
    std::vector<char> buffer(4096);
    // readlink does not terminate the string, so the path is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return "";
    std::string path(buffer.data(), static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

PluginLibrary::PluginLibrary()
{
    std::vector<std::string> candidates;
    std::string dir = ExecutableDirectory();
    if (!dir.empty())
    {
        candidates.push_back(dir + "/../lib/" ZENTRO_PLUGIN_LIBRARY);
        candidates.push_back(dir + "/" ZENTRO_PLUGIN_LIBRARY);
    }
    // Without a slash in the name, dlopen uses the loader's search path.
    candidates.push_back(ZENTRO_PLUGIN_LIBRARY);

    std::string tried;
    for (const std::string& candidate : candidates)
    {
        // RTLD_LOCAL keeps the plug-in's symbols to itself, as they would be in any host.
        handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_)
        {
            path_ = candidate;
            break;
        }
        // dlerror describes the latest failure, so it is read before the next attempt replaces it.
        const char* why = dlerror();
        tried += "\n  " + candidate + ": " + (why ? why : "not loadable");
    }
    if (!handle_)
        throw CommandError(Zentro::kErrHostOpenFailed,
                           "cannot load " ZENTRO_PLUGIN_LIBRARY ", tried:" + tried);

    factory_ = reinterpret_cast<CreateImporterFn>(dlsym(handle_, ZENTRO_PLUGIN_FACTORY));
    if (!factory_)
    {
        // The destructor does not run when a constructor throws, so the library is closed here.
        dlclose(handle_);
        handle_ = nullptr;
        throw CommandError(Zentro::kErrHostOpenFailed,
                           path_ + " does not export " ZENTRO_PLUGIN_FACTORY);
    }
}

PluginLibrary::~PluginLibrary()
{
    if (handle_)
        dlclose(handle_);
}

} // namespace Crix
