// Error codes recorded in the per-thread error object (IKeltoException).
#pragma once

#include <cstdint>

namespace Zentro
{

enum : uint32_t
{
    kErrNone = 0,
    kErrBadIndex = 10021000,       // "Bad movie index", "Bad item index", ...
    kErrBadPointer = 10021003,     // "Bad pointer"
    kErrUtilPath = 10021005,       // utility library: path could not be resolved
    kErrNoMemory = 10021007,       // "No enough memory"
    kErrGeneral = 10021008,        // "Unknown exception" and the clip-opening failures
    kErrNotImplemented = 10021009, // "Not implement", unknown interface names
    kErrBadValue = 10021010,       // "Bad timeline mode", "Bad frame rate"
    kErrSaveFailed = 10021013,     // "can not save to file:%s"
    kErrStdException = 10021015,   // text of a standard exception
    kErrEndOfTimeline = 10021016,  // "End of timeline"
    kErrBadFile = 10021017,        // "Bad crix file", "Source file has no ... stream"
    kErrProcessNotRun = 10021019,  // utility library: "The process has not run"
    kErrUtilOther = 10021020,      // utility library

    // Codes of the reference host (never raised by the plug-in).
    kErrHostOpenFailed = 10031001,  // a media file could not be opened or probed
    kErrHostNoStream = 10031002,    // a source string names a movie or stream that is absent
    kErrHostDecoder = 10031003,     // no decoder, or the decoder failed to open
    kErrHostUnsupported = 10031004, // operation or value the host does not provide
    kErrHostFFmpeg = 10031005,      // an FFmpeg call failed (message has its text)
};

} // namespace Zentro
