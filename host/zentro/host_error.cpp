/*
 * Carries failures between exceptions and the error object. RaiseHostError and FFCheck throw
 * CHostError; at the boundary RecordHostException sorts the exception by type and passes its code
 * and text to SetHostError, which stores and logs them.
 */
#include "host/zentro/host_error.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "zentro/error_codes.h"
#include "zentro/kglobal.h"

extern "C"
{
#include <libavutil/error.h>
}

namespace Zentro
{

void RaiseHostError(uint32_t code, const char* format, ...)
{
    // A longer message is cut to 1023 characters and still ends in a null.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    throw CHostError(code, text);
}

std::string FFErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

int FFCheck(int ret, const char* call)
{
    // Zero and positive results pass through, so a returned count stays usable.
    if (ret < 0)
        throw CHostError(kErrHostFFmpeg, std::string(call) + ": " + FFErrorText(ret));
    return ret;
}

void SetHostError(uint32_t code, const std::string& message, const char* module) noexcept
{
    if (IKeltoException* error = GetKeltoException())
        error->SetError(code, message.c_str(), 0, module);
    // Failures are answered by the caller; the log keeps the context for whoever reads it.
    if (IKeltoLogger* logger = GetKeltoLogger())
        logger->Log(3, module, message.c_str(), 0, 0);
}

void RecordHostException(const char* module) noexcept
{
    try
    {
        // Rethrows the exception being handled to find its type; with none in flight this would
        // terminate the process. CHostError and bad_alloc must be caught before their base
        // std::exception, or their own codes would be lost.
        throw;
    }
    catch (const CHostError& e)
    {
        SetHostError(e.Code(), e.what(), module);
    }
    catch (const std::bad_alloc&)
    {
        SetHostError(kErrNoMemory, "No enough memory", module);
    }
    catch (const std::exception& e)
    {
        SetHostError(kErrStdException, e.what(), module);
    }
    catch (...)
    {
        SetHostError(kErrGeneral, "Unknown exception", module);
    }
}

} // namespace Zentro
