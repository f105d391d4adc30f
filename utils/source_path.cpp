#include "utils/source_path.h"

#include <filesystem>
#include <system_error>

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

namespace fs = std::filesystem;

// The same directory, by what it is rather than by how it is spelt.
bool SameDirectory(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// A relative path from the directory to_dir to file (both absolute, as the system resolves
// them) that reaches file, or empty. The difference of the texts keeps the links the path
// passes through; where a link makes ".." lead elsewhere than the text says, the difference
// of the resolved directories is taken.
fs::path RelativePath(const fs::path& file, const fs::path& to_dir)
{
    std::error_code error;
    const auto reaches = [&](const fs::path& relative)
    { return !relative.empty() && fs::equivalent(to_dir / relative, file, error) && !error; };
    fs::path relative = file.lexically_normal().lexically_relative(to_dir.lexically_normal());
    if (reaches(relative))
        return relative;
    const fs::path file_dir = fs::weakly_canonical(file.parent_path(), error);
    const fs::path base = error ? fs::path() : fs::weakly_canonical(to_dir, error);
    if (error)
        return fs::path();
    relative = (file_dir / file.filename()).lexically_relative(base);
    return reaches(relative) ? relative : fs::path();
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

std::string RebaseSourcePath(const std::string& source, const std::string& from_dir,
                             const std::string& to_dir)
{
    if (from_dir == to_dir)
        return source;
    const std::string resolved = ResolveSourcePath(source, from_dir);
    if (resolved == source)
        return source;
    const size_t query = resolved.find('?');
    const std::string rest = query == std::string::npos ? std::string() : resolved.substr(query);
    try
    {
        std::error_code error;
        const fs::path file = fs::absolute(fs::u8path(resolved.substr(0, query)), error);
        if (error)
            return source;
        const fs::path to = fs::absolute(fs::u8path(to_dir.empty() ? "." : to_dir), error);
        if (error || SameDirectory(fs::u8path(from_dir), to))
            return source;
        const fs::path relative = RelativePath(file, to);
        return (relative.empty() ? file : relative).generic_u8string() + rest;
    }
    catch (const std::exception&)
    {
        // A path that does not convert to the system's form (fs::u8path): left as written.
        return source;
    }
}

} // namespace KeltoBased
