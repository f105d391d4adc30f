// The guard every interface operation runs its body in: exceptions stop here and are recorded in
// the calling thread's error object, and the operation returns its failure value.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "base/base_exception.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

namespace Zentro
{

// Records the exception being handled (call only inside a catch block) with the three cases in
// order: CBaseException, standard exception, anything else. module/line name the guard.
void RecordCurrentException(const char* module, uint32_t line) noexcept;

// Runs body(); on any exception records it and returns failure. The error object is not
// cleared on entry.
template <typename Result, typename Body>
Result Guarded(Result failure, const char* module, uint32_t line, Body&& body) noexcept
{
    try
    {
        return std::forward<Body>(body)();
    }
    catch (...)
    {
        RecordCurrentException(module, line);
        return failure;
    }
}

// The same for operations without a result.
template <typename Body> void GuardedVoid(const char* module, uint32_t line, Body&& body) noexcept
{
    try
    {
        std::forward<Body>(body)();
    }
    catch (...)
    {
        RecordCurrentException(module, line);
    }
}

} // namespace Zentro

#define CLIPROW_GUARD(failure, body) ::Zentro::Guarded((failure), CLIPROW_MODULE, __LINE__, body)
#define CLIPROW_GUARD_VOID(body) ::Zentro::GuardedVoid(CLIPROW_MODULE, __LINE__, body)
