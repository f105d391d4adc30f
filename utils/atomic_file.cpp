#include "utils/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeltoBased
{

namespace
{

// The directory part of path with its trailing separator ("" for a bare file name).
std::string DirectoryOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the bytes go: the file a symbolic link names rather than the link itself.
std::string ResolveTarget(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path; // a dangling link: it is replaced like a missing file
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// Creates a new file with a name nobody else uses next to target. O_EXCL makes the name ours;
// mode 0666 lets the umask decide the permissions as it would for a direct create.
int CreateTemporary(const std::string& target, std::string* name)
{
    static std::atomic<unsigned> counter{0};
    const std::string prefix = DirectoryOf(target) + ".cliprow-save-";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), "%ld-%u-%lx", static_cast<long>(getpid()),
                      counter.fetch_add(1), static_cast<unsigned long>(std::time(nullptr)));
        *name = prefix + suffix;
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes the rename itself durable. Best effort: the new contents are complete either way.
void SyncDirectory(const std::string& target)
{
    const std::string dir = DirectoryOf(target);
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const std::string& path, const char* data, size_t size)
{
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    const std::string target = ResolveTarget(path);
    std::string temporary;
    const int fd = CreateTemporary(target, &temporary);
    if (fd < 0)
        return false;

    struct stat existing;
    bool ok = true;
    if (stat(target.c_str(), &existing) == 0)
    {
        // rename() would succeed over an empty directory and lose it; refuse as a plain
        // create would.
        if (S_ISDIR(existing.st_mode))
        {
            errno = EISDIR;
            ok = false;
        }
        else if (access(target.c_str(), W_OK) != 0)
        {
            ok = false; // a write-protected project stays protected
        }
        else
        {
            ok = fchmod(fd, existing.st_mode & 07777) == 0;
            if (ok && (existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
                fchown(fd, existing.st_uid, existing.st_gid) != 0)
            {
                // Only the superuser may give the file back to its owner; anyone else owns
                // what they could write anyway, so the new file stays theirs.
            }
        }
    }
    ok = ok && WriteAll(fd, data, size) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    // close can report a deferred write error (network file systems): it counts too.
    if (close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    SyncDirectory(target);
    return true;
}

} // namespace KeltoBased
