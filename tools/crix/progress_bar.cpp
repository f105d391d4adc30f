#include "tools/crix/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace Crix
{

ProgressBar::ProgressBar(uint32_t total_ms)
    : enabled_(isatty(STDERR_FILENO) != 0), total_ms_(total_ms),
      start_(std::chrono::steady_clock::now()), last_draw_(start_)
{
}

void ProgressBar::Update(uint32_t position_ms, uint64_t frames)
{
    position_ms_ = position_ms;
    frames_ = frames;
    if (!enabled_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100))
        return;
    last_draw_ = now;
    Draw();
}

void ProgressBar::Draw()
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fps = elapsed > 0.0 ? static_cast<double>(frames_) / elapsed : 0.0;
    const double fraction =
        total_ms_ ? std::min(1.0, static_cast<double>(position_ms_) / total_ms_) : 0.0;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    const int filled = static_cast<int>(fraction * kWidth);
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    if (total_ms_ && fraction > 0.0)
    {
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

void ProgressBar::Finish()
{
    if (!enabled_)
        return;
    Draw();
    std::fputc('\n', stderr);
}

} // namespace Crix
