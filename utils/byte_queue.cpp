/*
 * Holds bytes as a FIFO of separately allocated chunks, where appends add at the back, takes
 * consume from the front across chunk borders, and size_ tracks the unread total under the same
 * lock as the deque.
 */
#include "utils/byte_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/base_exception.h"
#include "zentro/error_codes.h"

namespace KeltoBased
{

CByteQueue::CByteQueue(bool locking) : lock_(locking ? new CPlatformLock : nullptr) {}

CByteQueue::~CByteQueue()
{
    Clear();
}

void CByteQueue::Append(const uint8_t* bytes, uint32_t n)
{
    // Refusing empty input means a queued chunk has unread bytes, so each pass of Take's loop
    // makes progress.
    if (!bytes || n == 0)
        return;
    Chunk chunk;
    chunk.data.reset(new (std::nothrow) uint8_t[n]);
    if (!chunk.data)
        Zentro::RaiseError("sysutils", __LINE__, Zentro::kErrNoMemory, "No enough memory");
    std::memcpy(chunk.data.get(), bytes, n);
    chunk.size = n;
    // The lock is taken only now, so allocating and copying hold up no other thread.
    CPlatformLockHolder hold(lock_.get());
    chunks_.push_back(std::move(chunk));
    size_ += n;
}

uint32_t CByteQueue::Take(uint8_t* dest, uint32_t n)
{
    CPlatformLockHolder hold(lock_.get());
    uint32_t taken = 0;
    while (taken < n && !chunks_.empty())
    {
        Chunk& chunk = chunks_.front();
        // With chunks of 4 and 6 bytes, Take(5) frees the first and leaves the second at offset 1,
        // size_ 5.
        const uint32_t part = std::min(n - taken, chunk.size - chunk.offset);
        if (dest)
            std::memcpy(dest + taken, chunk.data.get() + chunk.offset, part);
        chunk.offset += part;
        taken += part;
        if (chunk.offset == chunk.size)
            chunks_.pop_front();
    }
    size_ -= taken;
    return taken;
}

uint64_t CByteQueue::Size() const
{
    CPlatformLockHolder hold(lock_.get());
    return size_;
}

void CByteQueue::Clear()
{
    CPlatformLockHolder hold(lock_.get());
    chunks_.clear();
    size_ = 0;
}

} // namespace KeltoBased
