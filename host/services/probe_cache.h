// CProbeCache: what probing found in media files, kept by path for the importers by file that
// follow, and the prober that fills it for many files at once on a few threads.
// A project of thousands of items of distinct files opens each of them once to learn its
// properties, and a reader of the project's items (crix info) once more: probing them one after
// another is most of its time. Prefetch probes them side by side beforehand; an importer by file
// of a path found here then describes its movies without opening the file again, and its first
// source opens the file itself.
// - An entry holds the movies of the container (CMovieCatalog, plain values) and the file's
//   identity when it was probed (device, inode, size, modification time): an entry whose file
//   has changed since, or is gone, is not used.
// - Only files the FFmpeg importer plays are kept, and only those that opened: a file that
//   fails is opened again by its importer, which reports the failure as before.
// - At most kMaxEntries are kept; Prefetch probes at most that many paths.
// - Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/services/movie_catalog.h"

namespace HostServices
{

class CProbeCache
{
public:
    static constexpr size_t kMaxEntries = 100000;

    // Probes the paths not kept yet, on at most `threads` threads of its own (joined before it
    // returns; 1 or less: on the calling thread). Returns the count of paths now kept.
    size_t Prefetch(const std::vector<std::string>& paths, int threads);
    // The movies found in path, or null when it was not probed or has changed since.
    std::shared_ptr<const CMovieCatalog> Find(const std::string& path) const;

private:
    struct Identity
    {
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modified_ns = 0;
        bool operator==(const Identity& other) const;
    };
    struct Entry
    {
        Identity identity;
        std::shared_ptr<const CMovieCatalog> catalog;
    };
    // False when the file cannot be examined.
    static bool IdentityOf(const std::string& path, Identity* identity);
    // Probes one path and keeps what it found (nothing when it fails).
    void Probe(const std::string& path);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace HostServices
