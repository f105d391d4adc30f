// The POSIX forms of the platform pieces: code pages through iconv, the file test, the atomic
// save, run-time loading with dlopen and the lock.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/guard.h"
#include "utils/atomic_file.h"
#include "utils/code_page.h"
#include "utils/file_read.h"
#include "utils/file_test.h"
#include "utils/platform.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

#define SYSUTILS_MODULE "sysutils"

namespace KeltoBased
{

// ---- code pages ------------------------------------------------------------------------------

namespace
{

struct IconvClose
{
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvClose>;

bool IsPassThroughCodeset(const char* codeset)
{
    // glibc names the "C" locale's codeset ANSI_X3.4-1968; a program that never chose a locale
    // has no narrow code page of its own, and the file system takes the bytes as they are.
    static const char* const kPassThrough[] = {"UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII",
                                               "US-ASCII"};
    if (!codeset || !*codeset)
        return true;
    for (const char* name : kPassThrough)
    {
        if (strcasecmp(codeset, name) == 0)
            return true;
    }
    return false;
}

} // namespace

bool Utf8ToNarrow(const char* utf8, std::string* out)
{
    return Utf8ToCodeset(utf8, nl_langinfo(CODESET), out);
}

bool Utf8ToCodeset(const char* utf8, const char* codeset, std::string* out)
{
    if (!out)
        return false;
    out->clear();
    if (!utf8)
        return false;

    if (IsPassThroughCodeset(codeset))
    {
        out->assign(utf8);
        return true;
    }

    const iconv_t raw = iconv_open(codeset, "UTF-8");
    if (raw == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)))
        return false;
    IconvHandle cd(raw);

    size_t in_left = std::strlen(utf8);
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(utf8);
    std::string result;
    char chunk[256];
    // First the text, then (in == null) the reset sequence of a stateful target encoding.
    for (bool flushing = false;;)
    {
        char* dst = chunk;
        size_t out_left = sizeof chunk;
        const size_t rc =
            flushing ? iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, &dst, &out_left)
                     : iconv(static_cast<iconv_t>(cd.get()), &in, &in_left, &dst, &out_left);
        result.append(chunk, static_cast<size_t>(dst - chunk));
        if (rc == static_cast<size_t>(-1))
        {
            if (errno == E2BIG)
                continue;
            return false; // EILSEQ: not representable; EINVAL: truncated UTF-8 sequence
        }
        if (flushing)
            break;
        flushing = true;
    }
    out->swap(result);
    return true;
}

// ---- file test -------------------------------------------------------------------------------

namespace
{

// The absolute form of a narrow path: relative paths are joined to the current directory.
std::string ExpandPath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd(256, '\0');
    while (!getcwd(&cwd[0], cwd.size()))
    {
        if (errno != ERANGE)
            Zentro::RaiseError(SYSUTILS_MODULE, __LINE__, Zentro::kErrUtilPath,
                               "cannot expand path:%s (%s)", path.c_str(), std::strerror(errno));
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    return cwd + path;
}

} // namespace

bool FileExists(const char* path)
{
    if (Zentro::IKeltoException* thread_error = GetKeltoException())
        thread_error->ClearError();
    return Zentro::Guarded(false, SYSUTILS_MODULE, __LINE__,
                           [&]
                           {
                               if (!path)
                                   Zentro::RaiseError(SYSUTILS_MODULE, __LINE__,
                                                      Zentro::kErrBadPointer, "Bad pointer");
                               std::string narrow;
                               if (!Utf8ToNarrow(path, &narrow))
                                   Zentro::RaiseError(SYSUTILS_MODULE, __LINE__,
                                                      Zentro::kErrUtilPath,
                                                      "cannot convert path:%s", path);
                               if (narrow.empty())
                                   return false;
                               struct stat st;
                               if (stat(ExpandPath(narrow).c_str(), &st) != 0)
                                   return false;
                               return !S_ISDIR(st.st_mode);
                           });
}

// ---- reading a whole file --------------------------------------------------------------------

FileReadResult ReadRegularFile(const std::string& path, size_t max_bytes, std::string* content)
{
    content->clear();
    // Non-blocking: a FIFO opens at once (and is refused below) instead of waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FileReadResult::kCannotOpen;
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0)
        return FileReadResult::kReadFailed;
    if (!S_ISREG(st.st_mode))
        return FileReadResult::kNotRegular;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes)
        return FileReadResult::kTooLarge;
    content->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < content->size())
    {
        const ssize_t n = read(fd, &(*content)[got], content->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FileReadResult::kReadFailed;
        if (n == 0)
            break; // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    content->resize(got);
    return FileReadResult::kRead;
}

// ---- atomic save -----------------------------------------------------------------------------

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

// ---- run-time loading ------------------------------------------------------------------------

namespace
{

// The directory of the binary that holds the plug-in's code, with its trailing slash; empty
// when the loader cannot tell.
std::string ModuleDirectory()
{
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void*>(&LoadLibraryBesideModule), &info) || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

void* LoadLibraryBesideModule(const char* name)
{
    const std::string directory = ModuleDirectory();
    if (!directory.empty())
    {
        if (void* handle = dlopen((directory + name).c_str(), RTLD_NOW))
            return handle;
    }
    return dlopen(name, RTLD_NOW);
}

void* FindLibraryExport(void* library, const char* name)
{
    return dlsym(library, name);
}

// ---- lock ------------------------------------------------------------------------------------

struct CPlatformLock::Impl
{
    std::mutex mutex;
};

CPlatformLock::CPlatformLock() : impl_(new Impl) {}

CPlatformLock::~CPlatformLock() = default;

void CPlatformLock::Lock()
{
    impl_->mutex.lock();
}

void CPlatformLock::Unlock()
{
    impl_->mutex.unlock();
}

} // namespace KeltoBased
