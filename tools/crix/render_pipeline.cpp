#include "tools/crix/render_pipeline.h"

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{
namespace
{

// A frame with buffers of its own: the encoding thread shares nothing with the caller, whose
// frames (the one repeated to fill the grid, for one) stay in use after they are queued.
AvFramePtr Copy(const AVFrame* frame)
{
    AvFramePtr copy = NewAVFrame();
    copy->format = frame->format;
    copy->width = frame->width;
    copy->height = frame->height;
    copy->nb_samples = frame->nb_samples;
    copy->sample_rate = frame->sample_rate;
    FFCheck(av_channel_layout_copy(&copy->ch_layout, &frame->ch_layout), "av_channel_layout_copy");
    FFCheck(av_frame_get_buffer(copy.get(), 0), "av_frame_get_buffer");
    FFCheck(av_frame_copy(copy.get(), frame), "av_frame_copy");
    FFCheck(av_frame_copy_props(copy.get(), frame), "av_frame_copy_props");
    return copy;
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
    job.frame = Copy(frame);
    job.index = index;
    job.video = true;
    Push(std::move(job));
}

void EncoderPipeline::WriteAudio(AVFrame* frame)
{
    Job job;
    job.frame = Copy(frame);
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
