// Finds the fingerprint of the picture a media file's source starts with after a seek, read
// through the host's own source (the same frames a frame-accurate trim sees).
#pragma once

#include <cstdint>
#include <string>

#include "host/zentro/boundary_ptr.h"
#include "tools/crix/host_session.h"

namespace Crix
{

class FrameFeatureProbe
{
public:
    struct Result
    {
        int32_t feature = 0;
        int32_t time = 0;      // ms, the frame's own time
        uint32_t duration = 0; // ms
    };

    // Opens source (a source description string) with importer (empty: by file). Throws
    // CommandError with the host's code when it cannot be opened or has no video.
    FrameFeatureProbe(HostSession& session, const std::string& source, const std::string& importer);

    // The first frame delivered after seeking to ms, skipping frames that end at or before ms
    // (a host that seeks to an earlier key frame delivers those). Throws CommandError when no
    // video frame follows.
    Result At(uint32_t ms);

private:
    std::string source_text_;
    Zentro::BoundaryPtr<Zentro::IAVSource> source_;
};

} // namespace Crix
