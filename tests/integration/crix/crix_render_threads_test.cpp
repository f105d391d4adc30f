// crix render with decoding threads and its encoding thread: the file is byte for byte the one
// a render without threads writes (and the same whatever the memory it is given held before),
// and a failure of the encoder on its own thread still ends the render with the encoder's error.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_process.h"

namespace CrixTest
{
namespace
{

TEST(CrixRenderThreads, FileIsTheSameForEveryThreadCount)
{
    struct Case
    {
        const char* fixture;
        const char* extension;
    } cases[] = {{"mixed.crix", "y4m"},
                 {"mixed.crix", "wav"},
                 {"mixed.crix", "mp4"},
                 {"two_clips.crix", "y4m"}};
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fixture) + " -> " + c.extension);
        const std::string project = Fixture(dir, c.fixture);
        std::string reference;
        for (const char* threads : {"1", "3", ""})
        {
            const std::string output = dir.File(std::string("out_") + threads + "." + c.extension);
            std::vector<std::string> args = {"render", project, output, "-y"};
            if (*threads)
                args.insert(args.end(), {"--threads", threads});
            const CrixRun run = RunCrix(args);
            ASSERT_EQ(0, run.exit_code) << run.err;
            const std::string written = ReadFile(output);
            ASSERT_FALSE(written.empty());
            if (reference.empty())
                reference = written;
            else
                EXPECT_TRUE(written == reference)
                    << "--threads " << (*threads ? threads : "default");
        }
    }
}

// Memory the allocator hands out holds whatever its last user (often another thread) left there,
// so anything read from it before it is written makes the file change from run to run. Filling
// fresh memory with different bytes shows such a read on every run: glibc's allocator takes the
// byte from MALLOC_PERTURB_, AddressSanitizer's from malloc_fill_byte.
TEST(CrixRenderThreads, FileIsTheSameWhateverTheMemoryHeldBefore)
{
    struct Case
    {
        const char* fixture;
        const char* extension;
    } cases[] = {// 320 pixels wide: 20 macroblocks, a row the encoder's vector code overruns
                 {"mixed.crix", "mp4"},
                 {"mixed.crix", "y4m"},
                 {"mixed.crix", "wav"}};
    const char* asan = std::getenv("ASAN_OPTIONS");
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fixture) + " -> " + c.extension);
        const std::string project = Fixture(dir, c.fixture);
        std::string reference;
        for (const char* fill : {"85", "170"})
        {
            RunOptions options;
            options.environment = {std::string("MALLOC_PERTURB_=") + fill,
                                   std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                       ":malloc_fill_byte=" + fill +
                                       ":max_malloc_fill_size=268435456"};
            const std::string output = dir.File(std::string("fill_") + fill + "." + c.extension);
            const CrixRun run =
                RunCrix({"render", project, output, "-y", "--threads", "1"}, options);
            ASSERT_EQ(0, run.exit_code) << run.err;
            const std::string written = ReadFile(output);
            ASSERT_FALSE(written.empty());
            if (reference.empty())
                reference = written;
            else
                EXPECT_TRUE(written == reference) << "memory filled with " << fill;
        }
    }
}

TEST(CrixRenderThreads, EncoderFailureOnItsThreadEndsTheRender)
{
    TempDir dir;
    const std::string project = Fixture(dir, "mixed.crix");
    // The file opens, and every write to it fails once the first buffer goes out.
    const std::string output = dir.File("full.y4m");
    ASSERT_EQ(0, symlink("/dev/full", output.c_str()));
    const CrixRun run = RunCrix({"render", project, output});
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("No space left on device")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("error 10031005")) << run.err;
    // The device behind the link is written in place, never renamed over.
    struct stat st;
    ASSERT_EQ(0, lstat(output.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, stat("/dev/full", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A device as output needs no -y and stays the device it was.
TEST(CrixRenderThreads, DeviceOutputIsWrittenInPlace)
{
    TempDir dir;
    const std::string project = Fixture(dir, "mixed.crix");
    const CrixRun run = RunCrix({"render", project, "/dev/null", "-f", "nut"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    struct stat st;
    ASSERT_EQ(0, stat("/dev/null", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(CrixRenderThreads, ThreadCountOutsideItsRangeIsAUsageError)
{
    TempDir dir;
    const std::string project = Fixture(dir, "mixed.crix");
    for (const char* threads : {"0", "65", "-1", "many"})
    {
        const CrixRun run = RunCrix({"render", project, dir.File("x.wav"), "--threads", threads});
        EXPECT_EQ(2, run.exit_code) << threads << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find("--threads")) << run.err;
    }
}

} // namespace
} // namespace CrixTest
