// CByteQueue: an ordered queue of byte chunks (each a separately allocated copy of appended
// bytes with a read offset) with the total byte count. Built with locking on, every operation
// holds the queue's own mutex; with locking off it takes no lock and is for one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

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

    std::unique_lock<std::mutex> Lock() const;

    bool locking_;
    mutable std::mutex mutex_;
    std::deque<Chunk> chunks_;
    uint64_t size_ = 0;
};

} // namespace KeltoBased
