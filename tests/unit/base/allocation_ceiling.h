// A bound on the process's memory for tests of allocation failures.
#pragma once

// GCC announces AddressSanitizer with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define CLIPROW_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIPROW_TEST_UNDER_ASAN 1
#endif
#endif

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
