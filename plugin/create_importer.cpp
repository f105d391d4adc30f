// The plug-in library's only export.
#include "base/guard.h"
#include "plugin/cliprow_importer.h"
#include "zentro/importer.h"

extern "C" __attribute__((visibility("default"))) Zentro::IAVImporter*
CreateImporter(Zentro::IAVHost* host)
{
    // The one place that starts from a clean error object: the host reads it after a failure.
    if (Zentro::IKeltoException* thread_error = GetKeltoException())
        thread_error->ClearError();
    return CLIPROW_GUARD(static_cast<Zentro::IAVImporter*>(nullptr),
                         [&]
                         {
                             if (!host)
                                 CLIPROW_RAISE(Zentro::kErrBadPointer, "Bad pointer");
                             return static_cast<Zentro::IAVImporter*>(
                                 new Zentro::CCliprowImporter(host));
                         });
}
