// The file-existence test of the utility library.
#pragma once

namespace KeltoBased
{

// True when path (UTF-8; a relative path is taken from the current directory) names an existing
// file that is not a directory. Clears the calling thread's error object when it starts. A
// failure inside (a path that cannot be converted or expanded) is recorded in the error object
// and gives false, as for a missing file; nothing is thrown.
bool FileExists(const char* path);

} // namespace KeltoBased
