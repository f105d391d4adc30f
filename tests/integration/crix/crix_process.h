// Runs the built crix program (CLIPROW_BIN_DIR/crix) the way a user does and collects its exit
// status and output.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace CrixTest
{

struct CrixRun
{
    int exit_code = -1; // the status, or 128 + signal when crix died of a signal
    std::string out;
    std::string err;
};

// How crix is started besides its arguments.
struct RunOptions
{
    std::string run_dir;      // its working directory (empty: the current one)
    long file_size_limit = 0; // bytes any file it writes may reach (0: no limit), as a full
                              // disk would stop it; writes beyond fail instead of killing it
    std::string stdin_path;   // a file for its standard input (empty: none)
    std::vector<std::string> environment; // "NAME=VALUE" set for it in addition
};

// Runs crix with args (without the program name) in the current directory and waits.
CrixRun RunCrix(const std::vector<std::string>& args);
// The same, started as options say.
CrixRun RunCrix(const std::vector<std::string>& args, const RunOptions& options);

// A crix started in the background; its output goes to files under work_dir.
class CrixProcess
{
public:
    CrixProcess(const std::vector<std::string>& args, const std::string& work_dir,
                const RunOptions& options = RunOptions());
    ~CrixProcess(); // kills and reaps the process when Wait was not called
    CrixProcess(const CrixProcess&) = delete;
    CrixProcess& operator=(const CrixProcess&) = delete;

    void Signal(int signal_number);
    // Waits for the end and returns what it printed.
    CrixRun Wait();

private:
    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
};

// The last non-empty line of text (crix prints its "error CODE: MESSAGE" last).
std::string LastLine(const std::string& text);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

} // namespace CrixTest
