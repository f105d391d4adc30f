// The render's progress on a terminal: percent, frames per second and time left, redrawn in
// place on standard error. Writes nothing when standard error is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace Crix
{

class ProgressBar
{
public:
    // total_ms: the length being rendered (0: unknown, no percent or ETA).
    explicit ProgressBar(uint32_t total_ms);
    // Redraws at most every 100 ms; position_ms is how far the output has got.
    void Update(uint32_t position_ms, uint64_t frames);
    // Leaves the last state on its own line.
    void Finish();

private:
    bool enabled_;
    uint32_t total_ms_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    bool drawn_ = false;
    uint32_t position_ms_ = 0;
    uint64_t frames_ = 0;
    void Draw();
};

} // namespace Crix
