// CByteQueue: an ordered queue of byte chunks (each a separately allocated copy of appended
// bytes with a read offset) with the total byte count. Built with locking on, every operation
// holds the queue's own lock; with locking off it takes no lock and is for one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "utils/platform.h"

namespace KeltoBased
{

class CByteQueue
{
public:
    explicit CByteQueue(bool locking = true);
    CByteQueue(const CByteQueue&) = delete;
    CByteQueue& operator=(const CByteQueue&) = delete;
    ~CByteQueue();

    // Copies n bytes into a new chunk; nothing for n == 0 or null bytes. Allocation failure
    // raises 10021007 "No enough memory" and leaves the queue as it was.
    void Append(const uint8_t* bytes, uint32_t n);
    // Copies up to n bytes from the oldest chunks into dest (null: discards them), frees each
    // consumed chunk and returns the number of bytes taken.
    uint32_t Take(uint8_t* dest, uint32_t n);
    uint64_t Size() const;
    void Clear();

private:
    struct Chunk
    {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint32_t offset = 0;
    };

    // Null when the queue was built with locking off.
    std::unique_ptr<CPlatformLock> lock_;
    std::deque<Chunk> chunks_;
    uint64_t size_ = 0;
};

} // namespace KeltoBased
