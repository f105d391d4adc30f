// The slots the host's importers share.
#include "host/services/host_importer.h"

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{

// Gives importers their common answers: Open turns errors raised by the derived OpenFile into a
// false return, while OpenOther and CreateCompressedSource record an error under the importer's
// name and return false or null.
void* CHostImporter::QueryInterface(const char*)
{
    return nullptr;
}

void CHostImporter::Release()
{
    // The importer must come from new and must not be touched after this call.
    delete this;
}

bool CHostImporter::Open(const char* path)
{
    return Zentro::HostGuarded(false, Where(),
                               [&]
                               {
                                   // Checked before the call because building OpenFile's
                                   // std::string from null is undefined.
                                   if (!path)
                                       Zentro::RaiseHostError(Zentro::kErrBadPointer,
                                                              "Bad pointer");
                                   OpenFile(path);
                                   return true;
                               });
}

bool CHostImporter::OpenOther(void*)
{
    Zentro::SetHostError(Zentro::kErrHostUnsupported, "OpenOther is not provided", Where());
    return false;
}

void* CHostImporter::CreateCompressedSource(int32_t, int32_t, int32_t)
{
    Zentro::SetHostError(Zentro::kErrHostUnsupported, "compressed sources are not provided",
                         Where());
    return nullptr;
}

} // namespace HostServices
