// Helpers for tests of the reference host.
#include "host_objects.h"

#include <atomic>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace IntegrationSupport
{

HostPtr MakeHost()
{
    // ADD_FAILURE records the failure but does not leave the function, so the null host still
    // reaches the caller.
    HostPtr host(CreateReferenceHost());
    if (!host)
        ADD_FAILURE() << "CreateReferenceHost failed: " << ErrorMessage();
    return host;
}

void ClearError()
{
    GetKeltoException()->ClearError();
}

uint32_t ErrorCode()
{
    return GetKeltoException()->GetCode();
}

std::string ErrorMessage()
{
    const char* message = GetKeltoException()->GetMessage();
    // A std::string must not be built from a null pointer, so no message reads as an empty one.
    return message ? message : "";
}

CScratchFile::CScratchFile(const std::string& suffix, const std::string& contents)
{
    static std::atomic<int> counter{0};
    const char* dir = std::getenv("TMPDIR");
    // The process id keeps parallel test processes apart and the counter keeps files within one
    // process apart. An empty TMPDIR counts as unset.
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/cliprow-test-" + std::to_string(getpid()) +
            "-" + std::to_string(counter++) + suffix;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path_;
}

CScratchFile::~CScratchFile()
{
    std::remove(path_.c_str());
}

} // namespace IntegrationSupport
