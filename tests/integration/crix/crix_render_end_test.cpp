// How a render ends: its progress reaches the whole length; a stop signal ends it within a
// second whatever a filter is doing, with the file finalised; a reader of standard output that
// goes away (SIGPIPE) ends it as SIGTERM does; a render killed outright leaves no partial file,
// and stale partial files of the same output are cleaned up; and a render of a non-empty
// timeline writes a frame.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_process.h"
#include "media_readback.h"

namespace CrixTest
{
namespace
{

using Clock = std::chrono::steady_clock;

// The value of key in the last block of a progress report, empty when there is none.
std::string LastValue(const std::string& report, const std::string& key)
{
    std::istringstream in(report);
    std::string value;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            value = line.substr(key.size() + 1);
    return value;
}

// Waits until the report says the render got past ms; false after the deadline.
bool WaitForProgress(const std::string& report, long ms, int seconds = 120)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline)
    {
        const std::string at = LastValue(ReadFile(report), "out_time_ms");
        if (!at.empty() && std::atol(at.c_str()) >= ms)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Names in dir that a render writes beside its output while it runs.
std::vector<std::string> Partials(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().find(".crix-partial") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

std::string Project(const std::string& timeline_attributes, const std::string& items)
{
    return "<crix>\n<timeline mode=\"0\" width=\"320\" height=\"240\" samplerate=\"48000\" "
           "channels=\"2\" sampleformat=\"3\" " +
           timeline_attributes + ">\n" + items + "</timeline>\n</crix>\n";
}

std::string Clip(int trim_end, const std::string& children = "")
{
    const std::string start = "<item source=\"" + Media("short_gop.mp4") +
                              "\" trim_start=\"0\" trim_end=\"" + std::to_string(trim_end) + "\"";
    return children.empty() ? start + "/>\n" : start + ">" + children + "</item>\n";
}

TEST(CrixRenderEnd, ProgressEndsAtTheWholeLength)
{
    TempDir dir;
    const std::string project = Fixture(dir, "mixed.crix");
    const std::string report = dir.File("progress.txt");
    const CrixRun run = RunCrix({"render", project, dir.File("o.mkv"), "--progress", report});
    ASSERT_EQ(0, run.exit_code) << run.err;
    const std::string text = ReadFile(report);
    EXPECT_EQ(LastValue(text, "progress"), "end");
    EXPECT_EQ(LastValue(text, "out_time_ms"), "6000") << text;
    EXPECT_EQ(LastValue(text, "total_ms"), "6000");
    EXPECT_EQ(LastValue(text, "percent"), "100.0");
    EXPECT_EQ(LastValue(text, "frame"), "150");
}

// Each picture of the second item takes a chain of per-pixel expressions many seconds; the
// signal comes while the plug-in filters the first of them (it does so as it opens the item,
// before the first item's pictures come).
TEST(CrixRenderEnd, StopSignalEndsTheRenderWithinASecondWhateverAFilterDoes)
{
    std::string expression = "sin(cos(sin(cos(sin(cos(sin(cos(X*Y+T))))))))";
    for (int i = 0; i < 80; ++i)
        expression += "+sin(cos(sin(cos(sin(cos(sin(cos(X*Y+T))))))))";
    const std::string filter = "geq=lum='" + expression + "':cb='p(X,Y)':cr='p(X,Y)'";
    std::string graph = filter;
    for (int i = 1; i < 32; ++i) // as many as a description may hold
        graph += "," + filter;
    TempDir dir;
    const std::string project = dir.File("slow.crix");
    WriteFile(project,
              Project("fps=\"25\" pix_fmt=\"0\"",
                      Clip(1000) + Clip(2000, "<video_effects><effect name=\"lavfi\"><param "
                                              "name=\"graph\" value=\"" +
                                                  graph + "\"/></effect></video_effects>")));
    for (const int signal_number : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal_number);
        // A report of its own: the last one's blocks would make the wait below return before
        // this render has begun (and a signal before crix handles it kills it plainly).
        const std::string name = "slow" + std::to_string(signal_number);
        const std::string output = dir.File(name + ".mkv");
        const std::string report = dir.File(name + ".txt");
        CrixProcess process(
            {"render", project, output, "-y", "--threads", "1", "--progress", report}, dir.Path());
        ASSERT_TRUE(WaitForProgress(report, 0)) << "the render did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto signalled = Clock::now();
        process.Signal(signal_number);
        const CrixRun run = process.Wait();
        const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
        EXPECT_EQ(run.exit_code, 128 + signal_number) << run.err;
        // Within a second, with room for a loaded machine: one filtered picture takes far
        // longer.
        EXPECT_LT(seconds, 3.0);
        EXPECT_NE(run.err.find("interrupted: " + output + " is finalised"), std::string::npos)
            << run.err;
        // Finalised with what was written.
        const ReadBack file = ReadMedia(output);
        EXPECT_TRUE(file.opened) << file.error;
        EXPECT_EQ(LastValue(ReadFile(report), "progress"), "end");
        EXPECT_TRUE(Partials(dir).empty());
    }
}

// crix render ... --progress - | head -1
TEST(CrixRenderEnd, ReaderOfStandardOutputGoingAwayEndsTheRenderAsSigterm)
{
    TempDir dir;
    const std::string project = Fixture(dir, "long.crix");
    const std::string output = dir.File("piped.mkv");
    int pipe_ends[2];
    ASSERT_EQ(0, pipe(pipe_ends));
    const std::string program = std::string(CLIPROW_BIN_DIR) + "/crix";
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        const int err = open(dir.File("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "render", project.c_str(), output.c_str(),
              "--progress", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    // The first line, as head -1 reads it, then the reader is gone.
    char c = 0;
    while (read(pipe_ends[0], &c, 1) == 1 && c != '\n')
        continue;
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    const std::string err = ReadFile(dir.File("err.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << "crix died of signal " << WTERMSIG(status) << ": " << err;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE) << err;
    EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
    EXPECT_TRUE(Partials(dir).empty());
    const ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_LT(file.video_frames, 1000); // stopped before the 40 s end
}

TEST(CrixRenderEnd, KilledRenderLeavesNoPartialFile)
{
    TempDir dir;
    const std::string project = Fixture(dir, "long.crix");
    const std::string output = dir.File("killed.mkv");
    const std::string report = dir.File("killed.txt");
    CrixProcess process({"render", project, output, "--progress", report}, dir.Path());
    ASSERT_TRUE(WaitForProgress(report, 2000));
    process.Signal(SIGKILL);
    EXPECT_EQ(process.Wait().exit_code, 128 + SIGKILL);
    EXPECT_TRUE(Partials(dir).empty());
    EXPECT_NE(access(output.c_str(), F_OK), 0);
}

// Partial files of the same output that no running render holds are removed when the output is
// rendered again; one a render still writes stays.
TEST(CrixRenderEnd, StalePartialFilesOfTheOutputAreRemoved)
{
    TempDir dir;
    WriteFile(dir.File("short.crix"), Project("fps=\"25\"", Clip(500)));
    const std::string stale = dir.File(".out.crix-partial-a1b2c3.mkv");
    const std::string held = dir.File(".out.crix-partial-d4e5f6.mkv");
    const std::string other = dir.File(".other.crix-partial-a1b2c3.mkv");
    for (const std::string& path : {stale, held, other})
        WriteFile(path, "partial");
    const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));
    const CrixRun run = RunCrix({"render", dir.File("short.crix"), dir.File("out.mkv")});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(access(held.c_str(), F_OK), 0);
    EXPECT_EQ(access(other.c_str(), F_OK), 0);
    close(holder);
}

// A timeline so slow that its only item lasts less than a frame still holds the frame that
// starts it: the render writes that frame, never an empty file that says it succeeded.
TEST(CrixRenderEnd, RenderAtARateBelowTheItemsLengthWritesItsFrame)
{
    TempDir dir;
    const std::string project = dir.File("slow_rate.crix");
    WriteFile(project, Project("fps=\"0.001\"", Clip(1000)));
    const std::string output = dir.File("one.mkv");
    const CrixRun run = RunCrix({"render", project, output});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const ReadBack file = ReadMedia(output);
    ASSERT_TRUE(file.opened) << file.error;
    EXPECT_EQ(file.video_frames, 1);
    EXPECT_GE(file.audio_samples, 48000);
    EXPECT_TRUE(Partials(dir).empty());
}

} // namespace
} // namespace CrixTest
