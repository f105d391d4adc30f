/*
 * Gives the fuzz targets one temporary directory per process and helpers to fill it. WorkFile
 * makes the directory on first use and records each path it hands out; WriteBytes then writes to
 * such a path. At exit the static directory object deletes the recorded paths and then itself.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include <unistd.h>

namespace CliprowFuzz
{
namespace
{

struct Directory
{
    Directory()
    {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/cliprow-fuzz-XXXXXX";
        if (!mkdtemp(&path[0]))
            std::abort();
    }
    ~Directory()
    {
        for (const std::string& file : files)
            unlink(file.c_str());
        // rmdir removes only an empty directory, so a file created there without WorkFile would
        // keep it on disk.
        rmdir(path.c_str());
    }
    std::string path;
    std::set<std::string> files;
};

Directory& TheDirectory()
{
    static Directory dir;
    return dir;
}

} // namespace

std::string WorkFile(const std::string& name)
{
    Directory& dir = TheDirectory();
    const std::string path = dir.path + "/" + name;
    dir.files.insert(path);
    return path;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    // Empty input skips fwrite and leaves the file truncated to zero bytes.
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

void SplitAt(const uint8_t* data, size_t size, char separator, std::string* first,
             std::string* rest)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    // Later separators stay in the rest: "a,b,c" split at ',' gives "a" and "b,c".
    const size_t at = all.find(separator);
    *first = all.substr(0, at);
    *rest = at == std::string::npos ? std::string() : all.substr(at + 1);
}

} // namespace CliprowFuzz
