// Probes kept by path, and the prober filling them side by side.
#include "host/services/probe_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "host/services/importer_probe.h"
#include "host/services/project_nesting.h"

namespace HostServices
{

// All four fields count: a file replaced by one of equal size and time normally differs by inode,
// and one rewritten in place by its size or time.
bool CProbeCache::Identity::operator==(const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns;
}

bool CProbeCache::IdentityOf(const std::string& path, Identity* identity)
{
    std::error_code error;
    const std::filesystem::path file(path);
    // Directories, devices and missing paths stop here. *identity is written only after the checks
    // below have passed, so a false result leaves it untouched.
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    const FileIdentity id = IdentifyFile(path);
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return false;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error)
        return false;
    identity->device = id.device;
    identity->inode = id.inode;
    identity->size = static_cast<int64_t>(size);
    identity->modified_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return true;
}

bool CProbeCache::Unchanged(const std::string& path, const Identity& identity)
{
    Identity now;
    return IdentityOf(path, &now) && now == identity;
}

CProbeCache::CKeptInput::CKeptInput(const std::string& path, const Identity& identity,
                                    InputPtr input)
    : path_(path), identity_(identity), input_(std::move(input))
{
}

InputPtr CProbeCache::CKeptInput::Take()
{
    InputPtr input;
    {
        // The first caller moves the container out and a later one finds null; the file itself is
        // examined after the lock is released.
        const std::lock_guard<std::mutex> lock(mutex_);
        input = std::move(input_);
    }
    return input && Unchanged(path_, identity_) ? std::move(input) : nullptr;
}

void CProbeCache::Probe(const std::string& path, bool keep_input)
{
    Entry entry;
    // Taken before the file is opened: if the file changes during the probe, the entry keeps the
    // older identity and Find rejects it.
    if (!IdentityOf(path, &entry.identity))
        return;
    try
    {
        if (ChooseImporterForFile(path) != "FFmpegImporter")
            return;
        InputPtr input = OpenInput(path);
        // The catalog is built before CKeptInput takes the container over; without keep_input the
        // container closes at the end of this block.
        entry.probed.catalog = std::make_shared<const CMovieCatalog>(input.get());
        if (keep_input)
            entry.probed.input =
                std::make_shared<CKeptInput>(path, entry.identity, std::move(input));
    }
    catch (...)
    {
        return; // the importer opening it meets the failure and reports it
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Checked again, since Prefetch calls running at once each counted the free room before
    // probing.
    if (entries_.size() < kMaxEntries)
        entries_[path] = std::move(entry);
}

size_t CProbeCache::Prefetch(const std::vector<std::string>& paths, int threads)
{
    std::vector<std::string> wanted;
    {
        std::set<std::string> seen;
        const std::lock_guard<std::mutex> lock(mutex_);
        // Queued paths count along with kept ones: with 99998 entries, at most two more are
        // queued. seen drops duplicates within this call.
        for (const std::string& path : paths)
            if (wanted.size() + entries_.size() < kMaxEntries && !entries_.count(path) &&
                seen.insert(path).second)
                wanted.push_back(path);
    }
    std::atomic<size_t> next{0};
    auto work = [&]
    {
        // The atomic counter hands each index to one thread, and wanted does not change while they
        // run, so it needs no lock.
        for (size_t i; (i = next++) < wanted.size();)
            Probe(wanted[i], i < kKeptInputs);
    };
    // Three wanted paths and eight threads give 3: two workers and the calling thread. With
    // nothing wanted it is 0, and work returns at once.
    const size_t count = std::min(wanted.size(), static_cast<size_t>(std::max(threads, 1)));
    std::vector<std::thread> workers;
    for (size_t i = 1; i < count; ++i)
    {
        try
        {
            workers.emplace_back(work);
        }
        catch (const std::system_error&)
        {
            break; // the threads there are probe everything
        }
    }
    work(); // the calling thread is one of them
    for (std::thread& worker : workers)
        worker.join();
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

CProbeCache::Probed CProbeCache::Find(const std::string& path) const
{
    Probed probed;
    Identity identity;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(path);
        if (it == entries_.end())
            return Probed();
        // Copied under the lock so that examining the file does not hold up other threads. The
        // copies share one CKeptInput, so a single finder gets its container.
        probed = it->second.probed;
        identity = it->second.identity;
    }
    return Unchanged(path, identity) ? probed : Probed();
}

} // namespace HostServices
