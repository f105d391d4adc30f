// A timeline of many short items cut from a few files, played with multithreaded decoding (the
// decoders of finished clips kept for later ones): every item plays its share, and memory stays
// bounded however many items there are. CLIPROW_STRESS_ITEMS sets how many (1000 by default; the
// runs this guards against took 20 000 items to go wrong).
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_process.h"

#if defined(__SANITIZE_ADDRESS__)
#define CLIPROW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIPROW_UNDER_ASAN 1
#endif
#endif

namespace CrixTest
{
namespace
{

struct MeasuredRun
{
    int exit_code = -1;
    long peak_kb = 0; // the largest resident set crix had
    std::string out;
    std::string err;
};

MeasuredRun RunMeasured(const std::vector<std::string>& args, const TempDir& dir)
{
    const std::string program = std::string(CLIPROW_BIN_DIR) + "/crix";
    const std::string out_path = dir.File("measured.out");
    const std::string err_path = dir.File("measured.err");
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            _exit(126);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        alarm(600); // a run that hangs ends
        std::vector<char*> argv;
        for (std::string& a : argv_text)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    MeasuredRun run;
    int status = 0;
    struct rusage usage
    {
    };
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
    {
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.peak_kb = usage.ru_maxrss;
    }
    run.out = ReadFile(out_path);
    run.err = ReadFile(err_path);
    return run;
}

int StressItems()
{
    const char* text = std::getenv("CLIPROW_STRESS_ITEMS");
    const int items = text ? std::atoi(text) : 0;
    return items > 0 ? items : 1000;
}

TEST(CrixManyItems, ShortCutsWithThreadsPlayTheirSharesInBoundedMemory)
{
    const struct
    {
        const char* file;
        int length_ms;
    } files[] = {{"long_gop.mp4", 10000},
                 {"b_frames.mkv", 10000},
                 {"short_gop.mp4", 3000},
                 {"long_gop.mkv", 10000}};
    const int items = StressItems();
    std::mt19937 random(26); // the same timeline on every run
    std::string project = "<crix>\n<timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" "
                          "pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">\n";
    for (int i = 0; i < items; ++i)
    {
        const auto& f = files[random() % 4];
        const int start = static_cast<int>(random() % (f.length_ms - 40)) / 40 * 40;
        project += "<item source=\"" + Media(f.file) + "\" trim_start=\"" + std::to_string(start) +
                   "\" trim_end=\"" + std::to_string(start + 40) + "\"/>\n";
    }
    project += "</timeline>\n</crix>\n";
    TempDir dir;
    const std::string path = dir.File("many.crix");
    WriteFile(path, project);

    const MeasuredRun run = RunMeasured({"frames", path, "--threads", "4"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.err.substr(0, 2000);
    // One 40 ms picture per item, and its 1920 samples of sound.
    EXPECT_NE(
        run.out.find("# video frames=" + std::to_string(items) + " shown=" + std::to_string(items)),
        std::string::npos)
        << LastLine(run.out);
    EXPECT_NE(run.out.find(" samples=" + std::to_string(items * 1920)), std::string::npos)
        << LastLine(run.out);
    // The same timeline played in about a tenth of this; what a runaway reaches in seconds is
    // far beyond.
#ifdef CLIPROW_UNDER_ASAN
    constexpr long kBoundKb = 1500L << 10;
#else
    constexpr long kBoundKb = 400L << 10;
#endif
    EXPECT_LT(run.peak_kb, kBoundKb) << "peak resident memory " << run.peak_kb / 1024 << " MB";
}

} // namespace
} // namespace CrixTest
