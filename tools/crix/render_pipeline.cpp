#include "tools/crix/render_pipeline.h"

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{
namespace
{

// A reference to the frame's buffers (a copy when it has none of its own). The caller's frames
// are read-only once written (the last one is repeated to fill the grid, never changed), so the
// encoding thread may read them while the caller goes on; the job's frame is its own, so the
// encoder may stamp it.
AvFramePtr Share(const AVFrame* frame)
{
    AvFramePtr shared(av_frame_clone(frame));
    if (!shared)
        throw CommandError(Zentro::kErrNoMemory, "out of memory queueing a frame for the encoder");
    return shared;
}

} // namespace

EncoderPipeline::EncoderPipeline(const EncoderSettings& settings)
    : encoder_(std::make_unique<MediaEncoder>(settings))
{
    worker_ = std::thread(&EncoderPipeline::Work, this);
}

EncoderPipeline::~EncoderPipeline()
{
    Stop();
    // encoder_ goes next: MediaEncoder's destructor finalises a file that Finish did not.
}

void EncoderPipeline::WriteVideo(AVFrame* frame, int64_t index)
{
    Job job;
    job.frame = Share(frame);
    job.index = index;
    job.video = true;
    Push(std::move(job));
}

void EncoderPipeline::WriteAudio(AVFrame* frame)
{
    Job job;
    job.frame = Share(frame);
    Push(std::move(job));
}

void EncoderPipeline::Finish()
{
    Stop();
    RaiseFailure();
    encoder_->Finish();
}

void EncoderPipeline::Push(Job job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kQueueFrames || failure_ || closing_; });
    if (failure_ || closing_)
    {
        lock.unlock();
        RaiseFailure();
        throw CommandError(Zentro::kErrGeneral, "the encoder has stopped");
    }
    queue_.push_back(std::move(job));
    changed_.notify_all();
}

void EncoderPipeline::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
        if (queue_.empty())
            return; // closing, and everything written
        Job job = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        if (failure_)
            continue; // a failed encoder takes nothing more
        lock.unlock();
        try
        {
            if (job.video)
                encoder_->WriteVideo(job.frame.get(), job.index);
            else
                encoder_->WriteAudio(job.frame.get());
        }
        catch (...)
        {
            lock.lock();
            failure_ = std::current_exception();
            changed_.notify_all();
            continue;
        }
        job.frame.reset();
        lock.lock();
    }
}

void EncoderPipeline::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    if (worker_.joinable())
        worker_.join();
}

void EncoderPipeline::RaiseFailure()
{
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failure = failure_;
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Crix
