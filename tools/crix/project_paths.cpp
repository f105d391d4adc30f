#include "tools/crix/project_paths.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace Crix
{

namespace
{

namespace fs = std::filesystem;

bool HasScheme(const std::string& text)
{
    return text.find("://") != std::string::npos;
}

// The path of a description without its query.
std::string PathPart(const std::string& text)
{
    return text.substr(0, text.find('?'));
}

} // namespace

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string StoredPath(const std::string& given, const std::string& from_dir,
                       const std::string& project_path)
{
    const std::string path = PathPart(given);
    if (path.empty() || HasScheme(given) || path[0] == '/')
        return given;
    // Symbolic links on the way to either directory are followed, so ".." leads where it
    // should; a file that is itself a link stays the link the user named.
    const fs::path file = (fs::path(from_dir) / path).lexically_normal();
    std::error_code error;
    const fs::path file_dir = fs::weakly_canonical(file.parent_path(), error);
    const fs::path base =
        error ? fs::path() : fs::weakly_canonical(fs::path(project_path).parent_path(), error);
    if (error || file.filename().empty())
        return given;
    const fs::path relative = (file_dir / file.filename()).lexically_relative(base);
    if (relative.empty())
        return given;
    return relative.string() + given.substr(path.size());
}

bool NamesMissingFile(const std::string& given)
{
    const std::string path = PathPart(given);
    struct stat st;
    return !path.empty() && !HasScheme(given) && stat(path.c_str(), &st) != 0;
}

} // namespace Crix
