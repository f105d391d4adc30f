// Owners and helpers for integration tests that talk to the reference host through the
// boundary: every importer and source is released exactly once, the host destroyed last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/zentro/boundary_ptr.h"
#include "zentro/host.h"
#include "zentro/kglobal.h"
#include "zentro/reference_host.h"

namespace IntegrationSupport
{

struct HostDestroy
{
    void operator()(Zentro::IAVHost* host) const { DestroyReferenceHost(host); }
};
using ReleaseObject = Zentro::BoundaryRelease;
using HostPtr = std::unique_ptr<Zentro::IAVHost, HostDestroy>;
using ImporterPtr = Zentro::BoundaryPtr<Zentro::IAVImporter>;
using SourcePtr = Zentro::BoundaryPtr<Zentro::IAVSource>;

// A new reference host; fails the calling test (ADD_FAILURE) and returns null on failure.
HostPtr MakeHost();

// The calling thread's error object: clear it, read it.
void ClearError();
uint32_t ErrorCode();
std::string ErrorMessage();

#ifdef CLIPROW_TEST_MEDIA_DIR
// Path of a generated media file.
inline std::string MediaFile(const char* name)
{
    return std::string(CLIPROW_TEST_MEDIA_DIR) + "/" + name;
}
#endif

// A scratch file under the build's temporary directory, removed by the destructor.
class CScratchFile
{
public:
    // Writes contents into a new file whose name ends with suffix.
    CScratchFile(const std::string& suffix, const std::string& contents);
    ~CScratchFile();
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace IntegrationSupport
