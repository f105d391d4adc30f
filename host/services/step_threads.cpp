// Threads kept for the steps of the next source.
#include "host/services/step_threads.h"

#include <utility>

namespace HostServices
{

// Runs queued jobs on threads that are added on demand and joined at the end. Start queues a job,
// and Serve, the loop of each thread, takes jobs from the front. One mutex guards the queue, the
// idle count and the thread list.
CStepThreads::~CStepThreads()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void CStepThreads::Start(std::function<void()> work, std::function<void()> done)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(Job{std::move(work), std::move(done)});
        // A woken thread counts as idle until it takes its job, so the queue length is compared:
        // with one idle thread, a second queued job makes 2 > 1.
        if (waiting_.size() > idle_)
            threads_.emplace_back([this] { Serve(); });
    }
    wake_.notify_one();
}

size_t CStepThreads::Count() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

void CStepThreads::Serve()
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::function<void()> done;
    for (;;)
    {
        ++idle_;
        if (done)
        {
            done();
            done = nullptr;
        }
        wake_.wait(lock, [this] { return quit_ || !waiting_.empty(); });
        --idle_;
        // Work still queued at quit is run first.
        if (waiting_.empty())
            return; // quit
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        job.work();
        job.work = nullptr; // what it holds goes before the thread waits again
        done = std::move(job.done);
        lock.lock();
    }
}

} // namespace HostServices
