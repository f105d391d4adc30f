#include "host/zentro/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/zentro/host_error.h"
#include "host/zentro/opened_inputs.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

void RequireRegular(const struct stat& info, const std::string& path)
{
    if (!S_ISREG(info.st_mode))
        RaiseHostError(kErrHostOpenFailed, "%s is not a regular file", path.c_str());
}

// Reads up to size bytes at the descriptor's position; fewer only at the end of the file.
size_t ReadFully(int fd, char* data, size_t size, const std::string& path)
{
    size_t got = 0;
    while (got < size)
    {
        const ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseHostError(kErrHostOpenFailed, "can not read %s: %s", path.c_str(),
                           std::strerror(errno));
        if (n == 0)
            break; // the end, or the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    return got;
}

} // namespace

CRegularFile::CRegularFile(const std::string& path) : path_(path)
{
    // What is plainly not a regular file is not opened at all (opening some devices does
    // something by itself); the descriptor's own fstat below is what decides.
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
        RaiseHostError(kErrHostOpenFailed, "can not read %s: %s", path.c_str(),
                       std::strerror(errno));
    RequireRegular(info, path);
    // Non-blocking, so that a FIFO swapped in meanwhile cannot hold the open; no controlling
    // terminal from a terminal device swapped in either.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        RaiseHostError(kErrHostOpenFailed, "can not open %s: %s", path.c_str(),
                       std::strerror(errno));
    try
    {
        if (fstat(fd_, &info) != 0)
            RaiseHostError(kErrHostOpenFailed, "can not examine %s: %s", path.c_str(),
                           std::strerror(errno));
        RequireRegular(info, path);
        // Reads of a regular file never wait anyway; the flag goes so that nothing reading
        // through the descriptor meets EAGAIN.
        const int flags = fcntl(fd_, F_GETFL);
        if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
            RaiseHostError(kErrHostOpenFailed, "can not read %s: %s", path.c_str(),
                           std::strerror(errno));
    }
    catch (...)
    {
        close(fd_);
        throw;
    }
    NoteOpenedInput(uint64_t(info.st_dev), uint64_t(info.st_ino));
}

CRegularFile::~CRegularFile()
{
    close(fd_);
}

int64_t CRegularFile::Size() const
{
    struct stat info
    {
    };
    return fstat(fd_, &info) == 0 ? int64_t(info.st_size) : -1;
}

std::string ReadRegularFile(const std::string& path, size_t max_bytes, const char* what)
{
    const CRegularFile file(path);
    const int64_t size = file.Size();
    if (size < 0 || static_cast<unsigned long long>(size) > max_bytes)
        RaiseHostError(kErrHostOpenFailed, "%s is larger than a %s may be (%zu bytes)",
                       path.c_str(), what, max_bytes);
    std::string content(static_cast<size_t>(size), '\0');
    content.resize(ReadFully(file.Descriptor(), &content[0], content.size(), path));
    return content;
}

std::string ReadFileHead(const std::string& path, size_t max_bytes)
{
    const CRegularFile file(path);
    std::string head(max_bytes, '\0');
    head.resize(ReadFully(file.Descriptor(), &head[0], head.size(), path));
    return head;
}

} // namespace Zentro
