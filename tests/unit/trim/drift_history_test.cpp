#include <gtest/gtest.h>

#include "trim/drift_history.h"

namespace
{

using Zentro::CDriftHistory;

TEST(DriftHistory, IgnoresZeroAndRepeatedDrifts)
{
    CDriftHistory history;
    history.Add(100, 0);
    history.Add(200, 5);
    history.Add(300, 5);
    history.Add(400, -3);
    EXPECT_EQ(history.Size(), 2u);
    EXPECT_EQ(history.Lookup(150), 5);
    EXPECT_EQ(history.Lookup(350), -3);
}

TEST(DriftHistory, LookupWalksForwardOnly)
{
    CDriftHistory history;
    EXPECT_EQ(history.Lookup(0), 0);
    history.Add(1000, 10);
    history.Add(2000, 20);
    history.Add(3000, 30);
    EXPECT_EQ(history.Lookup(1500), 20);
    EXPECT_EQ(history.Lookup(99999), 30); // beyond every entry: the newest drift
    // The cursor rests on the newest entry: an earlier time no longer finds older entries.
    EXPECT_EQ(history.Lookup(500), 30);
}

TEST(DriftHistory, The501stEntryDropsTheOldest)
{
    CDriftHistory history;
    for (int32_t i = 0; i < 501; ++i)
        history.Add(i * 10, i + 1); // distinct drifts
    EXPECT_EQ(history.Size(), CDriftHistory::kCapacity);
    // The oldest (time 0, drift 1) is gone: the first entry at or after 0 is (10, 2).
    EXPECT_EQ(history.Lookup(0), 2);
    EXPECT_EQ(history.Lookup(5000), 501);
}

} // namespace
