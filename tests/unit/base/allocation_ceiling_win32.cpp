#include "unit/base/allocation_ceiling.h"

namespace cliprow_test
{

// A 32-bit process has at most 4 GiB of address space, part of it the system's and the
// program's own: a block of nearly 4 GiB can never be granted.
AllocationCeiling::AllocationCeiling() : active_(sizeof(void*) == 4) {}

AllocationCeiling::~AllocationCeiling() = default;

} // namespace cliprow_test
