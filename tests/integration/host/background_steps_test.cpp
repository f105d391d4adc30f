// The thread that takes the steps of a source's work between its owner's calls: nothing runs
// before Run or after Pause returns, steps stop when one says there is nothing more to do, and
// the destructor stops a thread that is stepping; each whether the thread is its own or one of a
// pool's, and a pool's threads are taken again by the steps of later objects.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "host/services/background_steps.h"

using HostServices::CBackgroundSteps;
using HostServices::CStepThreads;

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

// Parameter: whether the steps run on a thread of a pool (else on one of the object's own).
class BackgroundStepsTest : public testing::TestWithParam<bool>
{
protected:
    std::shared_ptr<CStepThreads> Pool() const { return GetParam() ? pool_ : nullptr; }

private:
    const std::shared_ptr<CStepThreads> pool_ = std::make_shared<CStepThreads>();
};

TEST_P(BackgroundStepsTest, StepsRunFromRunUntilAStepHasNothingMore)
{
    auto record = std::make_shared<Record>();
    std::atomic<int> budget{5};
    CBackgroundSteps steps(
        [record, &budget]
        {
            ++record->steps;
            return --budget > 0;
        },
        Pool());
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

TEST_P(BackgroundStepsTest, PauseReturnsOnlyOnceNoStepRuns)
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
        },
        Pool());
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

TEST_P(BackgroundStepsTest, OwnerAndStepsNeverWorkAtOnce)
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
        },
        Pool());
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

TEST_P(BackgroundStepsTest, DestructorStopsAThreadThatSteps)
{
    auto record = std::make_shared<Record>();
    {
        CBackgroundSteps steps(
            [record]
            {
                ++record->steps;
                std::this_thread::sleep_for(100us);
                return true;
            },
            Pool());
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
        CBackgroundSteps never(count, Pool());
    }
    {
        CBackgroundSteps paused(count, Pool());
        paused.Run();
        paused.Pause();
    }
    const int after = record->steps.load();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(record->steps.load(), after);
}

INSTANTIATE_TEST_SUITE_P(Threads, BackgroundStepsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "OnAPoolThread" : "OnItsOwnThread"; });

TEST(StepThreadsTest, ObjectsOneAfterAnotherStepOnOneThreadAndObjectsAtOnceOnTheirOwn)
{
    const auto pool = std::make_shared<CStepThreads>();
    std::atomic<int> steps{0};
    std::thread::id first_thread;
    std::atomic<bool> same_thread{true};
    for (int i = 0; i < 20; ++i)
    {
        std::atomic<bool> stepped{false};
        CBackgroundSteps steps_of(
            [&]
            {
                if (i == 0)
                    first_thread = std::this_thread::get_id();
                else if (std::this_thread::get_id() != first_thread)
                    same_thread = false;
                ++steps;
                stepped = true;
                return false;
            },
            pool);
        steps_of.Run();
        ASSERT_TRUE(Eventually([&] { return stepped.load(); }));
    }
    EXPECT_EQ(steps.load(), 20);
    EXPECT_EQ(pool->Count(), 1u);
    EXPECT_TRUE(same_thread.load());

    // Three at once, each of whose steps waits until all three step: three threads, one of
    // them the one made before.
    std::atomic<int> inside{0};
    auto step = [&inside]
    {
        ++inside;
        Eventually([&] { return inside.load() >= 3; });
        return false;
    };
    {
        CBackgroundSteps a(step, pool), b(step, pool), c(step, pool);
        a.Run();
        b.Run();
        c.Run();
        ASSERT_TRUE(Eventually([&] { return inside.load() == 3; }));
    }
    EXPECT_EQ(pool->Count(), 3u);
}

} // namespace
