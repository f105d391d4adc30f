#include "tools/crix/render_watchdog.h"

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tools/crix/stop_signal.h"

namespace Crix
{

RenderWatchdog::RenderWatchdog(std::function<void(int)> take_over, int grace_ms)
    : take_over_(std::move(take_over)), grace_ms_(grace_ms)
{
    if (pipe2(quit_, O_CLOEXEC) != 0)
        quit_[0] = quit_[1] = -1;
    thread_ = std::thread([this] { Watch(); });
}

RenderWatchdog::~RenderWatchdog()
{
    acknowledged_ = true;
    if (quit_[1] >= 0)
    {
        const char byte = 1;
        (void)!write(quit_[1], &byte, 1);
    }
    thread_.join();
    for (int fd : quit_)
        if (fd >= 0)
            close(fd);
}

void RenderWatchdog::Watch()
{
    const int wake = StopSignal::WakeDescriptor();
    // Without its descriptors the watchdog cannot wait; the loop's own checks remain.
    if (wake < 0 || quit_[0] < 0)
        return;
    pollfd watched[2] = {{quit_[0], POLLIN, 0}, {wake, POLLIN, 0}};
    while (poll(watched, 2, -1) < 0 || !(watched[0].revents || watched[1].revents))
        continue;
    if (watched[0].revents)
        return;
    // A signal: the loop has the grace period to see it between two frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms_);
    while (!acknowledged_ && std::chrono::steady_clock::now() < deadline)
    {
        pollfd quit = {quit_[0], POLLIN, 0};
        if (poll(&quit, 1, 10) > 0)
            return;
    }
    if (acknowledged_)
        return;
    // The loop is inside the plug-in, or about to give the state up for it.
    std::unique_lock<std::mutex> hold(state_);
    if (acknowledged_)
        return; // it came back first and finished on its own
    take_over_(StopSignal::Received());
}

} // namespace Crix
