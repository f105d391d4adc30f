// res_keeper: an owned block from the C heap with its size.
#pragma once

#include <cstdint>

namespace Zentro
{

class res_keeper
{
public:
    res_keeper() = default;
    ~res_keeper();
    res_keeper(const res_keeper&) = delete;
    res_keeper& operator=(const res_keeper&) = delete;

    // Frees the current block and allocates n bytes (contents undefined). On failure the size
    // becomes 0, the pointer null, and 10021007 "No enough memory" is raised.
    void Allocate(uint32_t n);
    // Reallocates keeping the contents up to the smaller size; failure as for Allocate.
    void Resize(uint32_t n);
    // Frees the block.
    void Free();
    // Gives the block up to the caller, who frees it with std::free.
    void* Detach();

    void* ptr() const { return ptr_; }
    uint8_t* bytes() const { return static_cast<uint8_t*>(ptr_); }
    uint32_t size() const { return size_; }

private:
    void* ptr_ = nullptr;
    uint32_t size_ = 0;
};

} // namespace Zentro
