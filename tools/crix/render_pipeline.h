// EncoderPipeline: the encoder and muxer of a render on a thread of their own, fed through a
// small bounded queue, so that encoding overlaps the reading and converting on the caller's
// thread (the plug-in's frames are valid only until its next read, so reading and converting
// stay together; the frames queued are crix's own references to the pictures, which nobody
// writes into while they are shared, not copied again). It has MediaEncoder's interface;
// frames are handed over in the order written and the file is the same as MediaEncoder writes
// directly.
//
// An encoder failure is raised by the next write or Finish (as the CommandError the encoder
// threw). The destructor encodes what is still queued, then finalises the file as MediaEncoder's
// destructor does, so an interrupted or failed render keeps everything written to it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/crix/av_check.h"
#include "tools/crix/media_encoder.h"

namespace Crix
{

class EncoderPipeline
{
public:
    // Frames waiting for the encoder at most: enough to ride out a slow frame, small enough
    // that memory does not grow with the length of the render.
    static constexpr size_t kQueueFrames = 8;

    // Creates the file (MediaEncoder's constructor, on the caller's thread: its errors are
    // raised here) and starts the encoding thread.
    explicit EncoderPipeline(const EncoderSettings& settings);
    ~EncoderPipeline();
    EncoderPipeline(const EncoderPipeline&) = delete;
    EncoderPipeline& operator=(const EncoderPipeline&) = delete;

    AVPixelFormat VideoFormat() const { return encoder_->VideoFormat(); }
    AVColorRange VideoRange() const { return encoder_->VideoRange(); }
    AVSampleFormat AudioFormat() const { return encoder_->AudioFormat(); }
    int AudioRate() const { return encoder_->AudioRate(); }
    int AudioChannels() const { return encoder_->AudioChannels(); }
    int AudioFrameSize() const { return encoder_->AudioFrameSize(); }

    // Queues frame as grid frame `index`. The queue holds a reference to the frame's buffers:
    // the caller keeps the frame but writes no more into its pictures.
    void WriteVideo(AVFrame* frame, int64_t index);
    // Queues the next audio frame (MediaEncoder::WriteAudio's rules), its buffers as WriteVideo.
    void WriteAudio(AVFrame* frame);
    // Waits for the queue to empty, drains the encoders and writes the trailer.
    void Finish();

private:
    struct Job
    {
        AvFramePtr frame;
        int64_t index = 0; // video grid index
        bool video = false;
    };

    void Push(Job job);
    void Work();
    // Stops the thread after the queue is done; keeps a failure for RaiseFailure.
    void Stop();
    void RaiseFailure();

    std::unique_ptr<MediaEncoder> encoder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};

} // namespace Crix
