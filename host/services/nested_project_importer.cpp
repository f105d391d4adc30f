#include "host/services/nested_project_importer.h"

#include "host/services/nested_project_source.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace HostServices
{

CNestedProjectImporter::CNestedProjectImporter(Zentro::IAVImporter* inner) : inner_(inner) {}

CNestedProjectImporter::~CNestedProjectImporter()
{
    inner_->Release();
}

bool CNestedProjectImporter::Open(const char* path)
{
    return Zentro::HostGuarded<bool>(
        false, "CliprowImporter",
        [&]
        {
            if (!path)
                Zentro::RaiseHostError(Zentro::kErrBadPointer, "Bad pointer");
            path_ = path;
            const CProjectNestingScope scope = CProjectNestingScope::Opening(path_);
            identity_ = scope.Identity();
            // The plug-in's Open stays true for a project it could not read and tells only
            // through the error object, with the timeline left empty; the host reports that as
            // the failure it is. (A readable project with missing items leaves their error in
            // the object too, and still opens.)
            GetKeltoException()->ClearError();
            if (!inner_->Open(path))
                return false;
            if (GetKeltoException()->GetCode() == Zentro::kErrNone)
                return true;
            auto* timeline =
                static_cast<Zentro::ICliprowTimeLine*>(inner_->QueryInterface("ICliprowTimeLine"));
            return timeline && timeline->GetItemCount() > 0;
        });
}

Zentro::IAVSource* CNestedProjectImporter::CreateSource(int32_t a, int32_t b, int32_t c)
{
    const CProjectNestingScope scope(identity_);
    Zentro::IAVSource* source = inner_->CreateSource(a, b, c);
    return source ? new CNestedProjectSource(nullptr, source, identity_, false, false) : nullptr;
}

Zentro::IAVSource*
CNestedProjectImporter::CreateSourceExt(int32_t movie_id,
                                        const Zentro::AVStreamSelection* selections, int32_t count)
{
    const CProjectNestingScope scope(identity_);
    Zentro::IAVSource* source = inner_->CreateSourceExt(movie_id, selections, count);
    return source ? new CNestedProjectSource(nullptr, source, identity_, false, false) : nullptr;
}

} // namespace HostServices
