/*
 * Turns the media references of a timeline into local paths and finds moved files by name.
 * MediaFinder walks its directory once, in the constructor, and indexes the sorted paths by name
 * and by stem, in exact and in lower case. Find then works from these indexes alone, so files
 * added later are not seen. The indexes hold positions in paths_, which must not be reordered once
 * they are filled.
 */
#include "interchange/media_finder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include <sys/stat.h>

namespace Interchange
{

namespace
{

namespace fs = std::filesystem;

constexpr int kMaxDepth = 8;
constexpr size_t kMaxFiles = 200000;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes escapes such as %20 (2 * 16 + 0 = 32, a space). Incomplete or non-hex ones stay as
// written, and so does %00, since a NUL would cut the path short in C calls such as stat.
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size())
        {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0 && (hi || lo))
            {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A leading dot does not start an extension: ".mov" is its own stem, and "a.b.mov" gives "a.b".
std::string StemOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

std::string PathOfUrl(const std::string& url, bool* is_url)
{
    *is_url = false;
    const std::string scheme = "file://";
    if (url.size() >= scheme.size() && Lower(url.substr(0, scheme.size())) == scheme)
    {
        std::string rest = url.substr(scheme.size());
        // file://host/path: the host part (usually empty or "localhost") goes.
        const size_t slash = rest.find('/');
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        std::string path = PercentDecoded(rest);
        if (path.size() >= 3 && path[0] == '/' &&
            std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
            path.erase(0, 1); // /D:/media/x.mov names a drive
        return path;
    }
    if (url.find("://") != std::string::npos)
        *is_url = true;
    return url;
}

std::string FileNameOf(const std::string& path)
{
    const size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? path : path.substr(last + 1);
}

bool FileExistsFrom(const std::string& path, const std::string& base_dir)
{
    if (path.empty())
        return false;
    const bool absolute = path[0] == '/';
    const std::string full = absolute || base_dir.empty() ? path : base_dir + "/" + path;
    struct stat st;
    // stat follows symbolic links, so a link counts as what it points to.
    return stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

MediaFinder::MediaFinder(const std::string& dir, bool recursive) : dir_(dir)
{
    if (dir.empty())
        return;
    std::error_code error;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        // Entries directly in dir have depth 0. This must be called before the increment, which
        // would otherwise enter the directory.
        if (!recursive || it.depth() >= kMaxDepth)
            it.disable_recursion_pending();
        // A separate error code, so that one entry that cannot be examined is skipped without
        // ending the walk.
        std::error_code type_error;
        if (!it->is_regular_file(type_error) || type_error)
            continue;
        paths_.push_back(it->path().string());
        if (paths_.size() >= kMaxFiles)
            break;
    }
    std::sort(paths_.begin(), paths_.end());
    for (size_t i = 0; i < paths_.size(); ++i)
    {
        const std::string name = FileNameOf(paths_[i]);
        // A set, because a name without an extension equals its stem and would otherwise be
        // indexed twice and counted as its own rival.
        std::set<std::string> keys = {name, StemOf(name)};
        for (const std::string& key : keys)
        {
            by_name_.emplace(key, i);
            by_lower_.emplace(Lower(key), i);
        }
    }
}

std::string MediaFinder::Find(const std::string& name, size_t* others) const
{
    *others = 0;
    if (name.empty())
        return std::string();
    for (const auto* index : {&by_name_, &by_lower_})
    {
        const std::string key = index == &by_name_ ? name : Lower(name);
        auto range = index->equal_range(key);
        if (range.first == range.second)
            continue;
        // Exact file names before stems: the shortest name of those matching.
        size_t best = range.first->second;
        size_t count = 0;
        for (auto it = range.first; it != range.second; ++it, ++count)
        {
            const std::string candidate = FileNameOf(paths_[it->second]);
            const std::string current = FileNameOf(paths_[best]);
            // Length decides first, path order only between equal lengths. For "clip", a file
            // named "clip" beats "clip.mov", and "b/clip.mov" beats "a/clip.mpeg".
            if (candidate.size() < current.size() ||
                (candidate.size() == current.size() && it->second < best))
                best = it->second;
        }
        *others = count - 1;
        return paths_[best];
    }
    return std::string();
}

} // namespace Interchange
