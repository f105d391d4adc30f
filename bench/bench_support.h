// What every benchmark shares: measuring a run (wall time, CPU time, peak memory), running two
// sides in pairs, interleaved, and printing the median of the pairwise ratios with their spread,
// the number of pairs and the machine's core count, so that a quoted figure can be checked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace BenchSupport
{

struct Run
{
    double wall_s = 0.0;
    double cpu_s = 0.0; // user + system, every thread
    long peak_kib = 0;  // peak resident memory; measured only in a child process
    long count = 0;     // what the run produced (frames, samples), to check the sides agree
};

// Runs work in this process: wall and CPU time around it (peak_kib stays 0).
Run InProcess(const std::function<long()>& work);
// Runs work in a child process of its own: its wall and CPU time and its own peak memory (which
// starts from what the parent held when it forked: keep the parent small). A child that fails
// (non-zero exit or signal) gives count -1.
Run InChild(const std::function<long()>& work);

// Runs a program (argv[0] is its path) with its output thrown away, in a child process: the
// child's wall and CPU time and peak memory. count: 0 when it exited with status 0, else -1.
Run RunProgram(const std::vector<std::string>& argv);

// The cores the machine offers this process.
int Cores();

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
    std::vector<double> RatiosOfPeak() const;
};
Pairs RunPairs(int pairs, const std::function<Run()>& a, const std::function<Run()>& b);

// "== what (N pairs, C cores)".
void PrintHeader(const std::string& what, int pairs);
// One line: name, the median of the values and their spread.
void PrintSpread(const std::string& name, const std::vector<double>& values, const char* unit = "");
// The wall, CPU and peak memory of both sides and the ratios b / a.
void PrintPairs(const Pairs& pairs, const std::string& a_name, const std::string& b_name);

} // namespace BenchSupport
