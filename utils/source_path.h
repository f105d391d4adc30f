// Where the file a project names lies. Paths in a project are written relative to the
// project file's directory; older projects were written relative to the directory the player
// ran in, so that is where a path is looked up when the project-relative file does not exist.
#pragma once

#include <string>

namespace KeltoBased
{

// The directory part of a project file's path, without the final separator ("a/b/p.crix" ->
// "a/b", "/p.crix" -> "/"); empty when the path names no directory.
std::string DirectoryOf(const std::string& path);

// The source description text (a plain path or "[scheme://]path[?query]") with a relative path
// looked up: base_dir/path when that file exists, else the text unchanged (a path that exists
// relative to the working directory, or that names no file: the host then reports it as the
// project wrote it). Texts with a scheme, absolute paths, empty paths and an empty base_dir
// come back unchanged; the query is kept as it stands. Never fails.
std::string ResolveSourcePath(const std::string& source, const std::string& base_dir);

} // namespace KeltoBased
