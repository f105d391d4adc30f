// The calling thread's error object on POSIX systems: a thread_local object, destroyed when
// its thread ends.
#include <memory>

#include "host/kglobal/kelto_exception.h"
#include "zentro/kglobal.h"

namespace
{
thread_local std::unique_ptr<KeltoBased::CKeltoException> t_error;
}

extern "C" Zentro::IKeltoException* GetKeltoException()
{
    if (!t_error)
        t_error.reset(new KeltoBased::CKeltoException());
    return t_error.get();
}

extern "C" void ReleaseKeltoException()
{
    t_error.reset();
}
