// Threads kept for the steps of the next source.
#include "host/services/step_threads.h"

#include <utility>

namespace HostServices
{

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

void CStepThreads::Start(std::function<void()> work)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(work));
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
    for (;;)
    {
        ++idle_;
        wake_.wait(lock, [this] { return quit_ || !waiting_.empty(); });
        --idle_;
        if (waiting_.empty())
            return; // quit
        std::function<void()> work = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        work();
        work = nullptr; // what it holds goes before the thread waits again
        lock.lock();
    }
}

} // namespace HostServices
