// The cores a Windows process may use: its affinity mask.
#include <bitset>

#include <windows.h>

#include "host/zentro/usable_cores.h"

namespace Zentro
{

double CgroupCpuLimit(const std::string&)
{
    return 0.0;
}

int UsableCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    int affinity = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        affinity = static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    // The count is still 0 when the call fails, and also when it succeeds with empty masks, as
    // Windows reports for a process whose threads span several processor groups; the machine's
    // processor count then stands in.
    if (affinity == 0)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        affinity = static_cast<int>(info.dwNumberOfProcessors);
    }
    return CoresWithin(affinity, 0.0);
}

} // namespace Zentro
