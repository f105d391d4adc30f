// What every benchmark shares: its command line (--help, refusing what it does not know),
// measuring a run (wall time, CPU time, peak memory, context switches, page faults, threads
// made), running two sides in pairs, interleaved, and printing the median of the pairwise ratios
// with their spread, the number of pairs and the cores used, so that a quoted figure can be
// checked.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport
{

// A benchmark's command line. Options are "--name VALUE" (named in `valued`) or "--name"
// (named in `flags`); other arguments are positional, at most `positional` of them. --help or
// -h prints usage on standard output and exits with 0; an unknown option, a missing value or
// too many arguments prints the fault and the usage on standard error and exits with 2.
class CommandLine
{
public:
    CommandLine(int argc, char** argv, const std::string& usage,
                const std::vector<std::string>& valued, const std::vector<std::string>& flags,
                size_t positional);

    bool Has(const std::string& name) const;
    std::string Text(const std::string& name, const std::string& otherwise) const;
    // The value as a whole number of at least `least`; anything else exits with 2.
    int Count(const std::string& name, int otherwise, int least) const;
    // Positional argument i, as a count (exits with 2 when it is not one) or as text.
    int PositionalCount(size_t i, int otherwise, int least) const;
    std::string Positional(size_t i, const std::string& otherwise) const;
    // Prints the fault and the usage on standard error and exits with 2.
    [[noreturn]] void Refuse(const std::string& fault) const;

private:
    int CountOf(const std::string& what, const std::string& text, int least) const;

    std::string program_;
    std::string usage_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

struct Run
{
    double wall_s = 0.0;
    double cpu_s = 0.0; // user + system, every thread
    long peak_kib = 0;  // peak resident memory; measured only in a child process
    long count = 0;     // what the run produced (frames, samples), to check the sides agree
    // Of a child process, from its resource usage: every thread's.
    long voluntary_switches = 0;
    long involuntary_switches = 0;
    long minor_faults = 0;
    long major_faults = 0;
};

// Runs work in this process: wall and CPU time around it (peak_kib stays 0).
Run InProcess(const std::function<long()>& work);
// Runs work in a child process of its own: its wall and CPU time and its own peak memory (which
// starts from what the parent held when it forked: keep the parent small). A child that fails
// (non-zero exit or signal) gives count -1.
Run InChild(const std::function<long()>& work);

// How RunProgram starts a program.
struct Start
{
    std::vector<int> cpus; // the processors it may run on (empty: this process's)
    // Called in this process with the read end of a pipe that is the program's standard output,
    // until the program closes it (null: the output is thrown away).
    std::function<void(int fd)> read_output;
};

// Runs a program (argv[0] is its path) in a child process, its standard error thrown away: the
// child's wall and CPU time, peak memory, switches and faults. count: 0 when it exited with
// status 0, else -1.
Run RunProgram(const std::vector<std::string>& argv, const Start& start = Start());

// The threads (and processes) the program makes while it runs, counted exactly by following it
// as a debugger does (slower than a plain run: not for timing), its output thrown away; -1 when
// it cannot be followed or does not exit with 0.
long ThreadsMade(const std::vector<std::string>& argv, const std::vector<int>& cpus);

// The cores this process may use (Zentro::UsableCores), and the processors it may run on.
int Cores();
std::vector<int> AllowedCpus();
// Restricts this process (its calling thread and what it starts later) to cpus; empty: no
// change. Returns false when the system refuses.
bool RunOn(const std::vector<int>& cpus);
// "0-3,8" for the processors.
std::string CpuList(const std::vector<int>& cpus);

struct Spread
{
    double median = 0.0;
    double low = 0.0; // smallest
    double high = 0.0;
};
Spread Summarize(std::vector<double> values);

// Runs the two sides `pairs` times, interleaved: A B, B A, A B, ... (the order alternates so
// that a drift in the machine's load hits both alike).
struct Pairs
{
    std::vector<Run> a;
    std::vector<Run> b;
    // b / a of the chosen figure, pair by pair.
    std::vector<double> Ratios(double Run::*figure) const;
    std::vector<double> RatiosOf(long Run::*figure) const;
};
Pairs RunPairs(int pairs, const std::function<Run()>& a, const std::function<Run()>& b);

// "== what (N pairs, interleaved; cores)": cores names what the sides ran on (empty: the
// count of this process's cores).
void PrintHeader(const std::string& what, int pairs, const std::string& cores = "");
// One line: name, the median of the values and their spread.
void PrintSpread(const std::string& name, const std::vector<double>& values, const char* unit = "");
// The wall, CPU, peak memory, context switches and page faults of both sides and the ratios
// b / a. Returns false (after a line saying which) when a run of a pair failed.
bool PrintPairs(const Pairs& pairs, const std::string& a_name, const std::string& b_name);

} // namespace BenchSupport
