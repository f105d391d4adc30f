/*
 * Keeps an exclusive lock on a project file for the lifetime of an object and remembers which file
 * it was and its state. The constructor opens and locks, then checks that the path still leads to
 * the locked file, and starts over if not. RequireUnchanged belongs before the save, since a save
 * by rename puts a different inode under the name.
 */
#include "tools/crix/project_lock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{
namespace
{

int64_t ModifiedNs(const struct stat& st)
{
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

ProjectLock::ProjectLock(const std::string& path, int wait_ms) : path_(path)
{
    // Set once, outside the loop, so starting over on a replaced file does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;)
    {
        // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; O_CLOEXEC keeps
        // executed programs from inheriting the descriptor and with it the lock.
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            return; // nothing there yet, or nothing to read: the reader says what is wrong
        struct stat held;
        // Leaves inode_ at 0, which makes RequireUnchanged do nothing; the destructor closes the
        // descriptor.
        if (fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode))
            break; // not a project to edit either
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0)
        {
            // Ends only the inner loop: the identity is still recorded below, so RequireUnchanged
            // keeps working without a lock.
            if (errno != EWOULDBLOCK && errno != EINTR)
                break; // a file system without locks: edits are not kept apart there
            if (std::chrono::steady_clock::now() >= deadline)
            {
                // The destructor does not run when the constructor throws, so the descriptor is
                // closed here.
                close(fd_);
                fd_ = -1;
                throw CommandError(Zentro::kErrSaveFailed,
                                   path +
                                       " is being edited by another crix edit (still locked "
                                       "after " +
                                       std::to_string(wait_ms / 1000) + " s); nothing was changed");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The edit that held it may have saved: the name then leads to a new file.
        struct stat named;
        if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
        {
            device_ = uint64_t(named.st_dev);
            inode_ = uint64_t(named.st_ino);
            size_ = int64_t(named.st_size);
            modified_ns_ = ModifiedNs(named);
            return;
        }
        close(fd_);
        fd_ = -1;
    }
}

ProjectLock::~ProjectLock()
{
    if (fd_ >= 0)
        close(fd_);
}

void ProjectLock::RequireUnchanged() const
{
    if (fd_ < 0 || inode_ == 0)
        return;
    struct stat named;
    if (stat(path_.c_str(), &named) == 0 && uint64_t(named.st_dev) == device_ &&
        uint64_t(named.st_ino) == inode_ && int64_t(named.st_size) == size_ &&
        ModifiedNs(named) == modified_ns_)
        return;
    throw CommandError(Zentro::kErrSaveFailed,
                       path_ + " was changed by another program while this edit ran; nothing "
                               "was saved (run the edit again)");
}

} // namespace Crix
