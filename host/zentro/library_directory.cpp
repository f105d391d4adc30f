#include "host/zentro/library_directory.h"

#include <dlfcn.h>

namespace Zentro
{
namespace
{

// An address inside this library that nothing outside it can stand in for (an exported
// function's address may be a program's own stub for it).
void Anchor() {}

} // namespace

std::string HostLibraryDirectory()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&Anchor), &info) || !info.dli_fname)
        return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace Zentro
