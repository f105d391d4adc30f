// Finds the fingerprint of the picture a media file's source starts with after a seek, read
// through the host's own source (the same frames a frame-accurate trim sees).
#pragma once

#include <cstdint>
#include <string>

#include "tools/crix/boundary_ptr.h"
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

    // Other frames with the same fingerprint as `found` (the frame At(ms) gave) within the
    // window a frame-accurate trim at ms searches; a trim then starts on the one nearest ms.
    struct Ambiguity
    {
        uint32_t others = 0;
        int32_t first = 0; // ms of the earliest and latest of them
        int32_t last = 0;
        int32_t window_start = 0;
        int32_t window_end = 0;
    };
    Ambiguity SameFingerprintNear(uint32_t ms, const Result& found);

private:
    // Reads on to the next video frame; false at the end of the stream.
    bool NextVideo(Zentro::IRawVideoFrame** frame);

    std::string source_text_;
    BoundaryPtr<Zentro::IAVSource> source_;
};

// Tells on standard error that the fingerprint measured at ms is not unique within the search
// window, and how far the ambiguity reaches; nothing when it is unique.
void WarnIfFingerprintNotUnique(const FrameFeatureProbe::Ambiguity& ambiguity, int32_t feature,
                                uint32_t ms);

} // namespace Crix
