// CCliprowPluginLoader: the plug-in library (libcliprow.so) that plays .crix clips, found beside
// the host's libraries (Zentro::HostLibraryDirectory) and loaded on first use, once, whichever
// threads ask at the same time. It stays loaded until the loader is destroyed, which must come
// after every importer and source made through it.
#pragma once

#include <mutex>

#include "zentro/importer.h"

namespace HostServices
{

class CCliprowPluginLoader
{
public:
    CCliprowPluginLoader() = default;
    ~CCliprowPluginLoader();
    CCliprowPluginLoader(const CCliprowPluginLoader&) = delete;
    CCliprowPluginLoader& operator=(const CCliprowPluginLoader&) = delete;

    // The plug-in's CreateImporter; raises kErrHostOpenFailed with the loader's text when the
    // library or its export is missing.
    CreateImporterFn Factory();

private:
    std::mutex mutex_; // guards the two below, set once on first use
    void* handle_ = nullptr;
    CreateImporterFn factory_ = nullptr;
};

} // namespace HostServices
