/*
 * Sets FFmpeg's slow-gather flag once per process when the processor reports AVX2 and identifies
 * itself as AMD. Builds for other architectures leave the flags alone.
 */
#include "host/zentro/scaler_code_path.h"

#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

extern "C"
{
#include <libavutil/cpu.h>
}

namespace Zentro
{
namespace
{

// An AMD processor (see the header).
bool HasSlowGathers()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return false;
    // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX; the thirteenth byte remains
    // zero and ends the string.
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return std::strcmp(vendor, "AuthenticAMD") == 0;
#else
    return false;
#endif
}

} // namespace

void PreferGatherFreeScaling()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       const int flags = av_get_cpu_flags();
                       // The detected flags are passed back along with the new one, because
                       // av_force_cpu_flags replaces the whole set.
                       if ((flags & AV_CPU_FLAG_AVX2) && !(flags & AV_CPU_FLAG_SLOW_GATHER) &&
                           HasSlowGathers())
                           av_force_cpu_flags(flags | AV_CPU_FLAG_SLOW_GATHER);
                   });
}

} // namespace Zentro
