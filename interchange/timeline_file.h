// Reading a timeline file of an editing program into memory: only a regular file, and no
// larger than any timeline (64 MB, the limit of a project file too), so that a FIFO, a device
// or a huge file neither blocks nor exhausts memory.
#pragma once

#include <cstdint>
#include <string>

namespace Interchange
{

constexpr long long kMaxTimelineFileBytes = 64ll << 20;

// The bytes of the file at path; raises kErrTimelineIo naming path and the reason.
std::string ReadTimelineFile(const std::string& path);

// The line (1-based) that byte offset falls on.
int LineOfOffset(const std::string& text, size_t offset);

} // namespace Interchange
