#include "utils/source_path.h"

#include <sys/stat.h>

#include "utils/code_page.h"

namespace KeltoBased
{

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// "/x", "\x" and drive paths ("C:\x", "C:/x") are absolute.
bool IsAbsolute(const std::string& path)
{
    if (!path.empty() && IsSeparator(path[0]))
        return true;
    return path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]) &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// An existing file that is not a directory; stat only, so nothing is opened.
bool Exists(const std::string& utf8_path)
{
    std::string narrow;
    if (!Utf8ToNarrow(utf8_path.c_str(), &narrow) || narrow.empty())
        return false;
    struct stat st;
    return stat(narrow.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

std::string DirectoryOf(const std::string& path)
{
    const size_t last = path.find_last_of("/\\");
    if (last == std::string::npos)
        return std::string();
    return last == 0 ? path.substr(0, 1) : path.substr(0, last);
}

std::string ResolveSourcePath(const std::string& source, const std::string& base_dir)
{
    if (base_dir.empty() || source.find("://") != std::string::npos)
        return source;
    const size_t query = source.find('?');
    const std::string path = source.substr(0, query);
    if (path.empty() || IsAbsolute(path))
        return source;
    const std::string rest = query == std::string::npos ? std::string() : source.substr(query);
    const std::string joined = (IsSeparator(base_dir.back()) ? base_dir : base_dir + "/") + path;
    return Exists(joined) ? joined + rest : source;
}

} // namespace KeltoBased
