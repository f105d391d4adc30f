// Reads a project's movie frame by frame through a source of the plug-in, telling the end of
// the timeline apart from a failure.
#pragma once

#include <cstdint>

#include "host/zentro/boundary_ptr.h"
#include "tools/crix/project.h"

namespace Crix
{

class TimelineReader
{
public:
    // extended: the pass-through source (CreateSourceExt) instead of the sequential one.
    // Throws CommandError with the error object's code when the source cannot be made.
    TimelineReader(Project& project, bool extended);

    // Moves to ms; throws CommandError when the source refuses.
    void Seek(uint32_t ms);

    // The next frame into *result (owned by the source until the next call). False at the
    // end of the timeline; throws CommandError with the error object's code and message on
    // any other failure.
    bool Next(Zentro::AVReadResult* result);

    Zentro::IAVSource* Source() const { return source_.get(); }

private:
    Zentro::BoundaryPtr<Zentro::IAVSource> source_;
    std::string path_;
};

} // namespace Crix
