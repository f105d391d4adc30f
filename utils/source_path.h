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

// The source description text as a project saved into to_dir must hold it to name the file it
// names in a project read from from_dir (empty to_dir: the working directory). A relative path
// that ResolveSourcePath finds in from_dir is rewritten relative to to_dir (absolute when no
// relative path leads there, as to another drive), keeping its query; every other text comes
// back unchanged: texts with a scheme, absolute and empty paths, paths found only through the
// working directory or nowhere, and any text when both directories are the same. Symbolic
// links the path names stay as named where the rewritten path still reaches the same file.
// Never fails: a directory that cannot be examined leaves the text unchanged.
std::string RebaseSourcePath(const std::string& source, const std::string& from_dir,
                             const std::string& to_dir);

} // namespace KeltoBased
