// CStepThreads: the threads that sources decoding ahead take their steps on, kept for the next
// source when one is released. A timeline of many cuts would otherwise start and join a thread
// for every cut (CBackgroundSteps).
// - Start runs a piece of work on a thread of the pool that waits for work, or on a new one when
//   none waits; the work runs to its end there, and then `done`, once the thread waits for
//   work again (so that work started after done has run finds it waiting). No more threads
//   are made than pieces of work run at the same time.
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

    // done runs on the pool's thread, under the pool's lock: it must not call the pool.
    void Start(std::function<void()> work, std::function<void()> done);
    // The threads made so far.
    size_t Count() const;

private:
    void Serve();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    struct Job
    {
        std::function<void()> work;
        std::function<void()> done;
    };
    std::deque<Job> waiting_; // work no thread took yet
    size_t idle_ = 0;         // threads waiting for work
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

} // namespace HostServices
