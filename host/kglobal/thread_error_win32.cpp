// The calling thread's error object on Windows: kept in a TLS slot of the library and
// destroyed when its thread ends (DLL_THREAD_DETACH). A thread_local object with a destructor
// is not used here: in a MinGW-w64 DLL its destruction at thread exit may run after the
// storage of thread_local variables has been freed.
#include <new>

#include <windows.h>

#include "host/kglobal/kelto_exception.h"
#include "zentro/kglobal.h"

namespace
{

DWORD g_slot = TLS_OUT_OF_INDEXES;

void DestroyThreadError()
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        return;
    delete static_cast<KeltoBased::CKeltoException*>(TlsGetValue(g_slot));
    TlsSetValue(g_slot, nullptr);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    switch (reason)
    {
    case DLL_PROCESS_ATTACH:
        g_slot = TlsAlloc();
        return g_slot != TLS_OUT_OF_INDEXES;
    case DLL_THREAD_DETACH:
        DestroyThreadError();
        break;
    case DLL_PROCESS_DETACH:
        // At process exit (reserved != null) the other threads are gone without detaching;
        // their objects go with the process.
        if (!reserved)
        {
            DestroyThreadError();
            TlsFree(g_slot);
            g_slot = TLS_OUT_OF_INDEXES;
        }
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" Zentro::IKeltoException* GetKeltoException()
{
    auto* error = static_cast<KeltoBased::CKeltoException*>(TlsGetValue(g_slot));
    if (!error)
    {
        error = new (std::nothrow) KeltoBased::CKeltoException();
        if (error)
            TlsSetValue(g_slot, error);
    }
    return error;
}

extern "C" void ReleaseKeltoException()
{
    DestroyThreadError();
}
