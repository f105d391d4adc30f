// A timeline reached through its editing interface, as a host reaches it.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "timeline/cliprow_timeline.h"
#include "unit/support/thread_error_probe.h"

namespace cliprow_test
{

class EditTest : public ::testing::Test
{
protected:
    void SetUp() override { SeedThreadError(); }

    // Appends items named "clip0", "clip1", ... through InsertItem.
    void AddItems(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const std::string name = "clip" + std::to_string(edit->GetItemCount());
            ASSERT_GE(edit->InsertItem(-1, name.c_str(), nullptr, 0, 0xFFFFFFFFu, 0, 0), 0);
        }
        SeedThreadError();
    }

    std::string SourceOf(int32_t index) const { return timeline.items.at(index)->source; }

    // The thread's error object holds exactly this failure.
    static void ExpectError(uint32_t code, const std::string& message)
    {
        const ThreadErrorState state = ThreadError();
        EXPECT_EQ(state.code, code) << state;
        EXPECT_EQ(state.message, message) << state;
        EXPECT_EQ(state.file, "CliprowImporter") << state;
        SeedThreadError();
    }

    Zentro::CCliprowTimeLine timeline{nullptr};
    Zentro::ICliprowTimeLine* const edit = &timeline;
};

} // namespace cliprow_test
