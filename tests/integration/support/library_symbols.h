// What a built library or program shows the dynamic loader: the symbols it exports and the
// libraries it asks for, read with binutils.
#pragma once

#include <string>
#include <vector>

namespace IntegrationSupport
{

// The defined dynamic symbols of a library (nm -D --defined-only), by name. What nm says that
// is not a symbol line is added to *error.
std::vector<std::string> ExportedSymbols(const std::string& path, std::string* error);

// The libraries a program or library names as needed (its DT_NEEDED entries), as written.
std::vector<std::string> NeededLibraries(const std::string& path, std::string* error);

} // namespace IntegrationSupport
