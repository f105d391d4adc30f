// The projects the calling thread is loading, innermost last. Loading a project probes its
// items through the host, and an item that is itself a project is loaded in turn on the same
// thread; a project met again in that chain (the same file, however it is spelt) or a chain
// deeper than kMaxLoadingProjects fails to load with kErrBadFile instead of recursing. So does a
// path that is not a regular file (a FIFO would block the read, a device never end) or one
// larger than any project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zentro
{

constexpr size_t kMaxLoadingProjects = 8;
// A project file is text of a few kilobytes per item; anything this large is not one.
constexpr long long kMaxProjectFileBytes = 64ll << 20;

class CLoadingProject
{
public:
    // Enters path (raises as described above when it may not).
    explicit CLoadingProject(const std::string& path);
    ~CLoadingProject();
    CLoadingProject(const CLoadingProject&) = delete;
    CLoadingProject& operator=(const CLoadingProject&) = delete;
};

} // namespace Zentro
