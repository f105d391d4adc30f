// crix in pipelines: a render to standard output in the containers players read from a pipe,
// containers chosen as libavformat guesses them from the name (and refused when they cannot
// hold the codecs), projects read from standard input, and progress for scripts.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_process.h"
#include "media_readback.h"

namespace CrixTest
{
namespace
{

// two_clips.crix: 1000 + 600 ms at 25 fps.
constexpr int64_t kFrames = 40;
// kFrames at 25 fps: 40 / 25 = 1.6 s, the length the decoded sound is measured against.
constexpr double kSeconds = 1.6;

// Runs "crix ARGS | READER > output" through the shell, so that crix writes into a real pipe;
// returns crix's exit status.
int RenderIntoPipe(const std::string& args, const std::string& output, const std::string& err,
                   const std::string& reader = "cat")
{
    // Without pipefail the pipeline would report the reader's status, and a failed render behind a
    // successful cat would pass. The whole command sits in double quotes for the outer shell with
    // the paths in single quotes inside, so args, paths and reader must not contain double quotes,
    // nor paths a single quote.
    const std::string command = "set -o pipefail; '" + std::string(CLIPROW_BIN_DIR) + "/crix' " +
                                args + " 2>'" + err + "' | " + reader + " >'" + output + "'";
    // std::system starts a shell that starts bash, so a crix ended by a signal arrives here as a
    // normal exit with 128 plus the signal number. -1 is left for a shell that did not exit
    // normally.
    const int status = std::system(("bash -c \"" + command + "\"").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CrixPipe, RendersToStandardOutputInEachPipeContainer)
{
    struct Case
    {
        const char* format;
        bool audio;
    };
    // y4m carries pictures only, so its output must come back without sound.
    const Case cases[] = {{"nut", true}, {"y4m", false}, {"matroska", true}, {"mp4", true}};
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const std::string output = dir.File(std::string("piped.") + c.format);
        const std::string err = dir.File("err.txt");
        ASSERT_EQ(0, RenderIntoPipe("render '" + project + "' - -f " + c.format, output, err))
            << ReadFile(err);
        EXPECT_NE(std::string::npos, ReadFile(err).find("wrote standard output: 1.600 s"))
            << ReadFile(err);
        ReadBack file = ReadMedia(output);
        ASSERT_TRUE(file.opened) << file.error;
        EXPECT_EQ(kFrames, file.video_frames);
        EXPECT_EQ(c.audio, file.has_audio);
        if (c.audio)
        {
            // Lossy codecs may pad the sound, so the length is compared with some slack: at 48
            // kHz, 0.05 s is 2400 samples.
            EXPECT_NEAR(kSeconds, static_cast<double>(file.audio_samples) / file.sample_rate, 0.05);
        }
    }
}

// crix render long.crix - | head -c 1000000: the reader goes away in the middle of a picture.
TEST(CrixPipe, ReaderOfTheRenderGoingAwayEndsItAsInterrupted)
{
    TempDir dir;
    const std::string project = Fixture(dir, "long.crix"); // 40 s
    for (const char* format : {"nut", "matroska"})
    {
        SCOPED_TRACE(format);
        const std::string output = dir.File(std::string("head.") + format);
        const std::string err = dir.File("err.txt");
        // Raw pictures make 40 s of output far larger than the 1000000 bytes head takes, so crix
        // is still writing when the pipe loses its reader. A compressed render might finish before
        // noticing.
        const int status =
            RenderIntoPipe("render '" + project + "' - -f " + format + " --vcodec rawvideo", output,
                           err, "head -c 1000000");
        // SIGPIPE is 13 on Linux, so this is 141. Bash gives the same status for a process killed
        // by the signal, which is why the message is checked as well: only a crix that handled the
        // closed pipe can print it.
        EXPECT_EQ(status, 128 + SIGPIPE) << ReadFile(err);
        EXPECT_NE(ReadFile(err).find("interrupted: standard output is finalised"),
                  std::string::npos)
            << ReadFile(err);
        EXPECT_EQ(ReadFile(output).size(), 1000000u);
    }
}

TEST(CrixPipe, ContainersAsLibavformatGuessesThem)
{
    struct Case
    {
        const char* output;
        std::vector<std::string> options;
        int exit_code;
        const char* video_codec; // read back, when exit_code is 0
        const char* message;     // in standard error otherwise
    };
    const Case cases[] = {
        {"out.ts", {}, 0, "mpeg2video", ""},
        {"out.webm", {"--crf", "40"}, 0, "vp9", ""},
        {"out.webm",
         {"--vcodec", "libx264"},
         1,
         "",
         "the webm container cannot hold libx264 video; --vcodec chooses another encoder"},
        {"out.mkv", {"-f", "nosuchformat"}, 2, "", "-f: no container format named 'nosuchformat'"},
        {"-", {}, 2, "", "writing to standard output (-) needs -f FORMAT"},
        {"-", {"-f", "nut", "--progress", "-"}, 2, "", "standard output already carries"},
    };
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    for (const Case& c : cases)
    {
        // options[1] is the value of the first option and tells the two out.webm cases apart. A
        // case therefore has either no options or at least two entries.
        SCOPED_TRACE(std::string(c.output) + (c.options.empty() ? "" : " " + c.options[1]));
        const std::string output = std::string(c.output) == "-" ? "-" : dir.File(c.output);
        // The cases share one directory, and the second out.webm case finds the file of the first.
        // With -y it gets as far as the codec check instead of being refused because the file
        // exists.
        std::vector<std::string> args = {"render", project, output, "-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CrixRun run = RunCrix(args);
        ASSERT_EQ(c.exit_code, run.exit_code) << run.err;
        if (c.exit_code != 0)
        {
            EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
            continue;
        }
        ReadBack file = ReadMedia(output);
        ASSERT_TRUE(file.opened) << file.error;
        EXPECT_EQ(c.video_codec, file.video_codec);
        EXPECT_EQ(kFrames, file.video_frames);
        EXPECT_TRUE(file.has_audio);
    }
}

TEST(CrixPipe, ProjectFromStandardInput)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    RunOptions from_stdin;
    from_stdin.stdin_path = project;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info"}, std::vector<std::string>{"frames"}})
    {
        SCOPED_TRACE(args[0]);
        CrixRun from_file = RunCrix({args[0], project});
        CrixRun piped = RunCrix({args[0], "-"}, from_stdin);
        ASSERT_EQ(0, piped.exit_code) << piped.err;
        ASSERT_EQ(0, from_file.exit_code) << from_file.err;
        // info names the project: the rest is the same.
        EXPECT_EQ(from_file.out.substr(from_file.out.find('\n')),
                  piped.out.substr(piped.out.find('\n')));
    }
    RunOptions broken;
    broken.stdin_path = Media("empty.mp4");
    CrixRun run = RunCrix({"info", "-"}, broken);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("error 10021017: Bad crix file")) << run.err;
}

// A raw picture is larger than a pipe of the default size: crix widens the pipe it renders into,
// and the output is what it writes into a file.
TEST(CrixPipe, WidensThePipeItRendersInto)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    const std::string program = std::string(CLIPROW_BIN_DIR) + "/crix";
    int ends[2] = {-1, -1};
    ASSERT_EQ(0, pipe(ends));
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Standard output keeps the write end open, so both original descriptors can go. If the
        // child kept the read end, it would count as a reader of its own pipe.
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execl(program.c_str(), program.c_str(), "render", project.c_str(), "-", "-f", "nut",
              "--log-level", "error", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the exit handlers and stream
        // flushes copied from the test process.
        _exit(127);
    }
    // The parent must give up its write end before reading, or read would never see the end of the
    // stream and the loop below would hang.
    close(ends[1]);
    ASSERT_GT(pid, 0);
    std::string piped;
    char buffer[1 << 16];
    // The pipe is drained before waitpid: a render larger than the pipe blocks until someone
    // reads, so waiting first would deadlock.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        piped.append(buffer, static_cast<size_t>(n));
    // The size belongs to the pipe, not to one end, so it can still be asked after crix has
    // exited, but only while this descriptor is open.
    const int size = fcntl(ends[0], F_GETPIPE_SZ);
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // (Where the system allows no pipe that wide, crix leaves it as it is.)
    long widest = 0;
    // widest stays 0 when the limit cannot be read, which skips the size check. 1 << 20 is 1048576
    // bytes.
    std::ifstream("/proc/sys/fs/pipe-max-size") >> widest;
    if (widest >= (1 << 20))
    {
        EXPECT_EQ(1 << 20, size);
    }
    const std::string file = dir.File("file.nut");
    const CrixRun run = RunCrix({"render", project, file, "--log-level", "error"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files into the log.
    EXPECT_TRUE(piped == ReadFile(file));
}

// key=value lines of one block.
std::vector<std::pair<std::string, std::string>> Block(std::istringstream& in)
{
    std::vector<std::pair<std::string, std::string>> block;
    // Stops just after a "progress" line, so the next call begins with the following block. At the
    // end of the input it returns whatever was left, possibly nothing, and the caller tells a
    // complete block by its last key.
    for (std::string line; std::getline(in, line);)
    {
        const size_t eq = line.find('=');
        // Splits at the first '='. A line without one becomes a key with an empty value.
        block.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
        if (block.back().first == "progress")
            break;
    }
    return block;
}

TEST(CrixProgress, BlocksOfKeysEndingWithProgressEnd)
{
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    const std::string report = dir.File("progress.txt");
    CrixRun to_file = RunCrix({"render", project, dir.File("o.mkv"), "--progress", report});
    ASSERT_EQ(0, to_file.exit_code) << to_file.err;
    CrixRun to_stdout = RunCrix({"render", project, dir.File("p.mkv"), "--progress", "-"});
    ASSERT_EQ(0, to_stdout.exit_code) << to_stdout.err;

    for (const std::string& text : {ReadFile(report), to_stdout.out})
    {
        std::istringstream in(text);
        // With "-" the summary line follows the blocks on the same stream. Block returns it
        // without a closing "progress" key, which ends the loop.
        std::vector<std::vector<std::pair<std::string, std::string>>> blocks;
        // The blocks, up to the summary line crix prints after them.
        for (auto block = Block(in); !block.empty() && block.back().first == "progress";
             block = Block(in))
            blocks.push_back(block);
        ASSERT_FALSE(blocks.empty()) << text;
        const std::vector<std::string> keys = {"frame",       "fps",      "out_time_us",
                                               "out_time_ms", "out_time", "total_ms",
                                               "percent",     "speed",    "progress"};
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            // The sizes must match before the keys are indexed, hence ASSERT here and EXPECT
            // below.
            ASSERT_EQ(keys.size(), blocks[b].size()) << text;
            for (size_t k = 0; k < keys.size(); ++k)
                EXPECT_EQ(keys[k], blocks[b][k].first);
            // With three blocks the values are continue, continue, end.
            EXPECT_EQ(b + 1 == blocks.size() ? "end" : "continue", blocks[b].back().second);
        }
        const auto& last = blocks.back();
        // The indices follow keys: 40 frames of 40 ms are 1600 ms, or 1600000 us. fps and speed
        // depend on the machine and are not compared.
        EXPECT_EQ(std::to_string(kFrames), last[0].second);
        EXPECT_EQ("1600000", last[2].second);
        EXPECT_EQ("1600", last[3].second);
        EXPECT_EQ("00:00:01.600000", last[4].second);
        EXPECT_EQ("1600", last[5].second);
        EXPECT_EQ("100.0", last[6].second);
    }
}

} // namespace
} // namespace CrixTest
