// Where the host's shared libraries lie: the directory libzentro was loaded from. The plug-in
// (libcliprow.so) and the overlay library are installed beside it, whether a program links the
// host library or, as crix does, the host's code itself.
#pragma once

#include <string>

namespace Zentro
{

// The directory without a trailing slash; "." when the loader cannot say.
std::string HostLibraryDirectory();

} // namespace Zentro
