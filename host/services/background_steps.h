// CBackgroundSteps: runs the steps of an object's work on a thread of its own while the
// object's owner does not need it, and never while it does.
// - Run lets the thread call step() again and again until a step returns false (nothing more to
//   do for now) or Pause is called.
// - Pause returns once no step runs, and none starts until the next Run. A step that is under
//   way when Pause comes in is finished first, so that what it touches is the owner's again
//   when Pause returns (the lock hand-over orders every write of the step before it).
// - Run, Pause and the destructor are called from one thread at a time (the owner's); the
//   destructor stops the thread as Pause does, then joins it, or, when the thread is one of a
//   CStepThreads pool's, waits until it has left the steps and hands it back to the pool.
// step() must not throw: it keeps its own failure for the owner to find.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "host/services/step_threads.h"

namespace HostServices
{

class CBackgroundSteps
{
public:
    // The steps run on a thread of threads, or on a thread of this object's own when null.
    explicit CBackgroundSteps(std::function<bool()> step,
                              std::shared_ptr<CStepThreads> threads = nullptr);
    ~CBackgroundSteps();
    CBackgroundSteps(const CBackgroundSteps&) = delete;
    CBackgroundSteps& operator=(const CBackgroundSteps&) = delete;

    void Run();
    void Pause();

private:
    void Work();

    const std::function<bool()> step_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;  // steps may be taken
    bool stepping_ = false; // a step is under way (outside the lock)
    bool quit_ = false;
    bool left_ = false; // the thread is done with this object
    std::shared_ptr<CStepThreads> threads_;
    std::thread thread_; // last: it starts once everything above is set
};

} // namespace HostServices
