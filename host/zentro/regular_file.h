// Local files named by outside input (a project, a source description) are opened only when
// they are regular files: an open of a FIFO blocks until someone writes, and a device such as
// /dev/zero never ends. Sizes come from fstat on the opened file, never from reading to its end.
#pragma once

#include <cstddef>
#include <string>

namespace Zentro
{

// Whether target names a local file rather than a URL ("scheme://...") FFmpeg opens through a
// network protocol.
bool IsLocalPath(const std::string& target);

// Raises kErrHostOpenFailed ("... is not a regular file", "can not read ...") unless path names
// an existing regular file. Opens nothing.
void RequireRegularFile(const std::string& path);

// The name FFmpeg is given for target: a local path, once RequireRegularFile accepts it, behind
// "file:" so that nothing in it is read as a protocol ("pipe:0", "concat:a|b", "fd:3"); a URL
// as it stands.
std::string FFmpegInputName(const std::string& target);

// The whole content of the regular file at path; raises kErrHostOpenFailed when it is not one
// or holds more than max_bytes (what names the kind of file in the message).
std::string ReadRegularFile(const std::string& path, size_t max_bytes, const char* what);

} // namespace Zentro
