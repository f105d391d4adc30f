// A bound on the process's memory for tests of allocation failures.
#pragma once

namespace cliprow_test
{

// While alive, no allocation of a few gigabytes can succeed. On POSIX systems the address
// space is limited to what the process uses now plus a margin (ASan builds refuse such sizes
// by option instead); a 32-bit Windows process has no room for such a block to begin with.
class AllocationCeiling
{
public:
    AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;
    ~AllocationCeiling();

    bool active() const { return active_; }

private:
    bool active_ = false;
    unsigned long long saved_limit_ = 0; // the soft limit to restore
};

} // namespace cliprow_test
