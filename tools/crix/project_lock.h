// ProjectLock: one crix edit at a time per project file. Edits read a project, change it and
// save it over the file; two of them at once would each save what it read and its own change,
// and the one that saves last silently drops the other's. An edit holds an exclusive lock
// (flock) on the file from before it reads until it has saved; the others wait for it and then
// read what it saved. A save replaces the file by a rename, so a waiter that gets the lock of a
// file that is no longer under the name locks the new one instead. A change made meanwhile by
// something that does not take the lock is found before saving: the edit then fails and saves
// nothing.
#pragma once

#include <cstdint>
#include <string>

namespace Crix
{

class ProjectLock
{
public:
    static constexpr int kWaitMs = 60000;

    // Locks the file at path, waiting up to wait_ms for another edit to end. Nothing is locked
    // when there is no file yet (a new project). Throws CommandError (kErrSaveFailed) when the
    // lock is still held after wait_ms.
    explicit ProjectLock(const std::string& path, int wait_ms = kWaitMs);
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Throws CommandError (kErrSaveFailed) when the file under the name is no longer the one
    // read under the lock, or was changed since.
    void RequireUnchanged() const;

private:
    std::string path_;
    int fd_ = -1;
    uint64_t device_ = 0, inode_ = 0;
    int64_t size_ = 0, modified_ns_ = 0;
};

} // namespace Crix
