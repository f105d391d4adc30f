#include "timeline/loading_projects.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "base/base_exception.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

// Device and inode: the file's identity, whatever path names it.
using FileIdentity = std::pair<uint64_t, uint64_t>;

thread_local std::vector<FileIdentity> loading;

} // namespace

CLoadingProject::CLoadingProject(const std::string& path)
{
    struct stat info
    {
    };
    // A file that cannot be examined cannot be read either; the reader reports that. Where the
    // system gives no inode numbers (they read 0), files are told apart by nothing here.
    const bool examined = stat(path.c_str(), &info) == 0;
    const FileIdentity identity = examined && info.st_ino != 0
                                      ? FileIdentity(uint64_t(info.st_dev), uint64_t(info.st_ino))
                                      : FileIdentity(0, 0);
    if (examined && !S_ISREG(info.st_mode))
        CLIPROW_RAISE(kErrBadFile, "Bad crix file: %s is not a regular file", path.c_str());
    if (examined && info.st_size > kMaxProjectFileBytes)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file: %s is larger than %lld bytes", path.c_str(),
                      static_cast<long long>(kMaxProjectFileBytes));
    if (identity != FileIdentity(0, 0) &&
        std::find(loading.begin(), loading.end(), identity) != loading.end())
        CLIPROW_RAISE(kErrBadFile, "Bad crix file: %s contains itself", path.c_str());
    if (loading.size() >= kMaxLoadingProjects)
        CLIPROW_RAISE(kErrBadFile, "Bad crix file: %s is nested deeper than %u projects",
                      path.c_str(), static_cast<unsigned>(kMaxLoadingProjects));
    loading.push_back(identity);
}

CLoadingProject::~CLoadingProject()
{
    loading.pop_back();
}

} // namespace Zentro
