/*
 * Allocates FFmpeg frames and packets straight into their owning pointers, turning a null or error
 * result into an exception, so a throw halfway frees whatever was already taken.
 */
#include "host/zentro/av_handles.h"

#include "host/zentro/host_error.h"
#include "host/zentro/media_input.h"
#include "zentro/error_codes.h"

namespace Zentro
{

void InputClose::operator()(AVFormatContext* c) const
{
    CloseMediaInput(c);
}

AVFramePtr NewAVFrame()
{
    AVFramePtr frame(av_frame_alloc());
    if (!frame)
        throw CHostError(kErrNoMemory, "No enough memory");
    return frame;
}

PacketPtr NewPacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw CHostError(kErrNoMemory, "No enough memory");
    return packet;
}

AVFramePtr RefAVFrame(const AVFrame* src)
{
    if (!src)
        throw CHostError(kErrBadPointer, "Bad pointer");
    AVFramePtr frame = NewAVFrame();
    // Should this throw, frame still frees the empty AVFrame.
    FFCheck(av_frame_ref(frame.get(), src), "av_frame_ref");
    return frame;
}

AVFramePtr ShareVideoBuffers(const AVFrame* src)
{
    AVFramePtr frame = NewAVFrame();
    frame->format = src->format;
    frame->width = src->width;
    frame->height = src->height;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
    {
        if (src->buf[i])
        {
            frame->buf[i] = av_buffer_ref(src->buf[i]);
            if (!frame->buf[i])
                throw CHostError(kErrNoMemory, "No enough memory");
        }
        // Copied even where buf[i] is null: planes may share one buffer, as when NV12 has only
        // buf[0] but uses data[0] and data[1].
        frame->data[i] = src->data[i];
        frame->linesize[i] = src->linesize[i];
    }
    // Points at this frame's own array, since src's may be gone first.
    frame->extended_data = frame->data;
    return frame;
}

} // namespace Zentro
