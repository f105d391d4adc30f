// The timeline plug-in (libcliprow.so), loaded at run time the way any host loads an importer
// plug-in: dlopen, then its one export CreateImporter.
#pragma once

#include <string>

#include "zentro/importer.h"

namespace Crix
{

class PluginLibrary
{
public:
    // Looks for the library next to the program first (../lib/libcliprow.so and
    // ./libcliprow.so relative to the executable), then by name through the loader's search
    // path. Throws CommandError naming every place tried when none loads or the export is
    // missing.
    PluginLibrary();
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    CreateImporterFn Factory() const { return factory_; }
    const std::string& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    CreateImporterFn factory_ = nullptr;
    std::string path_;
};

// The directory holding the running executable (from /proc/self/exe), without a trailing
// slash; empty when it cannot be found.
std::string ExecutableDirectory();

} // namespace Crix
