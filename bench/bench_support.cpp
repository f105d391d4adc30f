/*
 * Runs a workload in this process, in a forked child or as a separate program, and turns it into a
 * Run of times, peak memory and count. Both child variants hand the pid and start time to Reap,
 * which collects the exit status and resource usage. RunPairs gathers such runs from two
 * callbacks, keeping index i of both vectors for the same pair. The print functions reduce those
 * vectors through Summarize to a median and range, and PrintPairs also reports failed or
 * disagreeing pairs.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchSupport
{
namespace
{

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double CpuSeconds(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The pointer to member picks the figure, so one loop serves wall and CPU time; peak_kib is a long
// and needs its own loop.
std::vector<double> Column(const std::vector<Run>& runs, double Run::*figure)
{
    std::vector<double> values;
    for (const Run& run : runs)
        values.push_back(run.*figure);
    return values;
}

// Waits for child (started at start) and measures it; count is what a run that exited with 0
// delivered, -1 otherwise.
Run Reap(pid_t child, Clock::time_point start, long count)
{
    Run run;
    int status = 0;
    rusage usage = {};
    // After a failed fork child is -1, which wait4 would take as "any child", so the wait is
    // skipped and the usage stays zero.
    if (child > 0)
        wait4(child, &status, 0, &usage);
    run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.peak_kib = usage.ru_maxrss;
    run.count = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? count : -1;
    return run;
}

} // namespace

Run InProcess(const std::function<long()>& work)
{
    Run run;
    // CPU usage is cumulative for the process, so the run's share is the difference of two
    // readings.
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    run.count = work();
    run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_s = CpuSeconds(RUSAGE_SELF) - cpu;
    return run;
}

Run InChild(const std::function<long()>& work)
{
    Run run;
    int channel[2];
    if (pipe(channel) != 0)
    {
        run.count = -1;
        return run;
    }
    // Flushes pending stdio output before the fork, so that the child does not inherit a copy and
    // print it a second time.
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        long count = -1;
        // An exception must not unwind into the parent's code copied by the fork; it becomes the
        // failure count -1.
        try
        {
            count = work();
        }
        catch (...)
        {
            count = -1;
        }
        const ssize_t written = write(channel[1], &count, sizeof count);
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(written == sizeof count ? 0 : 1);
    }
    // The parent must drop its write end before reading: otherwise a child that dies without
    // writing would leave read waiting forever instead of returning 0.
    close(channel[1]);
    long count = -1;
    // This blocks until the child has delivered its count or exited, and comes before Reap, which
    // then waits for the exit itself.
    if (child < 0 || read(channel[0], &count, sizeof count) != sizeof count)
        count = -1;
    close(channel[0]);
    return Reap(child, start, count);
}

Run RunProgram(const std::vector<std::string>& argv)
{
    // The pointers borrow the strings in argv, which outlive the call; execv needs the closing
    // null.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execv(args[0], args.data());
        // Reached only when execv fails; the non-zero status makes Reap set count to -1.
        _exit(127);
    }
    return Reap(child, start, 0);
}

int Cores()
{
    // The affinity mask counts only the CPUs this process may run on. The fallback is held to at
    // least 1 because hardware_concurrency may return 0.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

Spread Summarize(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the two middle values: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    spread.low = values.front();
    spread.high = values.back();
    return spread;
}

std::vector<double> Pairs::Ratios(double Run::*figure) const
{
    std::vector<double> ratios;
    // A pair with A at 2.0 and B at 3.0 gives 1.5; a zero figure in A gives 0.0 instead of a
    // division by zero.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i].*figure > 0.0 ? b[i].*figure / (a[i].*figure) : 0.0);
    return ratios;
}

std::vector<double> Pairs::RatiosOfPeak() const
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(a[i].peak_kib > 0 ? static_cast<double>(b[i].peak_kib) /
                                                 static_cast<double>(a[i].peak_kib)
                                           : 0.0);
    return ratios;
}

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

void PrintHeader(const std::string& what, int pairs)
{
    std::printf("== %s (%d pairs, interleaved; %d cores)\n", what.c_str(), pairs, Cores());
}

void PrintSpread(const std::string& name, const std::vector<double>& values, const char* unit)
{
    const Spread s = Summarize(values);
    std::printf("  %-44s median %10.3f%s  spread %.3f .. %.3f (n=%zu)\n", name.c_str(), s.median,
                unit, s.low, s.high, values.size());
}

void PrintPairs(const Pairs& pairs, const std::string& a_name, const std::string& b_name)
{
    PrintSpread("A " + a_name + ": wall", Column(pairs.a, &Run::wall_s), " s");
    PrintSpread("B " + b_name + ": wall", Column(pairs.b, &Run::wall_s), " s");
    PrintSpread("A: CPU", Column(pairs.a, &Run::cpu_s), " s");
    PrintSpread("B: CPU", Column(pairs.b, &Run::cpu_s), " s");
    bool peaks = false;
    for (const Run& run : pairs.a)
        peaks = peaks || run.peak_kib > 0;
    // Runs measured in process leave peak_kib at 0, so the memory lines are left out when no A run
    // has a peak.
    if (peaks)
    {
        std::vector<double> a_peak, b_peak;
        for (const Run& run : pairs.a)
            a_peak.push_back(static_cast<double>(run.peak_kib) / 1024.0);
        for (const Run& run : pairs.b)
            b_peak.push_back(static_cast<double>(run.peak_kib) / 1024.0);
        PrintSpread("A: peak memory", a_peak, " MiB");
        PrintSpread("B: peak memory", b_peak, " MiB");
    }
    PrintSpread("ratio B/A wall", pairs.Ratios(&Run::wall_s));
    PrintSpread("ratio B/A CPU", pairs.Ratios(&Run::cpu_s));
    if (peaks)
        PrintSpread("ratio B/A peak memory", pairs.RatiosOfPeak());
    // Only the first failed pair is reported, and A is named when both sides failed.
    for (size_t i = 0; i < pairs.a.size() && i < pairs.b.size(); ++i)
        if (pairs.a[i].count < 0 || pairs.b[i].count < 0)
        {
            std::printf("  warning: pair %zu failed (%s)\n", i, pairs.a[i].count < 0 ? "A" : "B");
            break;
        }
    // Counts of 0 are not compared, since RunProgram returns 0 for success without a product.
    for (size_t i = 0; i < pairs.a.size() && i < pairs.b.size(); ++i)
        if (pairs.a[i].count > 0 && pairs.b[i].count > 0 && pairs.a[i].count != pairs.b[i].count)
        {
            std::printf("  note: pair %zu produced %ld (A) and %ld (B)\n", i, pairs.a[i].count,
                        pairs.b[i].count);
            break;
        }
}

} // namespace BenchSupport
