// Reading a whole file that outside input names (a project), opened once and examined on the
// opened handle: what is not a regular file (a FIFO, a device, a directory) is refused without
// waiting on it, also when it took the name's place after an earlier check.
#pragma once

#include <cstddef>
#include <string>

namespace KeltoBased
{

enum class FileReadResult
{
    kRead,
    kCannotOpen,
    kNotRegular,
    kTooLarge,
    kReadFailed,
};

// Reads the file at path (narrow, as the system takes it) into *content, at most max_bytes.
FileReadResult ReadRegularFile(const std::string& path, size_t max_bytes, std::string* content);

} // namespace KeltoBased
