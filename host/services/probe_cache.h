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
// - The containers of the first kKeptInputs paths of a Prefetch stay open as probing left them,
//   for the first source of each file (CKeptInput): opening and analysing a container costs a
//   few milliseconds, on the way to a render's first frame.
// - Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/services/av_pointers.h"
#include "host/services/movie_catalog.h"

namespace HostServices
{

class CProbeCache
{
    // A file as it was probed.
    struct Identity
    {
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modified_ns = 0;
        bool operator==(const Identity& other) const;
    };

public:
    static constexpr size_t kMaxEntries = 100000;
    static constexpr size_t kKeptInputs = 8;

    // A container that probing opened and analysed, kept for the first source of its file: it
    // reads as a handle opened and analysed afresh would, since nothing has read from it since.
    // Safe to use from any thread.
    class CKeptInput
    {
    public:
        CKeptInput(const std::string& path, const Identity& identity, InputPtr input);
        // The container, once; null when it was taken already or the file has changed since it
        // was probed (the container is then closed).
        InputPtr Take();

    private:
        std::mutex mutex_;
        const std::string path_;
        const Identity identity_;
        InputPtr input_;
    };

    // What probing found in a file.
    struct Probed
    {
        std::shared_ptr<const CMovieCatalog> catalog;
        std::shared_ptr<CKeptInput> input; // null when none was kept
    };

    // Probes the paths not kept yet, on at most `threads` threads of its own (joined before it
    // returns; 1 or less: on the calling thread). Returns the count of paths now kept.
    size_t Prefetch(const std::vector<std::string>& paths, int threads);
    // What was found in path; an empty catalog when it was not probed or has changed since.
    Probed Find(const std::string& path) const;

private:
    struct Entry
    {
        Identity identity;
        Probed probed;
    };
    // False when the file cannot be examined.
    static bool IdentityOf(const std::string& path, Identity* identity);
    // Whether path is still the file of that identity.
    static bool Unchanged(const std::string& path, const Identity& identity);
    // Probes one path and keeps what it found (nothing when it fails), with its container when
    // keep_input.
    void Probe(const std::string& path, bool keep_input);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace HostServices
