// Local files named by outside input (a project, a source description) are read only when they
// are regular files: an open of a FIFO blocks until someone writes, and a device such as
// /dev/zero never ends. Each file is opened once, without waiting (O_NONBLOCK), examined on the
// opened descriptor (fstat) and read through that descriptor only, so that nothing swapped in
// under the name between a check and an open can hold the open or be read instead. Sizes come
// from fstat on the opened file, never from reading to its end. Every file opened here is noted
// as an input of the process (opened_inputs.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zentro
{

// An opened regular file, read through its descriptor; closed by the destructor.
class CRegularFile
{
public:
    // Opens path for reading. Raises kErrHostOpenFailed ("can not read PATH: reason", "PATH is
    // not a regular file") for a name that is missing, unreadable or not a regular file; a FIFO
    // or device is refused without blocking, whatever the name led to at the time of the open.
    explicit CRegularFile(const std::string& path);
    ~CRegularFile();
    CRegularFile(const CRegularFile&) = delete;
    CRegularFile& operator=(const CRegularFile&) = delete;

    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }
    // The file's size now (fstat); -1 when it cannot be examined.
    int64_t Size() const;

private:
    std::string path_;
    int fd_ = -1;
};

// The whole content of the regular file at path; raises kErrHostOpenFailed when it is not one
// or holds more than max_bytes (what names the kind of file in the message).
std::string ReadRegularFile(const std::string& path, size_t max_bytes, const char* what);

// Up to max_bytes from the start of the regular file at path (its head, to tell its kind);
// raises as CRegularFile does.
std::string ReadFileHead(const std::string& path, size_t max_bytes);

} // namespace Zentro
