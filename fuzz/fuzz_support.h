// What the fuzz targets share: a private directory per fuzzing process for the files a target
// writes its input into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace CliprowFuzz
{

// Path of name inside the process's private directory (made on first use, removed at exit).
std::string WorkFile(const std::string& name);

// Writes bytes into the file at path.
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);

// Splits data at the first occurrence of separator; the rest is empty when there is none.
void SplitAt(const uint8_t* data, size_t size, char separator, std::string* first,
             std::string* rest);

} // namespace CliprowFuzz
