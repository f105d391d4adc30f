/*
 * Starts crix as a child process and hands back its exit status and everything it printed. The
 * constructor forks, points the child's output at two files and executes the program; Wait reaps
 * the child and then reads those files. Files are used instead of pipes, so a child that prints a
 * lot cannot block while nobody reads. The destructor deletes them, so Wait has to be called
 * first. RunCrix does the whole sequence in one call.
 */
#include "crix_process.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace CrixTest
{

namespace
{

// Together with the process id it keeps output names apart, between threads as well as between
// test programs sharing a directory.
std::atomic<int> g_run_counter{0};

// Follows the shell's convention: death by SIGINT, signal 2, becomes 130.
int StatusToExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

// For "a\nb\n\n" the last character that is not a line break is b at index 2, the break before it
// is at 1, and the result is "b". Text without such a character gives "".
std::string LastLine(const std::string& text)
{
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

CrixProcess::CrixProcess(const std::vector<std::string>& args, const std::string& work_dir,
                         const RunOptions& options)
{
    const int id = g_run_counter++;
    out_path_ = work_dir + "/crix_" + std::to_string(getpid()) + "_" + std::to_string(id) + ".out";
    // Drops the four characters of ".out" and puts ".err" in their place.
    err_path_ = out_path_.substr(0, out_path_.size() - 4) + ".err";
    const std::string program = std::string(CLIPROW_BIN_DIR) + "/crix";
    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // The child must leave through execv or _exit; a plain exit would run the test program's own
    // cleanup a second time.
    if (pid_ == 0)
    {
        // Opened before chdir, so a relative work_dir still counts from the test's directory.
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            _exit(126);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!options.run_dir.empty() && chdir(options.run_dir.c_str()) != 0)
            _exit(125);
        if (options.file_size_limit > 0)
        {
            // An ignored signal stays ignored across execv, so a write past the limit fails with
            // an error and does not kill crix.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(125);
        }
        for (const std::string& variable : options.environment)
        {
            const size_t eq = variable.find('=');
            setenv(variable.substr(0, eq).c_str(), variable.substr(eq + 1).c_str(), 1);
        }
        // Without a path the child keeps the test's own standard input. This comes after chdir, so
        // a relative path counts from run_dir.
        if (!options.stdin_path.empty())
        {
            const int in = open(options.stdin_path.c_str(), O_RDONLY);
            if (in < 0 || dup2(in, STDIN_FILENO) < 0)
                _exit(125);
        }
        std::vector<char*> argv;
        for (std::string& a : argv_text)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached when execv failed; 127 is also the shell's status for a command not found.
        _exit(127);
    }
}

CrixProcess::~CrixProcess()
{
    if (pid_ > 0)
    {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
}

void CrixProcess::Signal(int signal_number)
{
    // After Wait pid_ is -1, and kill with -1 would signal every process the user may reach.
    if (pid_ > 0)
        kill(pid_, signal_number);
}

CrixRun CrixProcess::Wait()
{
    CrixRun run;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
        run.exit_code = StatusToExitCode(status);
    // Marks the child as reaped, so that neither Signal nor the destructor touches an id the
    // system may have given away again.
    pid_ = -1;
    run.out = ReadFile(out_path_);
    run.err = ReadFile(err_path_);
    return run;
}

CrixRun RunCrix(const std::vector<std::string>& args)
{
    return RunCrix(args, RunOptions());
}

CrixRun RunCrix(const std::vector<std::string>& args, const RunOptions& options)
{
    // Declared before the process, hence destroyed after it: the output files are removed first,
    // then their directory.
    TestSupport::TempDir dir;
    CrixProcess process(args, dir.Path(), options);
    return process.Wait();
}

} // namespace CrixTest
