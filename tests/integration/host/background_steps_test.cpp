// The thread that takes the steps of a source's work between its owner's calls: nothing runs
// before Run or after Pause returns, steps stop when one says there is nothing more to do, and
// the destructor stops a thread that is stepping.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "host/services/background_steps.h"

using HostServices::CBackgroundSteps;

namespace
{

using namespace std::chrono_literals;

// Waits (at most a few seconds) until done() holds.
template <typename Done> bool Eventually(Done done)
{
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// What the steps of a test saw; outlives the stepping object.
struct Record
{
    std::atomic<int> steps{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false}; // a step ran while the owner held the object
};

TEST(BackgroundStepsTest, StepsRunFromRunUntilAStepHasNothingMore)
{
    auto record = std::make_shared<Record>();
    std::atomic<int> budget{5};
    CBackgroundSteps steps(
        [record, &budget]
        {
            ++record->steps;
            return --budget > 0;
        });
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(record->steps.load(), 0) << "nothing runs before Run";

    steps.Run();
    ASSERT_TRUE(Eventually([&] { return record->steps.load() == 5; }));
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(record->steps.load(), 5) << "the step that had nothing more was the last";

    // Run again: one step, which again has nothing more.
    steps.Run();
    ASSERT_TRUE(Eventually([&] { return record->steps.load() == 6; }));
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(record->steps.load(), 6);
    steps.Pause();
}

TEST(BackgroundStepsTest, PauseReturnsOnlyOnceNoStepRuns)
{
    auto record = std::make_shared<Record>();
    CBackgroundSteps steps(
        [record]
        {
            record->inside = true;
            ++record->steps;
            std::this_thread::sleep_for(200us);
            record->inside = false;
            return true;
        });
    for (int round = 0; round < 50; ++round)
    {
        const int before = record->steps.load();
        steps.Run();
        ASSERT_TRUE(Eventually([&] { return record->steps.load() > before; }));
        steps.Pause();
        // The owner's now: no step under way, none starting.
        ASSERT_FALSE(record->inside.load()) << "round " << round;
        const int paused_at = record->steps.load();
        std::this_thread::sleep_for(500us);
        ASSERT_EQ(record->steps.load(), paused_at) << "round " << round;
    }
}

TEST(BackgroundStepsTest, OwnerAndStepsNeverWorkAtOnce)
{
    // Run and Pause in quick succession, as every call of a source does: what the owner
    // writes between Pause and Run is never written by a step at the same time, and every
    // write of a step is seen by the owner once Pause returns.
    auto record = std::make_shared<Record>();
    std::atomic<bool> owner_holds{false};
    int shared_counter = 0; // written by the steps and by the owner, never at once
    CBackgroundSteps steps(
        [record, &owner_holds, &shared_counter]
        {
            if (owner_holds)
                record->overlapped = true;
            ++shared_counter;
            ++record->steps;
            std::this_thread::sleep_for(20us);
            if (owner_holds)
                record->overlapped = true;
            return true;
        });
    constexpr int kRounds = 400;
    for (int i = 0; i < kRounds; ++i)
    {
        const int before = record->steps.load();
        steps.Run();
        // Every other round once a step is under way, else at once.
        if (i % 2 == 1)
        {
            ASSERT_TRUE(Eventually([&] { return record->steps.load() > before; }));
        }
        steps.Pause();
        owner_holds = true;
        shared_counter += 1000;
        std::this_thread::sleep_for(30us);
        owner_holds = false;
    }
    EXPECT_FALSE(record->overlapped.load());
    EXPECT_EQ(shared_counter, kRounds * 1000 + record->steps.load());
}

TEST(BackgroundStepsTest, DestructorStopsAThreadThatSteps)
{
    auto record = std::make_shared<Record>();
    {
        CBackgroundSteps steps(
            [record]
            {
                ++record->steps;
                std::this_thread::sleep_for(100us);
                return true;
            });
        steps.Run();
        ASSERT_TRUE(Eventually([&] { return record->steps.load() > 3; }));
    }
    const int at_destruction = record->steps.load();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(record->steps.load(), at_destruction);

    // Destroyed while paused and before it ever ran: nothing left behind either.
    const auto count = [record]
    {
        ++record->steps;
        return true;
    };
    {
        CBackgroundSteps never(count);
    }
    {
        CBackgroundSteps paused(count);
        paused.Run();
        paused.Pause();
    }
    const int after = record->steps.load();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(record->steps.load(), after);
}

} // namespace
