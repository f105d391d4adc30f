#include "host/zentro/conversion_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "host/zentro/frame_scaler.h"
#include "host/zentro/usable_cores.h"
#include "host/zentro/video_frame.h"

namespace Zentro
{

namespace
{
// Set once the pool is destroyed at exit; pictures released after that have nothing to settle.
std::atomic<bool> g_pool_closed{false};
} // namespace

// The threads that convert prepared pictures, shared by every source of the process; started
// with the first picture converted ahead, stopped and joined at exit, so that no thread of it is
// left while the process ends (leak checkers stop every thread then).
class CConversionPool
{
public:
    // The pool, or null once it is closed (a source released during exit, held by a static
    // object, finds no threads left that could touch its pictures).
    static CConversionPool* Live()
    {
        if (g_pool_closed.load())
            return nullptr;
        static CConversionPool pool;
        return &pool;
    }

    ~CConversionPool()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            g_pool_closed.store(true);
            quit_ = true;
            for (CPreparedPicture* job : waiting_)
                job->SetState(CPreparedPicture::State::kIdle);
            waiting_.clear();
        }
        work_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    void Submit(CPreparedPicture* job)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job->SetState(CPreparedPicture::State::kWaiting);
            waiting_.push_back(job);
        }
        work_.notify_one();
    }

    // Whether the job's picture is done (waiting while a thread converts it); a job that no
    // thread took yet is withdrawn. Afterwards no pool thread touches the job.
    bool Settle(CPreparedPicture* job)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (job->Withdraw())
                waiting_.erase(std::find(waiting_.begin(), waiting_.end(), job));
        }
        return job->AwaitConversion();
    }

private:
    CConversionPool()
    {
        const int count = CConversionAhead::PoolThreadsFor(static_cast<unsigned>(UsableCores()));
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] { Work(); });
    }

    void Work()
    {
        // One whole picture at a time: no slice threads of its own.
        CFrameScaler scaler(CFrameScaler::Threads::kOne);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;)
        {
            work_.wait(lock, [this] { return quit_ || !waiting_.empty(); });
            if (quit_)
                return;
            CPreparedPicture* job = waiting_.front();
            waiting_.pop_front();
            job->SetState(CPreparedPicture::State::kRunning);
            lock.unlock();
            bool done = true;
            try
            {
                scaler.Scale(job->source_.get(), job->result_.get());
            }
            catch (...)
            {
                done = false; // the converter meets the failure when it converts itself
            }
            // The job's owner may free it as soon as it sees this.
            job->SetState(done ? CPreparedPicture::State::kDone : CPreparedPicture::State::kFailed);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<CPreparedPicture*> waiting_;
    bool quit_ = false;
    std::vector<std::thread> threads_; // last: they start once everything above is set
};

bool ConversionTarget::operator==(const ConversionTarget& other) const
{
    return format == other.format && width == other.width && height == other.height;
}

int CConversionAhead::PoolThreadsFor(unsigned cores)
{
    // One thread converts a 1080p picture to 720p in about the time four decoding threads take
    // to decode it: with fewer, the timeline waits for its pictures.
    return static_cast<int>(std::clamp(cores / 2, 1u, 4u));
}

ConversionTarget CConversionAhead::Target()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return target_;
}

void CConversionAhead::Want(const ConversionTarget& target)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    target_ = target;
    unused_ = 0;
}

void CConversionAhead::Unused()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (++unused_ >= kUnusedLimit)
        target_ = ConversionTarget{};
}

std::unique_ptr<CPreparedPicture> CConversionAhead::Prepare()
{
    return std::unique_ptr<CPreparedPicture>(new CPreparedPicture(this));
}

void CPreparedPicture::Start(const AVFrame* picture)
{
    if (source_)
        return;
    const ConversionTarget target = link_->Target();
    if (target.format == AV_PIX_FMT_NONE)
        return;
    // A converter hands on a picture of its target as it is, without converting it.
    if (picture->format == target.format && picture->width == target.width &&
        picture->height == target.height)
        return;
    // The picture is allocated here, by the thread that frees such pictures' sources, so that
    // the pool's threads keep no memory of their own.
    AVFramePtr result;
    try
    {
        result = CAVVideoFrame::AllocateAV(target.format, target.width, target.height);
    }
    catch (...)
    {
        return; // not converted ahead: the converter meets the failure itself
    }
    target_ = target;
    result_ = std::move(result);
    CConversionPool* pool = CConversionPool::Live();
    if (!pool)
        return;
    source_ = RefAVFrame(picture);
    pool->Submit(this);
}

CPreparedPicture::~CPreparedPicture()
{
    if (!source_)
        return;
    if (CConversionPool* pool = CConversionPool::Live())
        pool->Settle(this);
    if (!asked_)
        link_->Unused();
}

bool CPreparedPicture::Converted() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::kDone;
}

void CPreparedPicture::SetState(State state)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    settled_.notify_all(); // under the lock: a waiter that wakes may free this at once
}

bool CPreparedPicture::Withdraw()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::kWaiting)
        return false;
    state_ = State::kIdle;
    return true;
}

bool CPreparedPicture::AwaitConversion()
{
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [this] { return state_ != State::kRunning; });
    return state_ == State::kDone;
}

bool CPreparedPicture::SamePixels(const AVFrame* picture) const
{
    const AVFrame* own = source_.get();
    if (picture->format != own->format || picture->width != own->width ||
        picture->height != own->height || picture->color_range != own->color_range ||
        picture->colorspace != own->colorspace)
        return false;
    for (int p = 0; p < AV_NUM_DATA_POINTERS; ++p)
        if (picture->data[p] != own->data[p] || picture->linesize[p] != own->linesize[p])
            return false;
    return true;
}

AVFramePtr CPreparedPicture::Take(const AVFrame* picture, const ConversionTarget& target)
{
    asked_ = true;
    link_->Want(target);
    if (source_ && target == target_ && SamePixels(picture))
    {
        CConversionPool* pool = CConversionPool::Live();
        if (pool && pool->Settle(this))
            return std::move(result_);
    }
    return nullptr;
}

} // namespace Zentro
