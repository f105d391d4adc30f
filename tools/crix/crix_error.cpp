/*
 * Turns the host's error object into C++ exceptions. A missing error object counts as code 0, no
 * error, and a null message becomes an empty string, so callers need no null checks.
 */
#include "tools/crix/crix_error.h"

#include "zentro/kglobal.h"

namespace Crix
{

CommandError::CommandError(uint32_t code, const std::string& message)
    : std::runtime_error(message), code_(code)
{
}

UsageError::UsageError(const std::string& message) : std::runtime_error(message) {}

void RaiseFromErrorObject(const std::string& context, uint32_t fallback_code,
                          const std::string& fallback_message)
{
    // Code and message are chosen together: a stale message with code 0 is ignored, and a real
    // code keeps its message even when empty.
    uint32_t code = ErrorObjectCode();
    std::string message = code != 0 ? ErrorObjectMessage() : fallback_message;
    if (code == 0)
        code = fallback_code;
    if (!context.empty())
        message += " (" + context + ")";
    throw CommandError(code, message);
}

void ClearErrorObject()
{
    if (Zentro::IKeltoException* error = GetKeltoException())
        error->ClearError();
}

uint32_t ErrorObjectCode()
{
    Zentro::IKeltoException* error = GetKeltoException();
    return error ? error->GetCode() : 0;
}

std::string ErrorObjectMessage()
{
    Zentro::IKeltoException* error = GetKeltoException();
    const char* message = error ? error->GetMessage() : nullptr;
    return message ? message : "";
}

} // namespace Crix
