/*
 * Turns the exception being handled into the thread's error object by rethrowing it and sorting it
 * by type.
 */
#include "base/guard.h"

namespace Zentro
{

void RecordCurrentException(const char* module, uint32_t line) noexcept
{
    IKeltoException* thread_error = GetKeltoException();
    if (!thread_error)
        return;
    try
    {
        throw;
    }
    catch (CBaseException& e)
    {
        // The exception's own module and line are kept here; the other two cases record the
        // guard's.
        thread_error->CopyFrom(&e);
    }
    catch (const std::exception& e)
    {
        thread_error->SetError(kErrStdException, e.what(), line, module);
    }
    catch (...)
    {
        thread_error->SetError(kErrGeneral, "Unknown exception", line, module);
    }
}

} // namespace Zentro
