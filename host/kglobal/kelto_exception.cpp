/*
 * Stores, clears and copies one error: a code, a message and the place it was raised. CopyFrom
 * reads the other object through its interface and passes the values on to SetError, so both ways
 * of setting an error end in the same copying code.
 */
#include "host/kglobal/kelto_exception.h"

namespace KeltoBased
{

const char* CKeltoException::GetFile(uint32_t* line)
{
    if (line)
        *line = line_;
    return file_.c_str();
}

void CKeltoException::SetError(uint32_t code, const char* message, uint32_t line, const char* file)
{
    // Copies first: message or file may point into this object's own strings.
    std::string new_message = message ? message : "";
    std::string new_file = file ? file : "";
    code_ = code;
    message_ = std::move(new_message);
    line_ = line;
    file_ = std::move(new_file);
}

// Line and file keep their last values; a code of 0 is what tells callers there is no error.
void CKeltoException::ClearError()
{
    code_ = 0;
    message_.clear();
}

void CKeltoException::CopyFrom(Zentro::IKeltoException* other)
{
    if (!other || other == this)
        return;
    uint32_t line = 0;
    const char* file = other->GetFile(&line);
    SetError(other->GetCode(), other->GetMessage(), line, file);
}

} // namespace KeltoBased
