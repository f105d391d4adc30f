/*
 * Lowers the process's soft address-space limit to its present size plus 256 MiB on construction,
 * and puts the saved soft limit back on destruction. The hard limit is written back unchanged,
 * which is what lets the soft one rise again. Under ASan neither step touches the limit.
 */
#include <fstream>

#include <sys/resource.h>

#include "unit/base/allocation_ceiling.h"

namespace cliprow_test
{

AllocationCeiling::AllocationCeiling()
{
#if !defined(CLIPROW_TEST_UNDER_ASAN)
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    saved_limit_ = limit.rlim_cur;
    const unsigned long long margin = 256ull << 20;
    limit.rlim_cur = static_cast<rlim_t>(pages * 4096ull + margin);
    // When statm can't be read, pages stays 0 and the limit is left alone.
    active_ = pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
#else
    active_ = true;
#endif
}

AllocationCeiling::~AllocationCeiling()
{
#if !defined(CLIPROW_TEST_UNDER_ASAN)
    if (!active_)
        return;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(saved_limit_);
    setrlimit(RLIMIT_AS, &limit);
#endif
}

} // namespace cliprow_test
