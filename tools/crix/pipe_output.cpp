#include "tools/crix/pipe_output.h"

#include <cerrno>

#include <unistd.h>

extern "C"
{
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

PipeOutput::PipeOutput(int descriptor) : descriptor_(descriptor)
{
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    if (buffer)
        context_ = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, Write, nullptr);
    if (!context_)
    {
        av_free(buffer);
        throw CommandError(Zentro::kErrNoMemory, "no memory for the output's buffer");
    }
}

PipeOutput::~PipeOutput()
{
    // What is still buffered goes out as FFmpeg's pipe protocol would send it when closed (a
    // write that fails only leaves its code in the context).
    avio_flush(context_);
    av_freep(&context_->buffer);
    avio_context_free(&context_);
}

int PipeOutput::Write(void* opaque, uint8_t* data, int size)
{
    const int descriptor = static_cast<PipeOutput*>(opaque)->descriptor_;
    for (int done = 0; done < size;)
    {
        const ssize_t n = write(descriptor, data + done, static_cast<size_t>(size - done));
        if (n > 0)
            done += static_cast<int>(n);
        else if (n == 0)
            return AVERROR(EIO);
        else if (errno != EINTR)
            return AVERROR(errno);
    }
    return size;
}

} // namespace Crix
