// Where the media a timeline names are: its URLs and paths as local paths, and relinking by
// file name in a directory (--media), as editing programs reconnect media moved elsewhere.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Interchange
{

// A target_url as a path: "file://" URLs lose their scheme and host (file://localhost/...,
// percent escapes decoded, "/D:/x" becoming "D:/x"); a plain path stays as written. *is_url is
// set for any other scheme ("http://..."), which stays as written too.
std::string PathOfUrl(const std::string& url, bool* is_url);

// The last component of a path (either separator).
std::string FileNameOf(const std::string& path);

// True when path (relative to base_dir when relative) names an existing file that is not a
// directory.
bool FileExistsFrom(const std::string& path, const std::string& base_dir);

class MediaFinder
{
public:
    // Lists the files in dir once: with recursive, those under it too (at most 8 levels deep;
    // symbolic links to directories are not followed); 200000 files at most. An empty dir finds
    // nothing.
    MediaFinder(const std::string& dir, bool recursive);

    const std::string& Dir() const { return dir_; }

    // A file whose name is name, or whose name without its extension is name (exact case
    // first, then any case); empty when none. When several match, the first in path order is
    // given and *others counts the rest.
    std::string Find(const std::string& name, size_t* others) const;

private:
    std::string dir_;
    std::vector<std::string> paths_;              // sorted
    std::multimap<std::string, size_t> by_name_;  // exact name and stem -> path index
    std::multimap<std::string, size_t> by_lower_; // the same lower-cased
};

} // namespace Interchange
