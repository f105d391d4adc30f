// Steps of an object's work on a thread of its own.
#include "host/services/background_steps.h"

#include <utility>

namespace HostServices
{

CBackgroundSteps::CBackgroundSteps(std::function<bool()> step,
                                   std::shared_ptr<CStepThreads> threads)
    : step_(std::move(step)), threads_(std::move(threads))
{
    if (!threads_)
    {
        thread_ = std::thread([this] { Work(); });
        return;
    }
    // A pool's thread is not joined here; the second callable reports through left_ that Work has
    // returned, which the destructor waits for.
    threads_->Start([this] { Work(); },
                    [this]
                    {
                        // Under the lock: once the owner sees left_, nothing here touches this
                        // object.
                        std::lock_guard<std::mutex> lock(mutex_);
                        left_ = true;
                        wake_.notify_all();
                    });
}

CBackgroundSteps::~CBackgroundSteps()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the thread cannot test its wait condition, miss the change and
        // then sleep through the notification.
        quit_ = true;
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable())
    {
        thread_.join();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return left_; });
}

void CBackgroundSteps::Run()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
    }
    wake_.notify_all();
}

void CBackgroundSteps::Pause()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Cleared before waiting: the wait gives up the lock, and Work would otherwise go from the
    // finished step straight into another.
    running_ = false;
    wake_.wait(lock, [this] { return !stepping_; });
}

void CBackgroundSteps::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        wake_.wait(lock, [this] { return quit_ || running_; });
        if (quit_)
            return;
        // Stands for the lock while step_ runs without it: Run, Pause and the destructor can lock
        // meanwhile, and Pause waits for this flag to clear.
        stepping_ = true;
        lock.unlock();
        const bool more = step_();
        lock.lock();
        stepping_ = false;
        if (!more)
            running_ = false;
        wake_.notify_all();
    }
}

} // namespace HostServices
