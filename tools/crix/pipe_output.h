// The writing context of a render to standard output: the descriptor written in pieces of up to
// 1 MiB. FFmpeg's pipe protocol writes 32 KiB at a time, so a raw 720p picture took some forty
// writes, each taking the pipe's lock against its reader.
// - Everything the muxer hands over is written, in order, whatever pieces the system takes.
// - A write that fails (the reader went away: EPIPE; a full disk) stops the writes; the context
//   keeps FFmpeg's code in its `error`, as a protocol's failure would.
// - Not seekable: muxers write as they do into a pipe.
// The owner frees the context (writing out what is still buffered); the muxer that writes
// through it must be told (AVFMT_FLAG_CUSTOM_IO) so that it does not close it.
#pragma once

#include <memory>

extern "C"
{
#include <libavformat/avio.h>
}

namespace Crix
{

class PipeOutput
{
public:
    static constexpr int kBufferBytes = 1 << 20;

    // Throws CommandError when there is no memory for the buffer.
    explicit PipeOutput(int descriptor);
    ~PipeOutput();
    PipeOutput(const PipeOutput&) = delete;
    PipeOutput& operator=(const PipeOutput&) = delete;

    AVIOContext* Context() const { return context_; }

private:
    static int Write(void* opaque, uint8_t* data, int size);

    int descriptor_;
    AVIOContext* context_ = nullptr;
};

} // namespace Crix
