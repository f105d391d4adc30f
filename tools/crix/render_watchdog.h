// RenderWatchdog: makes a stop signal end a render within a grace period, whatever the plug-in
// is doing when it comes (a filter that takes minutes for one picture, a source that waits).
// The render loop holds State() while it works on what it read and releases it only while it
// reads the next frame from the plug-in; once it has seen the signal it calls Acknowledge and
// finishes the file itself. When it has not come back within the grace period, the watchdog's
// thread takes the state over (the loop then never gets it back) and runs take_over, which
// finalises what was written and ends the process.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace Crix
{

class RenderWatchdog
{
public:
    static constexpr int kGraceMs = 500;

    // take_over(signal) runs on the watchdog's thread, holding State(); it must not return.
    explicit RenderWatchdog(std::function<void(int)> take_over, int grace_ms = kGraceMs);
    // Stops and joins the thread (after waiting for the state, when the thread waits for it).
    ~RenderWatchdog();
    RenderWatchdog(const RenderWatchdog&) = delete;
    RenderWatchdog& operator=(const RenderWatchdog&) = delete;

    std::mutex& State() { return state_; }
    // The loop saw the signal (or ended) and finishes on its own: nothing is taken over.
    void Acknowledge() { acknowledged_ = true; }

private:
    void Watch();

    std::function<void(int)> take_over_;
    int grace_ms_;
    std::mutex state_;
    std::atomic<bool> acknowledged_{false};
    int quit_[2] = {-1, -1}; // written by the destructor
    std::thread thread_;
};

} // namespace Crix
