/*
 * Keeps a list, one per thread, of the projects being opened or read, and refuses a project that
 * would recurse or nest too far. Opening makes its three checks first and only then counts the
 * project and lists it through the constructor; the destructor takes it out. Scopes must end in
 * reverse order on the thread that made them, because the destructor removes whatever entry is
 * last.
 */
#include "host/services/project_nesting.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

struct NestingChain
{
    std::vector<FileIdentity> projects;
    size_t opens = 0; // since the chain was last empty
};

// Nesting is a call chain, so it is the calling thread's.
thread_local NestingChain chain;

} // namespace

FileIdentity IdentifyFile(const std::string& path)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
        return FileIdentity{};
    return FileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

CProjectNestingScope CProjectNestingScope::Opening(const std::string& path)
{
    const FileIdentity identity = IdentifyFile(path);
    // Files that could not be examined share the zero identity and would match each other, so they
    // skip this test but still count towards the depth.
    if (identity.Known() &&
        std::find(chain.projects.begin(), chain.projects.end(), identity) != chain.projects.end())
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed,
                               "project %s contains itself (directly or through a nested project)",
                               path.c_str());
    if (chain.projects.size() >= kMaxProjectNesting)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed,
                               "project %s is nested deeper than %zu projects", path.c_str(),
                               kMaxProjectNesting);
    // The count does not fall when a project leaves: an outer project opening three others in turn
    // reaches 4, though the list holds at most 2.
    if (chain.opens >= kMaxNestedOpens)
        Zentro::RaiseHostError(Zentro::kErrHostOpenFailed,
                               "project %s: too many nested projects (more than %zu)", path.c_str(),
                               kMaxNestedOpens);
    ++chain.opens;
    return CProjectNestingScope(identity);
}

CProjectNestingScope::CProjectNestingScope(const FileIdentity& identity)
    : identity_(identity), entered_(true)
{
    chain.projects.push_back(identity);
}

CProjectNestingScope::CProjectNestingScope(CProjectNestingScope&& other) noexcept
    : identity_(other.identity_), entered_(other.entered_)
{
    other.entered_ = false;
}

CProjectNestingScope::~CProjectNestingScope()
{
    if (!entered_)
        return;
    chain.projects.pop_back();
    if (chain.projects.empty())
        chain.opens = 0;
}

} // namespace HostServices
