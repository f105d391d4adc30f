/* A library that must never be loaded by playing a project: its constructor leaves a mark file
   at the path in CLIPROW_PROBE_MARK, so a test can tell that it ran. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void LeaveMark(void)
{
    const char* path = getenv("CLIPROW_PROBE_MARK");
    if (path)
    {
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
            close(fd);
    }
}
