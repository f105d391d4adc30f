// Replacing a file's contents all at once.
#pragma once

#include <cstddef>
#include <string>

namespace KeltoBased
{

// Writes size bytes of data to a new temporary file in path's directory, flushes it to the
// disk and renames it over path. Either path ends up holding exactly data, or (on any failure:
// the directory is missing or not writable, the disk is full, path is a directory or a file
// the caller may not write) path is left as it was and the temporary file is removed. A path
// that is a symbolic link has the file it points to replaced. An existing file's permission
// bits (and, where the caller may, its owner) are kept; a new file gets 0666 less the umask,
// as a plain create would. Returns false on failure, with errno set. On Windows path is in the
// ANSI code page; the new file replaces the old one with MoveFileExW (write-through) and takes
// the folder's default security, a symbolic link is replaced rather than followed, and a
// read-only file counts as one the caller may not write.
bool ReplaceFileContents(const std::string& path, const char* data, size_t size);

} // namespace KeltoBased
