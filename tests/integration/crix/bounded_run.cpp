/*
 * Forks a child that sends its output to two files in the test's directory, limits itself and then
 * becomes crix, while the parent waits and reads the files back. The limits are set between fork
 * and execv, so they bind crix and not the test program. An exit code of 125, 126 or 127 can come
 * from the child's own steps: changing directory, opening the output files or execv. Runs in the
 * same directory overwrite each other's output files.
 */
#include "bounded_run.h"

#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define CLIPROW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIPROW_UNDER_ASAN 1
#endif
#endif

namespace CrixTest
{

BoundedRun RunBounded(const std::vector<std::string>& args, const TestSupport::TempDir& dir,
                      const BoundOptions& options)
{
    int input[2] = {-1, -1};
    if (options.blocking_stdin && pipe(input) != 0)
        return BoundedRun();
    const std::string out_path = dir.File("bounded.out");
    const std::string err_path = dir.File("bounded.err");
    const std::string program = std::string(CLIPROW_BIN_DIR) + "/crix";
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
        if (options.blocking_stdin)
        {
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
        }
        if (!options.run_dir.empty() && chdir(options.run_dir.c_str()) != 0)
            _exit(125);
#ifdef CLIPROW_UNDER_ASAN
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Resident memory gets half as much again as the plain bound: 512 * 3 / 2 = 768 MB. The
        // option is appended, so options already in the environment are kept.
        const std::string asan_options = std::string(asan ? asan : "") + ":hard_rss_limit_mb=" +
                                         std::to_string(kMegabytesBound * 3 / 2);
        setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
#else
        const rlim_t bytes = rlim_t(kMegabytesBound) << 20;
        const struct rlimit memory = {bytes, bytes};
        setrlimit(RLIMIT_AS, &memory);
#endif
        alarm(
            static_cast<unsigned>(options.seconds)); // survives exec: SIGALRM ends a run that hangs
        std::vector<char*> argv;
        for (std::string& a : argv_text)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (options.blocking_stdin)
        close(input[0]); // the write end stays open until crix has ended
    BoundedRun run;
    int status = 0;
    // A run ended by SIGALRM, signal 14 on Linux, gives 128 + 14 = 142. If fork or waitpid fails,
    // the code stays -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (options.blocking_stdin)
        close(input[1]);
    run.out = ReadFile(out_path);
    run.err = ReadFile(err_path);
    return run;
}

} // namespace CrixTest
