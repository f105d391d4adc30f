// CStepThreads: the threads that sources decoding ahead take their steps on, kept for the next
// source when one is released. A timeline of many cuts would otherwise start and join a thread
// for every cut (CBackgroundSteps).
// - Start runs a piece of work on a thread of the pool that waits for work, or on a new one when
//   none waits; the work runs to its end there. No more threads are made than pieces of work
//   run at the same time.
// - The destructor joins every thread: it runs only when no work is left (whoever starts work
//   keeps the pool alive until the work has ended), never on a thread of the pool.
// - Safe to use from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace HostServices
{

class CStepThreads
{
public:
    CStepThreads() = default;
    ~CStepThreads();
    CStepThreads(const CStepThreads&) = delete;
    CStepThreads& operator=(const CStepThreads&) = delete;

    void Start(std::function<void()> work);
    // The threads made so far.
    size_t Count() const;

private:
    void Serve();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> waiting_; // work no thread took yet
    size_t idle_ = 0;                           // threads waiting for work
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

} // namespace HostServices
