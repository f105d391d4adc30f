#include "composite/overlay_library.h"

#include <string>
#include <vector>

#include <dlfcn.h>

#include "base/base_exception.h"
#include "base/log_message.h"
#include "zentro/overlay.h"

namespace Zentro
{

namespace
{

// The directory of the binary that holds the plug-in's code, with its trailing slash; empty
// when the loader cannot tell.
std::string PluginDirectory()
{
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void*>(&LoadOverlayLibrary), &info) || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void* OpenLibrary()
{
    const std::string directory = PluginDirectory();
    if (!directory.empty())
    {
        if (void* handle = dlopen((directory + ZENTRO_OVERLAY_LIBRARY).c_str(), RTLD_NOW))
            return handle;
    }
    return dlopen(ZENTRO_OVERLAY_LIBRARY, RTLD_NOW);
}

} // namespace

IAVCaptionOverlay* LoadOverlayLibrary(IAVHost* host)
{
    void* library = OpenLibrary();
    if (!library)
    {
        CLIPROW_LOG("cannot load dll:%s", ZENTRO_OVERLAY_LIBRARY);
        return nullptr;
    }
    // The handle is kept open on purpose: overlays made from it live as long as the sources.
    auto create =
        reinterpret_cast<CreateAVSubtitleOverlayFn>(dlsym(library, ZENTRO_OVERLAY_FACTORY));
    if (!create)
    {
        CLIPROW_LOG("cannot find function address");
        return nullptr;
    }
    if (!host)
        return nullptr;
    uint32_t length = 0;
    host->GetSetting("mkvFontConfigPath", nullptr, &length);
    if (length == 0)
        return nullptr;
    std::vector<char> buffer(static_cast<size_t>(length) + 2, '\0');
    host->GetSetting("mkvFontConfigPath", buffer.data(), &length);
    buffer.back() = '\0';
    return create(buffer.data());
}

} // namespace Zentro
