// The failures of reading and writing the timelines of editing programs: a code of the
// interchange library's own range and a message naming the file and the place in it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Interchange
{

enum : uint32_t
{
    // Not a timeline crix reads: not the format, broken syntax, truncated, an unknown schema, a
    // value out of range. The message names the file and the line or object.
    kErrTimelineFile = 10041001,
    // A timeline crix reads but does not play as asked: speed changes (without
    // --ignore-speed), several video tracks (with --no-flatten), an audio-only gap.
    kErrTimelineRefused = 10041002,
    // The project does not fit the format it is exported to (an EDL's 999 events, 24 hours of
    // timecode, whole frames per second).
    kErrDoesNotFit = 10041003,
    // The file cannot be read or written (missing, a directory, too large, no permission).
    kErrTimelineIo = 10041004,
};

class CInterchangeError : public std::runtime_error
{
public:
    CInterchangeError(uint32_t code, const std::string& message)
        : std::runtime_error(message), code_(code)
    {
    }
    uint32_t Code() const { return code_; }

private:
    uint32_t code_;
};

[[noreturn]] inline void Raise(uint32_t code, const std::string& message)
{
    throw CInterchangeError(code, message);
}

} // namespace Interchange
