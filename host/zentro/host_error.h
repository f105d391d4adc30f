// Failures of the A/V base library: raised as CHostError (a code of zentro/error_codes.h and a
// message), FFmpeg results checked in one place, and the guard that stops exceptions at the
// interface boundary and records them in the calling thread's error object.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Zentro
{

class CHostError : public std::runtime_error
{
public:
    CHostError(uint32_t code, const std::string& message) : std::runtime_error(message), code_(code)
    {
    }
    uint32_t Code() const { return code_; }

private:
    uint32_t code_;
};

// Throws CHostError with a printf-style message.
[[noreturn]] void RaiseHostError(uint32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The text FFmpeg gives for an error code (what av_err2str prints).
std::string FFErrorText(int error);

// Returns ret when it is not negative; otherwise throws kErrHostFFmpeg with "call: text".
int FFCheck(int ret, const char* call);

// Records the exception being handled (call only inside a catch block) in the thread's error
// object under `module`: CHostError keeps its code, std::bad_alloc is kErrNoMemory, another
// standard exception kErrStdException with its text, anything else kErrGeneral.
void RecordHostException(const char* module) noexcept;

// Records code and message in the thread's error object without raising.
void SetHostError(uint32_t code, const std::string& message, const char* module) noexcept;

// Runs body(); any exception is recorded under `module` and `failure` is returned. The error
// object is not cleared on entry.
template <typename Result, typename Body>
Result HostGuarded(Result failure, const char* module, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        RecordHostException(module);
        return failure;
    }
}

template <typename Result, typename Body> Result HostGuarded(Result failure, Body&& body) noexcept
{
    return HostGuarded(failure, "zentro", static_cast<Body&&>(body));
}

template <typename Body> void HostGuardedVoid(const char* module, Body&& body) noexcept
{
    try
    {
        body();
    }
    catch (...)
    {
        RecordHostException(module);
    }
}

template <typename Body> void HostGuardedVoid(Body&& body) noexcept
{
    HostGuardedVoid("zentro", static_cast<Body&&>(body));
}

// Sends FFmpeg's av_log output to the host logger (error -> 1, warning -> 2, info -> 4,
// verbose and debug -> 5; messages above av_log_get_level() are dropped). Safe to call any
// number of times from any thread; the factories of this library call it.
void InstallFFmpegLogRoute();

} // namespace Zentro
