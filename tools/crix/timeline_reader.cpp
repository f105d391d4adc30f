#include "tools/crix/timeline_reader.h"

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

TimelineReader::TimelineReader(Project& project, bool extended) : path_(project.Path())
{
    ClearErrorObject();
    Zentro::IAVImporter* importer = project.Importer();
    source_.reset(extended ? importer->CreateSourceExt(-2, nullptr, 0)
                           : importer->CreateSource(0, 0, 0));
    if (!source_)
        RaiseFromErrorObject(path_, Zentro::kErrBadPointer, "cannot create a source");
    // Threaded decoding of the clips (property 1 of the sequential source; the pass-through
    // source has no properties and decodes as the host's importers do by default).
    if (project.Session().ThreadedDecoding() && !extended)
    {
        auto* properties = static_cast<Zentro::IAVSourcePropertySet*>(
            source_->QueryInterface("IAVSourceSetProperty"));
        if (!properties || !properties->SetProperty(1, 1))
            RaiseFromErrorObject(path_, Zentro::kErrHostUnsupported,
                                 "the source does not take multithreaded decoding");
    }
}

void TimelineReader::Seek(uint32_t ms)
{
    ClearErrorObject();
    if (!source_->IsSeekable() || !source_->Seek(ms))
        RaiseFromErrorObject(path_, Zentro::kErrHostUnsupported,
                             "the source cannot seek to " + std::to_string(ms) + " ms");
}

bool TimelineReader::Next(Zentro::AVReadResult* result)
{
    // The error object keeps old codes; clear it so a failure can be told from the end.
    ClearErrorObject();
    Zentro::InitReadResult(result);
    if (source_->ReadFrame(result, 0, -1))
        return true;
    uint32_t code = ErrorObjectCode();
    if (code == Zentro::kErrEndOfTimeline || (code == 0 && source_->IsEnd()))
        return false;
    RaiseFromErrorObject(path_, Zentro::kErrGeneral, "reading the timeline failed");
}

} // namespace Crix
