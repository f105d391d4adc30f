/*
 * Checks that a path names a regular file before FFmpeg or this code opens it, and reads small
 * files whole under a size limit. ReadRegularFile checks twice, by path before the open and by
 * descriptor after it, because the path may point to something else by then. Failures are raised
 * as kErrHostOpenFailed, and the descriptor is closed by its owner on every way out.
 */
#include "host/zentro/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

// Owns the descriptor it is given. A negative value from a failed open is accepted and not closed.
// Copying is deleted because two owners would close the same number twice, possibly hitting a file
// opened in between.
class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd) : fd_(fd) {}
    ~CFileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

void RequireRegular(const struct stat& info, const std::string& path)
{
    if (!S_ISREG(info.st_mode))
        RaiseHostError(kErrHostOpenFailed, "%s is not a regular file", path.c_str());
}

} // namespace

bool IsLocalPath(const std::string& target)
{
    // Only "://" marks a URL, so "pipe:0" counts as a local path and has to exist as a file of
    // that name.
    return target.find("://") == std::string::npos;
}

void RequireRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &info) != 0)
        RaiseHostError(kErrHostOpenFailed, "can not read %s: %s", path.c_str(),
                       std::strerror(errno));
    RequireRegular(info, path);
}

std::string FFmpegInputName(const std::string& target)
{
    if (!IsLocalPath(target))
        return target;
    RequireRegularFile(target);
    return "file:" + target;
}

std::string ReadRegularFile(const std::string& path, size_t max_bytes, const char* what)
{
    // What is not a regular file is not opened at all; non-blocking, so that a FIFO that
    // slipped in between cannot hold the open.
    RequireRegularFile(path);
    const CFileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0)
        RaiseHostError(kErrHostOpenFailed, "can not open %s: %s", path.c_str(),
                       std::strerror(errno));
    struct stat info
    {
    };
    if (fstat(file.Get(), &info) != 0)
        RaiseHostError(kErrHostOpenFailed, "can not examine %s: %s", path.c_str(),
                       std::strerror(errno));
    RequireRegular(info, path);
    // Checked before the buffer is allocated, so max_bytes also bounds the memory. A file of
    // exactly max_bytes passes.
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > max_bytes)
        RaiseHostError(kErrHostOpenFailed, "%s is larger than a %s may be (%zu bytes)",
                       path.c_str(), what, max_bytes);
    std::string content(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    while (got < content.size())
    {
        // A read may return less than asked or be interrupted by a signal, hence the loop. The
        // size from fstat is its limit, so data appended meanwhile is not read.
        const ssize_t n = read(file.Get(), &content[got], content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseHostError(kErrHostOpenFailed, "can not read %s: %s", path.c_str(),
                           std::strerror(errno));
        if (n == 0)
            break; // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    content.resize(got);
    return content;
}

} // namespace Zentro
