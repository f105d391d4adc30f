// The render's progress: a bar on a terminal (percent, frames per second and time left,
// redrawn in place on standard error, nothing when standard error is not a terminal) and, for
// scripts and front ends, key=value blocks in a file or on standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Crix
{

// Blocks of "key=value" lines in the manner of ffmpeg's -progress:
//   frame=120  fps=59.8  out_time_us=4000000  out_time_ms=4000  out_time=00:00:04.000000
//   total_ms=10000  percent=40.0  speed=1.99x  progress=continue
// one block at most every 500 ms, the last one ending with progress=end. out_time_ms is in
// milliseconds (ffmpeg writes microseconds under that name; out_time_us has them).
class ProgressReport
{
public:
    // target: a file (created or truncated) or "-" for standard output. Throws CommandError
    // when the file cannot be created.
    explicit ProgressReport(const std::string& target);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void Write(uint32_t position_ms, uint32_t total_ms, uint64_t frames, double elapsed_seconds,
               bool end);

private:
    FILE* file_ = nullptr;
    bool owned_ = false;
};

class ProgressBar
{
public:
    // total_ms: the length being rendered (0: unknown, no percent or ETA). report, when not
    // null, gets the same progress as blocks (it stays the caller's).
    explicit ProgressBar(uint32_t total_ms, ProgressReport* report = nullptr);
    // Redraws at most every 100 ms; position_ms is how far the output has got.
    void Update(uint32_t position_ms, uint64_t frames);
    // Leaves the state at position_ms (where the output ended) on its own line, and ends the
    // report with it: a render that ran through ends at its whole length, 100 %.
    void Finish(uint32_t position_ms, uint64_t frames);

private:
    bool enabled_;
    uint32_t total_ms_;
    ProgressReport* report_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    std::chrono::steady_clock::time_point last_report_;
    bool drawn_ = false;
    bool reported_ = false;
    uint32_t position_ms_ = 0;
    uint64_t frames_ = 0;
    void Draw();
    double Elapsed() const;
};

} // namespace Crix
