/*
 * Tells whether a UTF-8 path names something that exists and is not a directory. The path is
 * converted to the narrow code page, made absolute against the current directory and then looked
 * up with stat. A null path, a failed conversion or an unreadable current directory raises an
 * error inside the guarded body, while a failed lookup is a plain false.
 */
#include "utils/file_test.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/guard.h"
#include "utils/code_page.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

#define SYSUTILS_MODULE "sysutils"

namespace KeltoBased
{

namespace
{

// The absolute form of a narrow path: relative paths are joined to the current directory.
std::string ExpandPath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd(256, '\0');
    // ERANGE means the buffer is too small, so it doubles (256, 512, 1024) until the directory
    // fits.
    while (!getcwd(&cwd[0], cwd.size()))
    {
        if (errno != ERANGE)
            Zentro::RaiseError(SYSUTILS_MODULE, __LINE__, Zentro::kErrUtilPath,
                               "cannot expand path:%s (%s)", path.c_str(), std::strerror(errno));
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    // The root directory already ends in a slash, so "a" becomes "/a" there and not "//a".
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    return cwd + path;
}

} // namespace

bool FileExists(const char* path)
{
    if (Zentro::IKeltoException* thread_error = GetKeltoException())
        thread_error->ClearError();
    return Zentro::Guarded(false, SYSUTILS_MODULE, __LINE__,
                           [&]
                           {
                               if (!path)
                                   Zentro::RaiseError(SYSUTILS_MODULE, __LINE__,
                                                      Zentro::kErrBadPointer, "Bad pointer");
                               std::string narrow;
                               if (!Utf8ToNarrow(path, &narrow))
                                   Zentro::RaiseError(SYSUTILS_MODULE, __LINE__,
                                                      Zentro::kErrUtilPath,
                                                      "cannot convert path:%s", path);
                               // Expanding an empty path would yield the current directory itself.
                               if (narrow.empty())
                                   return false;
                               struct stat st;
                               // stat follows symbolic links, so a dangling link counts as absent,
                               // as does a path whose directories may not be searched.
                               if (stat(ExpandPath(narrow).c_str(), &st) != 0)
                                   return false;
                               return !S_ISDIR(st.st_mode);
                           });
}

} // namespace KeltoBased
