// Paths as a project stores them. A project names its files relative to its own directory, so
// that it keeps working wherever it is played from; a user names them relative to the
// directory crix runs in. crix edit turns the second into the first.
#pragma once

#include <string>

namespace Crix
{

// The file a path the user gave in the directory from_dir names, as the project at
// project_path stores it: relative to the project's directory (directories' symbolic links
// followed, the file's own kept). Absolute paths, source descriptions with a scheme
// ("lavfi://...") and the empty path come back unchanged; a query ("?vstreamid=1") is kept.
std::string StoredPath(const std::string& given, const std::string& from_dir,
                       const std::string& project_path);

// The absolute form of path (relative paths are taken from the working directory).
std::string AbsolutePath(const std::string& path);

// True when a path the user gave is a plain file path (no scheme) that names no existing file.
bool NamesMissingFile(const std::string& given);

} // namespace Crix
