// Edits of one project at the same time: each reads what the others saved before it, so that
// no edit that said it saved is lost, and the project stays a whole project throughout.
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_process.h"

namespace CrixTest
{
namespace
{

// How many items the project file holds.
size_t ItemCount(const std::string& path)
{
    const std::string text = ReadFile(path);
    size_t count = 0;
    for (size_t at = text.find("<item "); at != std::string::npos; at = text.find("<item ", at + 1))
        ++count;
    return count;
}

TEST(CrixEditConcurrency, EditsAtTheSameTimeAreAllKept)
{
    TempDir dir;
    const std::string project = dir.File("p.crix");
    ASSERT_EQ(0, RunCrix({"edit", project, "new", "--fps", "25"}).exit_code);
    constexpr int kEdits = 20;
    std::vector<std::unique_ptr<CrixProcess>> edits;
    for (int i = 0; i < kEdits; ++i)
        edits.push_back(std::make_unique<CrixProcess>(
            std::vector<std::string>{"edit", project, "add", Media("short_gop.mp4"), "--trim",
                                     std::to_string(i * 100) + ".." + std::to_string(i * 100 + 40)},
            dir.Path()));
    for (auto& edit : edits)
    {
        const CrixRun run = edit->Wait();
        EXPECT_EQ(0, run.exit_code) << run.err;
    }
    EXPECT_EQ(ItemCount(project), size_t(kEdits));
    const std::string text = ReadFile(project);
    for (int i = 0; i < kEdits; ++i)
        EXPECT_NE(text.find("trim_start=\"" + std::to_string(i * 100) + "\""), std::string::npos)
            << "edit " << i << " was lost";
}

// An edit that starts while another holds the project waits for it and changes what it saved.
TEST(CrixEditConcurrency, EditWaitsForTheOneUnderWayAndBuildsOnIt)
{
    TempDir dir;
    const std::string project = dir.File("p.crix");
    ASSERT_EQ(0, RunCrix({"edit", project, "new", "--fps", "25"}).exit_code);
    ASSERT_EQ(0, RunCrix({"edit", project, "add", Media("short_gop.mp4")}).exit_code);
    const int held = open(project.c_str(), O_RDONLY | O_CLOEXEC); // not the edit's
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    CrixProcess waiting({"edit", project, "add", Media("short_gop.mkv")}, dir.Path());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // What the holder saves (replacing the file, as an edit does) is what the waiter reads.
    std::string text = ReadFile(project);
    const size_t end = text.find("</timeline>");
    ASSERT_NE(end, std::string::npos) << text;
    text.insert(end, "<item source=\"" + Media("video_only.mp4") + "\"/>\n");
    const std::string saved = dir.File("saved.crix");
    WriteFile(saved, text);
    ASSERT_EQ(0, rename(saved.c_str(), project.c_str()));
    close(held);
    const CrixRun run = waiting.Wait();
    EXPECT_EQ(0, run.exit_code) << run.err;
    text = ReadFile(project);
    EXPECT_EQ(ItemCount(project), 3u) << text;
    EXPECT_NE(text.find("video_only.mp4"), std::string::npos) << text;
    EXPECT_NE(text.find("short_gop.mkv"), std::string::npos) << text;
}

} // namespace
} // namespace CrixTest
