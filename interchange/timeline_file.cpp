/*
 * Reads a timeline file through one descriptor and turns byte offsets in the text back into line
 * numbers. Type and size are checked on the opened descriptor, not on the path, so they describe
 * the very file that is then read. Whatever goes wrong is raised as kErrTimelineIo, with the
 * descriptor closed first if it was opened.
 */
#include "interchange/timeline_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interchange/interchange_error.h"

namespace Interchange
{

std::string ReadTimelineFile(const std::string& path)
{
    // Opened without blocking, then checked: a FIFO named as a timeline must not hang here.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Raise(kErrTimelineIo, path + ": " + std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        const bool directory = S_ISDIR(st.st_mode);
        close(fd);
        Raise(kErrTimelineIo, path + (directory ? ": is a directory" : ": not a regular file"));
    }
    if (st.st_size > kMaxTimelineFileBytes)
    {
        close(fd);
        Raise(kErrTimelineIo, path + ": " + std::to_string(st.st_size) +
                                  " bytes is larger than any timeline (64 MB)");
    }
    std::string text;
    // The size only saves reallocations; the loop reads until end of file, whatever fstat said.
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // Saved because close may overwrite errno.
            const int error = errno;
            close(fd);
            Raise(kErrTimelineIo, path + ": " + std::strerror(error));
        }
        if (n == 0)
            break;
        // The file can grow after fstat, so the limit is applied again before each append; exactly
        // 67108864 bytes still pass.
        if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxTimelineFileBytes))
        {
            close(fd);
            Raise(kErrTimelineIo, path + ": larger than any timeline (64 MB)");
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

int LineOfOffset(const std::string& text, size_t offset)
{
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n' ? 1 : 0;
    return line;
}

} // namespace Interchange
