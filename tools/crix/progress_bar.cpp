/*
 * Turns a position in milliseconds and a frame count into key=value blocks for programs and a
 * one-line bar on standard error. Update stores both values and then feeds the two outputs
 * separately, each held back by its own timer, so either can be off while the other runs. Finish
 * bypasses the timers for the closing state. Rates are averages over the time since the bar was
 * constructed.
 */
#include "tools/crix/progress_bar.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

ProgressReport::ProgressReport(const std::string& target)
{
    if (target == "-")
    {
        file_ = stdout;
        return;
    }
    file_ = std::fopen(target.c_str(), "w");
    if (!file_)
        throw CommandError(Zentro::kErrSaveFailed,
                           "--progress: cannot create " + target + ": " + std::strerror(errno));
    owned_ = true;
}

ProgressReport::~ProgressReport()
{
    // Standard output is borrowed, so only a file opened here is closed.
    if (owned_)
        std::fclose(file_);
}

void ProgressReport::Write(uint32_t position_ms, uint32_t total_ms, uint64_t frames,
                           double elapsed_seconds, bool end)
{
    const double fps = elapsed_seconds > 0.0 ? static_cast<double>(frames) / elapsed_seconds : 0.0;
    const double speed = elapsed_seconds > 0.0 ? position_ms / 1000.0 / elapsed_seconds : 0.0;
    // Capped because the position may run past the total; an unknown total gives 0.
    const double percent =
        total_ms ? std::min(100.0, 100.0 * static_cast<double>(position_ms) / total_ms) : 0.0;
    const uint32_t seconds = position_ms / 1000;
    // The microseconds are multiplied in 64 bits, as 32 would overflow after about 71 minutes. A
    // position of 3723045 ms gives out_time=01:02:03.045000.
    std::fprintf(file_,
                 "frame=%llu\nfps=%.2f\nout_time_us=%llu\nout_time_ms=%u\n"
                 "out_time=%02u:%02u:%02u.%06u\ntotal_ms=%u\npercent=%.1f\nspeed=%.3gx\n"
                 "progress=%s\n",
                 static_cast<unsigned long long>(frames), fps,
                 static_cast<unsigned long long>(position_ms) * 1000, position_ms, seconds / 3600,
                 seconds / 60 % 60, seconds % 60, position_ms % 1000 * 1000, total_ms, percent,
                 speed, end ? "end" : "continue");
    // Without the flush a block would sit in the stdio buffer and reach its reader late.
    std::fflush(file_);
}

ProgressBar::ProgressBar(uint32_t total_ms, ProgressReport* report)
    : enabled_(isatty(STDERR_FILENO) != 0), total_ms_(total_ms), report_(report),
      start_(std::chrono::steady_clock::now()), last_draw_(start_), last_report_(start_)
{
}

double ProgressBar::Elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressBar::Update(uint32_t position_ms, uint64_t frames)
{
    position_ms_ = position_ms;
    frames_ = frames;
    auto now = std::chrono::steady_clock::now();
    // The first call reports at once, whatever the timer says; reported_ is what lets it through.
    if (report_ && (!reported_ || now - last_report_ >= std::chrono::milliseconds(500)))
    {
        last_report_ = now;
        reported_ = true;
        report_->Write(position_ms_, total_ms_, frames_, Elapsed(), false);
    }
    if (!enabled_)
        return;
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100))
        return;
    last_draw_ = now;
    Draw();
}

void ProgressBar::Draw()
{
    const double elapsed = Elapsed();
    const double fps = elapsed > 0.0 ? static_cast<double>(frames_) / elapsed : 0.0;
    const double fraction =
        total_ms_ ? std::min(1.0, static_cast<double>(position_ms_) / total_ms_) : 0.0;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    // The fraction is at most 1, which keeps this within kWidth; 0.5 fills 15 cells.
    const int filled = static_cast<int>(fraction * kWidth);
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    if (total_ms_ && fraction > 0.0)
    {
        // Assumes the rest goes at the average pace so far: 10 s spent on a quarter leaves 40 - 10
        // = 30 s, shown as 0:30. The branch's test keeps the division from a zero fraction.
        const int eta = static_cast<int>(elapsed / fraction - elapsed + 0.5);
        std::fprintf(stderr, "\r[%s] %5.1f%%  %6.1f fps  ETA %d:%02d ", bar, fraction * 100.0, fps,
                     eta / 60, eta % 60);
    }
    else
    {
        std::fprintf(stderr, "\r[%s] %7.1f s  %6.1f fps ", bar, position_ms_ / 1000.0, fps);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish(uint32_t position_ms, uint64_t frames)
{
    position_ms_ = position_ms;
    frames_ = frames;
    if (report_)
        report_->Write(position_ms_, total_ms_, frames_, Elapsed(), true);
    if (!enabled_)
        return;
    Draw();
    std::fputc('\n', stderr);
}

} // namespace Crix
