// What the plug-in needs from the operating system besides the C++ library: loading a library
// at run time and a lock. Like the code-page conversion (code_page.h), the file test
// (file_test.h) and the atomic save (atomic_file.h), each has one implementation per platform
// (platform_posix.cpp, platform_win32.cpp); the build compiles the one for its target.
#pragma once

#include <memory>

namespace KeltoBased
{

// Loads the shared library file `name`, looked for first in the directory of the module that
// holds this code (the plug-in's own library), then by name through the system's search.
// Returns the library's handle, or null when neither loads. The library stays loaded for the
// life of the process.
void* LoadLibraryBesideModule(const char* name);

// The address of the export `name` of a library from LoadLibraryBesideModule; null when the
// library has no such export.
void* FindLibraryExport(void* library, const char* name);

// A non-recursive mutual exclusion lock.
class CPlatformLock
{
public:
    CPlatformLock();
    CPlatformLock(const CPlatformLock&) = delete;
    CPlatformLock& operator=(const CPlatformLock&) = delete;
    ~CPlatformLock();

    void Lock();
    void Unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Holds a lock (none when constructed with null) for the life of the object.
class CPlatformLockHolder
{
public:
    explicit CPlatformLockHolder(CPlatformLock* lock) : lock_(lock)
    {
        if (lock_)
            lock_->Lock();
    }
    CPlatformLockHolder(const CPlatformLockHolder&) = delete;
    CPlatformLockHolder& operator=(const CPlatformLockHolder&) = delete;
    ~CPlatformLockHolder()
    {
        if (lock_)
            lock_->Unlock();
    }

private:
    CPlatformLock* lock_;
};

} // namespace KeltoBased
