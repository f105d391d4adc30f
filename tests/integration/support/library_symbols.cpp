/*
 * Runs binutils through the shell and picks names out of what they print. Both public functions go
 * through one helper that returns the output as lines, with stderr mixed in, so complaints of the
 * tool arrive among the data. Trouble is appended to *error as text, and the names read so far are
 * still returned.
 */
#include "support/library_symbols.h"

#include <cstdio>
#include <memory>

namespace IntegrationSupport
{
namespace
{

struct PipeClose
{
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// The output lines of command; *error says when it cannot run.
std::vector<std::string> OutputLines(const std::string& command, std::string* error)
{
    std::vector<std::string> lines;
    std::unique_ptr<FILE, PipeClose> pipe(popen((command + " 2>&1").c_str(), "r"));
    if (!pipe)
    {
        *error += "cannot run " + command;
        return lines;
    }
    char line[4096];
    // fgets keeps the newline, and a line of more than 4095 characters comes back in several
    // pieces.
    while (std::fgets(line, sizeof line, pipe.get()))
        lines.emplace_back(line);
    return lines;
}

} // namespace

std::vector<std::string> ExportedSymbols(const std::string& path, std::string* error)
{
    std::vector<std::string> names;
    for (const std::string& line : OutputLines("nm -D --defined-only '" + path + "'", error))
    {
        // "<address> <type> <name>"; a line of another form is nm complaining.
        char address[64], type[8], name[3000];
        if (std::sscanf(line.c_str(), "%63s %7s %2999s", address, type, name) == 3)
            names.push_back(name);
        else
            *error += line;
    }
    return names;
}

std::vector<std::string> NeededLibraries(const std::string& path, std::string* error)
{
    std::vector<std::string> names;
    const std::string marker = "Shared library: [";
    for (const std::string& line : OutputLines("readelf -d '" + path + "'", error))
    {
        const size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        // The marker is 17 characters long; "Shared library: [libc.so.6]" gives "libc.so.6".
        const size_t start = at + marker.size();
        const size_t end = line.find(']', start);
        if (end != std::string::npos)
            names.push_back(line.substr(start, end - start));
    }
    // Lines without the marker are skipped silently, so an empty result is what reports a failed
    // readelf.
    if (names.empty())
        *error += "readelf names no needed library of " + path;
    return names;
}

} // namespace IntegrationSupport
