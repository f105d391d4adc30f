// How many cores this process may use, for sizing its threads: the processors it may run on
// (its affinity: `taskset`, a container's cpuset; on Windows the process affinity mask), fewer
// when the CPU quota of its control group allows less time than that (cgroup v2 `cpu.max`,
// v1 `cpu.cfs_quota_us` / `cpu.cfs_period_us`, the tightest of the process's group and the
// groups above it, rounded up). The machine's processor count is what none of these limit.
// This file pair is the host's only platform code for it (usable_cores_posix.cpp,
// usable_cores_win32.cpp; the build takes one).
#pragma once

#include <string>

namespace Zentro
{

// At least 1. Reads the affinity on every call (it may change while the process runs) and the
// control groups once.
int UsableCores();

// The CPU time the control groups give the process, in cores (1.5 for a quota of 150000 us
// every 100000 us), read from the files under root ("" for the system's own: root + the
// /proc/self files, root + the mount points they name); 0 when no quota is set or nothing can be
// read. Always 0 on Windows.
double CgroupCpuLimit(const std::string& root);

// The count UsableCores gives for an affinity of `affinity` processors and a quota of `limit`
// cores (0: none): the smaller, a part of a core counting as one, at least 1.
inline int CoresWithin(int affinity, double limit)
{
    int cores = affinity > 0 ? affinity : 1;
    if (limit > 0.0 && limit < cores)
    {
        cores = static_cast<int>(limit);
        if (cores < limit)
            ++cores;
    }
    return cores > 0 ? cores : 1;
}

} // namespace Zentro
