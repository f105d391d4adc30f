/*
 * Measures two alternatives against each other and prints how they compare. A run happens in the
 * calling process, in a forked child or as a separate program, and yields a Run with its times and
 * a count, where a negative count marks failure. RunPairs interleaves the runs of the two sides,
 * and PrintPairs reduces them to medians, ranges and B/A ratios. Both runners that fork end in
 * Reap, which waits for the child and takes its resource use. Pinning acts on the calling thread
 * and survives exec, so a child pins itself before it starts the program.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/zentro/usable_cores.h"

namespace BenchSupport
{
namespace
{

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Adds user and kernel time. RUSAGE_SELF sums the threads of the process, so the result can exceed
// the wall time.
double CpuSeconds(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The type of the chosen field, double or long, is deduced from the member pointer, so one
// template serves both the times and the counters.
template <typename T> std::vector<double> Column(const std::vector<Run>& runs, T Run::*figure)
{
    std::vector<double> values;
    for (const Run& run : runs)
        values.push_back(static_cast<double>(run.*figure));
    return values;
}

// Waits for child (started at start) and measures it; count is what a run that exited with 0
// delivered, -1 otherwise.
Run Reap(pid_t child, Clock::time_point start, long count)
{
    Run run;
    int status = 0;
    // Zeroed so that a failed fork, where wait4 is skipped, reports no resource use instead of
    // stack garbage.
    rusage usage = {};
    if (child > 0)
        wait4(child, &status, 0, &usage);
    run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // Linux reports ru_maxrss in KiB, so it needs no scaling.
    run.peak_kib = usage.ru_maxrss;
    run.voluntary_switches = usage.ru_nvcsw;
    run.involuntary_switches = usage.ru_nivcsw;
    run.minor_faults = usage.ru_minflt;
    run.major_faults = usage.ru_majflt;
    // The test on child comes first because status stays 0 after a failed fork and would read as
    // an exit with 0.
    run.count = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? count : -1;
    return run;
}

// The pointers borrow from the strings in argv, which must outlive the result and stay unchanged.
// Callers build this before forking, so the child has nothing to allocate for it.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    return args;
}

} // namespace

// Sorts the arguments into options and positionals, and ends the process on --help or on a fault.
// A valued option takes the next argument whatever it looks like, so a value may begin with a
// dash. A repeated option keeps its last value, and a lone "-" counts as positional.
CommandLine::CommandLine(int argc, char** argv, const std::string& usage,
                         const std::vector<std::string>& valued,
                         const std::vector<std::string>& flags, size_t positional)
    : program_(argc > 0 ? argv[0] : "benchmark"), usage_(usage)
{
    auto named = [](const std::vector<std::string>& names, const std::string& arg)
    { return std::find(names.begin(), names.end(), arg) != names.end(); };
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::printf("usage: %s %s", program_.c_str(), usage_.c_str());
            std::exit(0);
        }
        if (named(valued, arg))
        {
            if (i + 1 >= argc)
                Refuse(arg + " needs a value");
            values_[arg] = argv[++i];
        }
        else if (named(flags, arg))
            values_[arg] = "";
        else if (arg.size() > 1 && arg[0] == '-')
            Refuse("unknown option " + arg);
        else if (positional_.size() >= positional)
            Refuse("unexpected argument " + arg);
        else
            positional_.push_back(arg);
    }
}

// Does not return. The callers depend on that: the constructor would otherwise go on to read past
// the last argument. No newline is added after the usage text.
void CommandLine::Refuse(const std::string& fault) const
{
    std::fprintf(stderr, "%s: %s\nusage: %s %s", program_.c_str(), fault.c_str(), program_.c_str(),
                 usage_.c_str());
    std::exit(2);
}

// A flag is stored with an empty value, so its presence has to be asked for here, not judged from
// Text.
bool CommandLine::Has(const std::string& name) const
{
    return values_.count(name) != 0;
}

std::string CommandLine::Text(const std::string& name, const std::string& otherwise) const
{
    const auto it = values_.find(name);
    return it == values_.end() ? otherwise : it->second;
}

// Accepts a whole decimal number from least to 1000000. "12x" is refused because end stops at the
// x, and a number too large for long is clamped by strtol and then fails the upper limit. That
// limit also keeps the cast to int lossless.
int CommandLine::CountOf(const std::string& what, const std::string& text, int least) const
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < least || value > 1000000)
        Refuse(what + ": '" + text + "' is not a count of at least " + std::to_string(least));
    return static_cast<int>(value);
}

// The fallback is returned as it is, without a check against least.
int CommandLine::Count(const std::string& name, int otherwise, int least) const
{
    return Has(name) ? CountOf(name, Text(name, ""), least) : otherwise;
}

// i counts from 0 while the message counts from 1, so a fault in i = 0 is reported as "argument
// 1".
int CommandLine::PositionalCount(size_t i, int otherwise, int least) const
{
    return i < positional_.size()
               ? CountOf("argument " + std::to_string(i + 1), positional_[i], least)
               : otherwise;
}

std::string CommandLine::Positional(size_t i, const std::string& otherwise) const
{
    return i < positional_.size() ? positional_[i] : otherwise;
}

// Fills in only the times and the count; the memory, switch and fault fields keep their defaults,
// which PrintPairs uses to tell such runs from child runs. CPU time is the difference of two
// readings, as the process has already used some.
Run InProcess(const std::function<long()>& work)
{
    Run run;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    run.count = work();
    run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_s = CpuSeconds(RUSAGE_SELF) - cpu;
    return run;
}

// Runs work in a forked child, which sends its count back through a pipe. An exception in work
// becomes a count of -1.
Run InChild(const std::function<long()>& work)
{
    Run run;
    int channel[2];
    if (pipe(channel) != 0)
    {
        run.count = -1;
        return run;
    }
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        long count = -1;
        try
        {
            count = work();
        }
        catch (...)
        {
            count = -1;
        }
        const ssize_t written = write(channel[1], &count, sizeof count);
        // _exit skips the exit handlers and stdio flushing inherited from the parent.
        _exit(written == sizeof count ? 0 : 1);
    }
    // With the write end still open here, the read below would never see end of file if the child
    // died before writing.
    close(channel[1]);
    long count = -1;
    if (child < 0 || read(channel[0], &count, sizeof count) != sizeof count)
        count = -1;
    close(channel[0]);
    return Reap(child, start, count);
}

// Runs a program with stderr discarded and stdout either discarded or handed to read_output.
// Success gives a count of 0. argv[0] must be a path, as execv does not search PATH, and a setup
// step that fails in the child exits with 127, which Reap turns into -1.
Run RunProgram(const std::vector<std::string>& argv, const Start& start)
{
    std::vector<char*> args = ArgvOf(argv);
    int output[2] = {-1, -1};
    if (start.read_output && pipe(output) != 0)
    {
        Run failed;
        failed.count = -1;
        return failed;
    }
    // Large writes then cost the program fewer waits for the reader.
    if (output[0] >= 0)
        fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    std::fflush(nullptr);
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        if (!std::freopen("/dev/null", "w", stderr))
            _exit(127);
        if (output[1] >= 0)
        {
            close(output[0]);
            if (dup2(output[1], STDOUT_FILENO) < 0)
                _exit(127);
            close(output[1]);
        }
        else if (!std::freopen("/dev/null", "w", stdout))
            _exit(127);
        if (!RunOn(start.cpus))
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    // Output is read before the wait, since a program blocked on a full pipe would never exit. The
    // reader's time is therefore part of the wall time. A reader that returns early closes the
    // pipe on a program that may still be writing.
    if (output[1] >= 0)
    {
        close(output[1]);
        if (child > 0)
            start.read_output(output[0]);
        close(output[0]);
    }
    return Reap(child, started, 0);
}

// Counts the clone, fork and vfork events of a traced program, so new processes count as well as
// threads. Returns -1 unless the program itself exits with 0. The loop waits for any child of this
// process, so the caller must have no others running.
long ThreadsMade(const std::vector<std::string>& argv, const std::vector<int>& cpus)
{
    std::vector<char*> args = ArgvOf(argv);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr) ||
            !RunOn(cpus) || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    if (child < 0)
        return -1;
    int status = 0;
    // Stopped by the exec: from here on every clone stops it, and the new thread is followed.
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return -1;
    const long options =
        PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0)
    {
        // The child is still stopped at its exec, so it is killed and reaped here instead of being
        // left behind.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    ptrace(PTRACE_CONT, child, nullptr, nullptr);
    long made = 0;
    int exit_status = -1;
    for (;;)
    {
        // __WALL includes threads made by clone, which a plain waitpid would pass over.
        const pid_t stopped = waitpid(-1, &status, __WALL);
        if (stopped < 0)
            break; // nothing left to follow
        if (WIFEXITED(status) || WIFSIGNALED(status))
        {
            // Threads and further processes end here too, but only the first child decides the
            // result. Death by a signal gives 128 or more, which is never 0.
            if (stopped == child)
                exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        // ptrace puts the event number above the usual 16 status bits; it is 0 for an ordinary
        // signal stop.
        const int event = status >> 16;
        const int signal_number = WSTOPSIG(status);
        // A new thread begins with a SIGSTOP and the exec stop reports SIGTRAP. Both come from
        // tracing, so 0 is passed on, which resumes without a signal.
        long deliver = 0;
        if (event == PTRACE_EVENT_CLONE || event == PTRACE_EVENT_FORK ||
            event == PTRACE_EVENT_VFORK)
            ++made;
        else if (event == 0 && signal_number != SIGSTOP && signal_number != SIGTRAP)
            deliver = signal_number; // the program's own signal, handed on
        ptrace(PTRACE_CONT, stopped, nullptr, reinterpret_cast<void*>(deliver));
    }
    return exit_status == 0 ? made : -1;
}

int Cores()
{
    return Zentro::UsableCores();
}

// Gives the CPUs in ascending order, as CpuList needs to form ranges. On failure the list is
// empty, which RunOn takes as no restriction.
std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

bool RunOn(const std::vector<int>& cpus)
{
    if (cpus.empty())
        return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Joins runs of consecutive numbers: {0, 1, 2, 5, 7, 8} gives "0-2,5,7-8". Here j moves from 0 to
// the 2, and the next run starts at the 5.
std::string CpuList(const std::vector<int>& cpus)
{
    std::string list;
    for (size_t i = 0; i < cpus.size();)
    {
        size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1)
            ++j;
        if (!list.empty())
            list += ",";
        list += std::to_string(cpus[i]);
        if (j > i)
            list += "-" + std::to_string(cpus[j]);
        i = j + 1;
    }
    return list;
}

// Takes a copy because it sorts. For {4, 1, 3, 2} the middle values are 2 and 3, so the median is
// 2.5, with low 1 and high 4.
Spread Summarize(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    spread.low = values.front();
    spread.high = values.back();
    return spread;
}

// Divides B by A pair by pair, so 2 s against 3 s gives 1.5. An A figure of 0 gives 0.0 instead of
// a division by zero, and that entry still counts in the spread.
std::vector<double> Pairs::Ratios(double Run::*figure) const
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i].*figure > 0.0 ? b[i].*figure / (a[i].*figure) : 0.0);
    return ratios;
}

std::vector<double> Pairs::RatiosOf(long Run::*figure) const
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i].*figure > 0
                             ? static_cast<double>(b[i].*figure) / static_cast<double>(a[i].*figure)
                             : 0.0);
    return ratios;
}

// Swaps the order in each second pair, A B then B A, so that neither side always goes first and
// gains or loses by it. a[i] and b[i] remain the two halves of pair i, which the ratios rely on.
Pairs RunPairs(int pairs, const std::function<Run()>& a, const std::function<Run()>& b)
{
    Pairs result;
    for (int i = 0; i < pairs; ++i)
    {
        if (i % 2 == 0)
        {
            result.a.push_back(a());
            result.b.push_back(b());
        }
        else
        {
            result.b.push_back(b());
            result.a.push_back(a());
        }
    }
    return result;
}

void PrintHeader(const std::string& what, int pairs, const std::string& cores)
{
    std::printf("== %s (%d pairs, interleaved; %s)\n", what.c_str(), pairs,
                cores.empty() ? (std::to_string(Cores()) + " cores").c_str() : cores.c_str());
}

// unit follows the number directly, so it brings its own leading space, as in " s".
void PrintSpread(const std::string& name, const std::vector<double>& values, const char* unit)
{
    const Spread s = Summarize(values);
    std::printf("  %-44s median %10.3f%s  spread %.3f .. %.3f (n=%zu)\n", name.c_str(), s.median,
                unit, s.low, s.high, values.size());
}

// Prints the figures first and then looks for failures, so failed runs are part of the medians
// shown. Returns false at the first failed pair, and names A if both sides failed.
bool PrintPairs(const Pairs& pairs, const std::string& a_name, const std::string& b_name)
{
    PrintSpread("A " + a_name + ": wall", Column(pairs.a, &Run::wall_s), " s");
    PrintSpread("B " + b_name + ": wall", Column(pairs.b, &Run::wall_s), " s");
    PrintSpread("A: CPU", Column(pairs.a, &Run::cpu_s), " s");
    PrintSpread("B: CPU", Column(pairs.b, &Run::cpu_s), " s");
    // A peak above 0 on side A marks runs measured through Reap; without one the memory, switch
    // and fault lines are left out.
    bool children = false;
    for (const Run& run : pairs.a)
        children = children || run.peak_kib > 0;
    if (children)
    {
        auto mib = [](const std::vector<Run>& runs)
        {
            std::vector<double> values;
            for (const Run& run : runs)
                values.push_back(static_cast<double>(run.peak_kib) / 1024.0);
            return values;
        };
        PrintSpread("A: peak memory", mib(pairs.a), " MiB");
        PrintSpread("B: peak memory", mib(pairs.b), " MiB");
        auto thousands = [](const std::vector<Run>& runs, long Run::*first, long Run::*second)
        {
            std::vector<double> values;
            for (const Run& run : runs)
                values.push_back(static_cast<double>(run.*first + run.*second) / 1000.0);
            return values;
        };
        PrintSpread("A: context switches (thousands)",
                    thousands(pairs.a, &Run::voluntary_switches, &Run::involuntary_switches));
        PrintSpread("B: context switches (thousands)",
                    thousands(pairs.b, &Run::voluntary_switches, &Run::involuntary_switches));
        PrintSpread("A: page faults (thousands)",
                    thousands(pairs.a, &Run::minor_faults, &Run::major_faults));
        PrintSpread("B: page faults (thousands)",
                    thousands(pairs.b, &Run::minor_faults, &Run::major_faults));
    }
    PrintSpread("ratio B/A wall", pairs.Ratios(&Run::wall_s));
    PrintSpread("ratio B/A CPU", pairs.Ratios(&Run::cpu_s));
    if (children)
        PrintSpread("ratio B/A peak memory", pairs.RatiosOf(&Run::peak_kib));
    for (size_t i = 0; i < pairs.a.size() && i < pairs.b.size(); ++i)
        if (pairs.a[i].count < 0 || pairs.b[i].count < 0)
        {
            std::printf("  FAILED: pair %zu: side %s did not finish\n", i + 1,
                        pairs.a[i].count < 0 ? "A" : "B");
            return false;
        }
    return true;
}

} // namespace BenchSupport
