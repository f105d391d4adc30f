/*
 * Checks a byte queue filled by Append and emptied by Take in first-in, first-out order, where the
 * sizes of the two need not match. Take returns the number of bytes it removed, which is short
 * when fewer are left and 0 on an empty queue. The constructor flag turns on locking, needed once
 * two threads share the queue.
 */
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "utils/byte_queue.h"

namespace
{

using KeltoBased::CByteQueue;

TEST(ByteQueue, TakesAcrossChunksInOrder)
{
    for (bool locking : {false, true})
    {
        CByteQueue queue(locking);
        std::vector<uint8_t> bytes(10);
        std::iota(bytes.begin(), bytes.end(), 0);
        queue.Append(bytes.data(), 3);
        queue.Append(bytes.data() + 3, 0); // nothing
        queue.Append(nullptr, 5);          // nothing
        queue.Append(bytes.data() + 3, 7);
        EXPECT_EQ(queue.Size(), 10u);

        uint8_t out[10] = {};
        EXPECT_EQ(queue.Take(out, 5), 5u);
        EXPECT_EQ(queue.Size(), 5u);
        // A null target still removes bytes: 5 and 6 go, so the next Take starts at 7.
        EXPECT_EQ(queue.Take(nullptr, 2), 2u); // discarded
        EXPECT_EQ(queue.Take(out + 5, 10), 3u);
        const uint8_t expected[8] = {0, 1, 2, 3, 4, 7, 8, 9};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], expected[i]) << i;
        EXPECT_EQ(queue.Size(), 0u);
        EXPECT_EQ(queue.Take(out, 4), 0u);
    }
}

TEST(ByteQueue, ClearDropsEverything)
{
    CByteQueue queue(false);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    queue.Append(bytes, 4);
    queue.Append(bytes, 4);
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0u);
    uint8_t out[4];
    EXPECT_EQ(queue.Take(out, 4), 0u);
}

TEST(ByteQueue, LockedQueueKeepsCountsUnderConcurrentUse)
{
    CByteQueue queue(true);
    const uint8_t bytes[16] = {};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                queue.Append(bytes, 16);
        });
    uint64_t taken = 0;
    uint8_t out[7];
    // 32000 is not a multiple of 7, so at least one Take comes back short.
    while (taken < 2000u * 16)
        taken += queue.Take(out, 7);
    writer.join();
    EXPECT_EQ(taken, 2000u * 16);
    EXPECT_EQ(queue.Size(), 0u);
}

} // namespace
