// Helpers of the project file tests: the shared temporary directory, whole-file text access,
// the thread's error object, a canonical listing of everything a project file holds, and the
// reader and writer tests' fixtures.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "timeline/cliprow_timeline.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace test
{

using TestSupport::TempDir;

void WriteText(const std::string& path, const std::string& text);
// The file's bytes; "<missing>" when it cannot be read.
std::string ReadText(const std::string& path);

// The calling thread's error object: clearing it, and its code and message.
void ClearError();
uint32_t ErrorCode();
std::string ErrorMessage();

// Every setting, item field, effect, parameter and watermark that a project file stores,
// one per line, in a form independent of the file format; run-time fields are left out.
std::string Describe(const CCliprowTimeLine& timeline);

// The minimal well-formed project with the given timeline attributes and children.
std::string Project(const std::string& timeline_attributes, const std::string& children = "");

// Text of depth elements of that name nested in one another.
std::string Nested(const std::string& name, int depth);

// The writer tests' fixture: a private directory and a timeline without host services.
class ProjectWriter : public ::testing::Test
{
protected:
    void SetUp() override { ClearError(); }

    std::string SaveText(const CCliprowTimeLine& timeline)
    {
        const std::string path = dir_.File("out.crix");
        CCliprowTimeLine& writable = const_cast<CCliprowTimeLine&>(timeline);
        EXPECT_TRUE(writable.Save(path.c_str()));
        EXPECT_EQ(0u, ErrorCode()) << ErrorMessage();
        return ReadText(path);
    }

    void ExpectSaveFailed(const std::string& path)
    {
        EXPECT_EQ(kErrSaveFailed, ErrorCode());
        EXPECT_EQ("can not save to file:" + path, ErrorMessage());
    }

    TempDir dir_;
    CCliprowTimeLine timeline_{nullptr};
};

// Loads project texts written to a private directory into a timeline without host services.
class ProjectReader : public ::testing::Test
{
protected:
    void SetUp() override { ClearError(); }

    // Loads text from a file into the fixture's timeline; Load's result must always be true.
    void LoadText(const std::string& text)
    {
        const std::string path = dir_.File("project.crix");
        WriteText(path, text);
        ASSERT_TRUE(timeline_.Load(path.c_str()));
    }

    void ExpectLoaded() { EXPECT_EQ(0u, ErrorCode()) << ErrorMessage(); }

    const TimeLineItem& Item(size_t index)
    {
        static const TimeLineItem missing;
        return index < timeline_.items.size() ? *timeline_.items[index] : missing;
    }

    TempDir dir_;
    CCliprowTimeLine timeline_{nullptr};
};

} // namespace test
} // namespace Zentro
