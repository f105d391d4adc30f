/*
 * Builds error objects and moves errors between C++ exceptions and the calling thread's error
 * object, which GetKeltoException returns. The raise functions format their text with FormatV and
 * throw a CBaseException; the host variants first look at the thread's object and throw a copy of
 * its content when the code there is nonzero. CThreadErrorKeeper and CHostErrorMark both take a
 * snapshot of that object when constructed: the keeper writes it back on destruction, the mark
 * only compares, so a mark has to be made before the host call it is to judge.
 */
#include "base/base_exception.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "zentro/kglobal.h"

namespace Zentro
{

namespace
{

std::string FormatV(const char* format, va_list args)
{
    if (!format)
        return std::string();
    va_list copy;
    // Measuring uses up the va_list it is given, so it runs on a copy and args stays fit for the
    // second, writing pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0)
        return std::string();
    // One byte more than the text, for the terminator: "code %d" with 42 needs 7 characters and
    // gets 8 bytes, of which the returned string takes the first 7.
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(needed));
}

} // namespace

CBaseException::CBaseException(uint32_t code, const char* message, uint32_t line, const char* file)
{
    SetError(code, message, line, file);
}

CBaseException::CBaseException(IKeltoException& other)
{
    uint32_t line = 0;
    // GetFile also fills line, so it has to finish before SetError's arguments are evaluated.
    const char* file = other.GetFile(&line);
    SetError(other.GetCode(), other.GetMessage(), line, file);
}

CBaseException::CBaseException(const CBaseException& other) = default;
CBaseException& CBaseException::operator=(const CBaseException& other) = default;

uint32_t CBaseException::GetCode()
{
    return code_;
}

const char* CBaseException::GetMessage()
{
    // The pointer refers to message_ and holds only until the object is changed or destroyed.
    return message_.c_str();
}

const char* CBaseException::GetFile(uint32_t* line)
{
    if (line)
        *line = line_;
    return file_.c_str();
}

void CBaseException::SetError(uint32_t code, const char* message, uint32_t line, const char* file)
{
    code_ = code;
    message_ = message ? message : "";
    line_ = line;
    file_ = file ? file : "";
}

void CBaseException::ClearError()
{
    // Code 0 is what RaiseHostErrorOr reads as no error; the line and file stay as they were.
    code_ = 0;
    message_.clear();
}

void CBaseException::CopyFrom(IKeltoException* other)
{
    if (!other || other == this)
        return;
    uint32_t line = 0;
    const char* file = other->GetFile(&line);
    // Copy the texts first: other may hand out pointers into storage that SetError replaces.
    const std::string file_copy = file ? file : "";
    const std::string message_copy = other->GetMessage() ? other->GetMessage() : "";
    SetError(other->GetCode(), message_copy.c_str(), line, file_copy.c_str());
}

void RaiseError(const char* module, uint32_t line, uint32_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    throw CBaseException(code, message.c_str(), line, module);
}

void RaiseHostErrorOr(const char* module, uint32_t line, uint32_t code, const char* format, ...)
{
    IKeltoException* thread_error = GetKeltoException();
    if (thread_error && thread_error->GetCode() != 0)
        throw CBaseException(*thread_error);
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    throw CBaseException(code, message.c_str(), line, module);
}

namespace
{

struct ErrorState
{
    uint32_t code = 0;
    uint32_t line = 0;
    std::string message;
    std::string file;
};

ErrorState ReadErrorState()
{
    ErrorState state;
    IKeltoException* thread_error = GetKeltoException();
    if (!thread_error)
        return state;
    state.code = thread_error->GetCode();
    const char* message = thread_error->GetMessage();
    state.message = message ? message : "";
    const char* file = thread_error->GetFile(&state.line);
    state.file = file ? file : "";
    return state;
}

} // namespace

CThreadErrorKeeper::CThreadErrorKeeper()
{
    // Without a thread object CopyFrom gets null and returns at once, so saved_ keeps code 0 and
    // empty texts.
    saved_.CopyFrom(GetKeltoException());
}

CThreadErrorKeeper::~CThreadErrorKeeper()
{
    // Whatever was recorded during the keeper's lifetime is replaced, also when the saved state
    // was "no error".
    if (IKeltoException* thread_error = GetKeltoException())
        thread_error->CopyFrom(&saved_);
}

CHostErrorMark::CHostErrorMark()
{
    const ErrorState state = ReadErrorState();
    code_ = state.code;
    line_ = state.line;
    message_ = state.message;
    file_ = state.file;
}

bool CHostErrorMark::Changed() const
{
    // All four values take part, so the same code raised at a different line counts as a change.
    const ErrorState now = ReadErrorState();
    return now.code != code_ || now.line != line_ || now.message != message_ || now.file != file_;
}

void RaiseHostErrorOr(const CHostErrorMark& mark, const char* module, uint32_t line, uint32_t code,
                      const char* format, ...)
{
    IKeltoException* thread_error = GetKeltoException();
    // Both tests are needed: an error with code 5 that was there at the mark and still is gives
    // the fallback, and so does an object cleared to 0 since then, although it changed. Going from
    // 5 to 7 raises the host's error.
    if (thread_error && thread_error->GetCode() != 0 && mark.Changed())
        throw CBaseException(*thread_error);
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    throw CBaseException(code, message.c_str(), line, module);
}

} // namespace Zentro
