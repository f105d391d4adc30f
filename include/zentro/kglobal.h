// Exports of the global-services library (libkglobal).
#pragma once

#include "zentro/interfaces.h"

extern "C"
{
    // The calling thread's error object, created on first use.
    Zentro::IKeltoException* GetKeltoException();
    // Gives up the calling thread's error object (at the end of a thread).
    void ReleaseKeltoException();
    // The process-wide logger.
    Zentro::IKeltoLogger* GetKeltoLogger();
}
