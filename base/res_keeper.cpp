/*
 * Owns one C heap block and its size, replaces it on Allocate and Resize, and frees it on
 * destruction unless Detach has handed it over.
 */
#include "base/res_keeper.h"

#include <cstdlib>

#include "base/base_exception.h"
#include "zentro/error_codes.h"

namespace Zentro
{

res_keeper::~res_keeper()
{
    Free();
}

void res_keeper::Free()
{
    std::free(ptr_);
    ptr_ = nullptr;
    size_ = 0;
}

void* res_keeper::Detach()
{
    void* p = ptr_;
    ptr_ = nullptr;
    size_ = 0;
    return p;
}

void res_keeper::Allocate(uint32_t n)
{
    Free();
    // malloc(0) may return null; keep a valid pointer for a zero-size block.
    ptr_ = std::malloc(n ? n : 1);
    if (!ptr_)
        RaiseError("res_keeper", __LINE__, kErrNoMemory, "No enough memory");
    size_ = n;
}

void res_keeper::Resize(uint32_t n)
{
    void* p = std::realloc(ptr_, n ? n : 1);
    if (!p)
    {
        // A failed realloc leaves the old block allocated, so it is freed here to end in the same
        // empty state as Allocate.
        Free();
        RaiseError("res_keeper", __LINE__, kErrNoMemory, "No enough memory");
    }
    ptr_ = p;
    size_ = n;
}

} // namespace Zentro
