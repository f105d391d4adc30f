// The buffer holder and the logging routine.
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/base_exception.h"
#include "base/log_message.h"
#include "base/res_keeper.h"
#include "unit/base/allocation_ceiling.h"
#include "unit/support/log_capture.h"

#if defined(CLIPROW_TEST_UNDER_ASAN)
// Under ASan an allocation above this size fails as it would on a full heap instead of
// aborting the program, so the out-of-memory path can be exercised.
extern "C" const char* __asan_default_options()
{
    // The limit of 2048 MiB lies well below the nearly 4096 MiB that the failure test asks for.
    return "allocator_may_return_null=1:max_allocation_size_mb=2048";
}
#endif

namespace cliprow_test
{
namespace
{

using Zentro::res_keeper;

// 4294967280, 16 below 2^32: close to the largest size a uint32_t can hold.
constexpr uint32_t kHuge = 0xFFFFFFF0u;

TEST(ResKeeper, AllocateResizeAndFree)
{
    res_keeper keeper;
    EXPECT_EQ(keeper.ptr(), nullptr);
    EXPECT_EQ(keeper.size(), 0u);

    // Only the size is checked here; the test leaves open whether the pointer is null.
    keeper.Allocate(0);
    EXPECT_EQ(keeper.size(), 0u);

    keeper.Allocate(16);
    ASSERT_NE(keeper.ptr(), nullptr);
    EXPECT_EQ(keeper.size(), 16u);
    std::memcpy(keeper.bytes(), "0123456789abcdef", 16);
    // Growing must carry over all 16 bytes, and shrinking to 4 below must keep the first four.
    keeper.Resize(4096);
    EXPECT_EQ(keeper.size(), 4096u);
    EXPECT_EQ(0, std::memcmp(keeper.bytes(), "0123456789abcdef", 16));
    keeper.Resize(4);
    EXPECT_EQ(keeper.size(), 4u);
    EXPECT_EQ(0, std::memcmp(keeper.bytes(), "0123", 4));

    // Ownership passes to the caller, who releases the block with std::free; the keeper is empty
    // afterwards and can't free it a second time.
    void* detached = keeper.Detach();
    EXPECT_EQ(keeper.ptr(), nullptr);
    EXPECT_EQ(keeper.size(), 0u);
    std::free(detached);
}

TEST(ResKeeper, AFailedAllocationLeavesNothingAndRaisesNoEnoughMemory)
{
    // Has to live through the whole loop. If it is not active the test stops here, since the huge
    // block might then be granted.
    AllocationCeiling ceiling;
    ASSERT_TRUE(ceiling.active());
    struct Case
    {
        const char* name;
        uint32_t existing; // size held before the failing call
        bool resize;
    };
    for (const Case& c :
         {Case{"Allocate", 64, false}, Case{"Resize", 64, true}, Case{"Allocate empty", 0, false}})
    {
        // Declared outside the try block so that its state can still be checked after the
        // exception.
        res_keeper keeper;
        if (c.existing)
            keeper.Allocate(c.existing);
        try
        {
            if (c.resize)
                keeper.Resize(kHuge);
            else
                keeper.Allocate(kHuge);
            // Unlike FAIL, this does not return, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": a " << kHuge << "-byte block was granted";
        }
        catch (Zentro::CBaseException& e)
        {
            EXPECT_EQ(e.GetCode(), 10021007u) << c.name;
            EXPECT_STREQ(e.GetMessage(), "No enough memory") << c.name;
            EXPECT_STREQ(e.GetFile(nullptr), "res_keeper") << c.name;
        }
        // A failed Resize gives up the old 64 bytes too, unlike realloc, which would keep them.
        EXPECT_EQ(keeper.size(), 0u) << c.name;
        EXPECT_EQ(keeper.ptr(), nullptr) << c.name;
    }
}

TEST(LogMessage, WritesLevelLocationAndMessage)
{
    LogCapture log(4);
    ASSERT_TRUE(log.ok());
    Zentro::LogMessage(4, "CliprowImporter", 123, "cannot load dll:%s", "/x/libtevlin.so");
    EXPECT_EQ(log.Text(), "INFO CliprowImporter:123: cannot load dll:/x/libtevlin.so\n");
}

TEST(LogMessage, ALongMessageIsCutTo1023Characters)
{
    LogCapture log(4);
    ASSERT_TRUE(log.ok());
    // The limit of 1023 applies to the formatted message alone; the level and location prefix
    // comes on top of it.
    const std::string long_text(5000, 'x');
    Zentro::LogMessage(4, "CliprowImporter", 9, "%s", long_text.c_str());
    Zentro::LogMessage(4, "m", 1, "after");
    const std::string text = log.Text();
    const std::string expected_first = "INFO CliprowImporter:9: " + std::string(1023, 'x') + "\n";
    // Stops before the substr calls, the last of which would throw on a shorter text.
    ASSERT_GE(text.size(), expected_first.size());
    EXPECT_EQ(text.substr(0, expected_first.size()), expected_first);
    // The cut message still ends with a newline, and the next one starts on its own line.
    EXPECT_EQ(text.substr(expected_first.size()), "INFO m:1: after\n");
}

TEST(LogMessage, RespectsTheLoggerLevel)
{
    // A level 4 message passes a logger set to 4 in the tests above but not one set to 3.
    LogCapture log(3);
    ASSERT_TRUE(log.ok());
    Zentro::LogMessage(4, "m", 1, "hidden");
    EXPECT_EQ(log.Text(), "");
}

} // namespace
} // namespace cliprow_test
