// Picture buffers pooled by size for the whole process.
#include "host/zentro/picture_buffers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

extern "C"
{
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace Zentro
{
namespace
{

// Where av_frame_get_buffer puts the planes of a picture of one format and size in its buffer.
struct PictureLayout
{
    size_t size = 0; // 0: not one buffer, not pooled
    int linesize[4] = {};
    ptrdiff_t offset[4] = {};
    // Tells a plane that is missing from one that starts at offset 0.
    bool planes[4] = {};
};

// Holds the pools and the learnt layouts, both guarded by the one mutex.
class CBufferPools
{
public:
    // Sizes match exactly, so two that differ by a byte use separate pools. Whichever branch runs,
    // the wanted pool ends up at the front of the list, from where the buffer is taken.
    AVBufferRef* Get(size_t size)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            auto it = std::find_if(pools_.begin(), pools_.end(),
                                   [size](const Pool& p) { return p.size == size; });
            if (it == pools_.end())
            {
                if (pools_.size() >= kPooledSizes)
                {
                    // The least recently asked for: the others stay.
                    av_buffer_pool_uninit(&pools_.back().pool);
                    pools_.pop_back();
                }
                AVBufferPool* made = av_buffer_pool_init(size, av_buffer_allocz);
                if (!made)
                    return nullptr;
                pools_.insert(pools_.begin(), Pool{size, made});
            }
            else if (it != pools_.begin())
            {
                // Moves the found pool to the front and keeps the order of the rest: with A, B, C
                // in the list, asking for C gives C, A, B.
                std::rotate(pools_.begin(), it, it + 1);
            }
            // Taken under the lock: a pool closed by another thread is never used.
            return av_buffer_pool_get(pools_.front().pool);
        }
    }

    // The lock is dropped while the probe frame is allocated, so two threads may learn the same
    // layout at once. That is harmless: emplace keeps the first entry, and both computed it the
    // same way.
    PictureLayout Layout(AVPixelFormat format, int width, int height)
    {
        const auto key = std::make_tuple(format, width, height);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            auto found = layouts_.find(key);
            if (found != layouts_.end())
                return found->second;
        }
        // Learnt from av_frame_get_buffer itself, once per format and size.
        AVFramePtr probe = NewAVFrame();
        probe->format = format;
        probe->width = width;
        probe->height = height;
        FFCheck(av_frame_get_buffer(probe.get(), 0), "av_frame_get_buffer");
        PictureLayout layout;
        // With more than one buffer the layout keeps size 0, and that answer is cached too, so
        // such a format is probed once and then recognised.
        if (probe->buf[0] && !probe->buf[1])
        {
            layout.size = probe->buf[0]->size;
            for (int i = 0; i < 4; ++i)
            {
                layout.linesize[i] = probe->linesize[i];
                layout.planes[i] = probe->data[i] != nullptr;
                // Measured from the start of the buffer, because the first plane may itself begin
                // some bytes in for alignment.
                if (probe->data[i])
                    layout.offset[i] = probe->data[i] - probe->buf[0]->data;
            }
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        // At 64 layouts the whole map is dropped and relearnt on demand. Callers hold copies, so
        // clearing it invalidates nothing they use.
        if (layouts_.size() >= 4 * kPooledSizes)
            layouts_.clear();
        layouts_.emplace(key, layout);
        return layout;
    }

private:
    struct Pool
    {
        size_t size;
        AVBufferPool* pool;
    };
    std::mutex mutex_;
    std::vector<Pool> pools_; // most recently asked for first
    std::map<std::tuple<AVPixelFormat, int, int>, PictureLayout> layouts_;
};

CBufferPools& Pools()
{
    static CBufferPools* const pools = new CBufferPools();
    return *pools;
}

} // namespace

AVBufferRef* PooledBuffer(size_t size)
{
    return Pools().Get(size);
}

AVFramePtr PooledPicture(AVPixelFormat format, int width, int height)
{
    AVFramePtr frame = NewAVFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    const PictureLayout layout = Pools().Layout(format, width, height);
    if (layout.size == 0)
    {
        FFCheck(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
        return frame;
    }
    // The frame owns this reference, so freeing the frame gives the buffer back to its pool.
    frame->buf[0] = PooledBuffer(layout.size);
    if (!frame->buf[0])
        RaiseHostError(kErrNoMemory, "No enough memory");
    for (int i = 0; i < 4; ++i)
    {
        frame->linesize[i] = layout.linesize[i];
        frame->data[i] = layout.planes[i] ? frame->buf[0]->data + layout.offset[i] : nullptr;
    }
    frame->extended_data = frame->data;
    return frame;
}

int PooledDecoderBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    if (context->codec_type != AVMEDIA_TYPE_VIDEO || context->hw_frames_ctx ||
        !(context->codec->capabilities & AV_CODEC_CAP_DR1))
        return avcodec_default_get_buffer2(context, frame, flags);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(context->pix_fmt);
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)))
        return avcodec_default_get_buffer2(context, frame, flags);
    // The linesizes and plane sizes of libavcodec's own pools.
    int w = frame->width;
    int h = frame->height;
    int stride_align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &w, &h, stride_align);
    int linesize[4] = {};
    // Widens w until the linesize of each plane is a multiple of its alignment. For YUV420P with w
    // at 112 and alignments of 32, the linesizes 112 and 56 fail; the lowest set bit, 16, is
    // added, and 128 gives 128 and 64, which pass. By then w has already moved on to the next
    // candidate, so only linesize holds the result after the loop.
    for (;;)
    {
        const int ret = av_image_fill_linesizes(linesize, context->pix_fmt, w);
        if (ret < 0)
            return ret;
        w += w & ~(w - 1); // the lowest bit set in w: the next alignment to try
        int unaligned = 0;
        for (int i = 0; i < 4; ++i)
            unaligned |= stride_align[i] > 0 ? linesize[i] % stride_align[i] : 0;
        if (!unaligned)
            break;
    }
    ptrdiff_t linesizes[4] = {};
    for (int i = 0; i < 4; ++i)
        linesizes[i] = linesize[i];
    size_t size[4] = {};
    // Uses the aligned height, so the buffers also cover the rows added below the visible picture.
    const int fill = av_image_fill_plane_sizes(size, context->pix_fmt, h, linesizes);
    if (fill < 0)
        return fill;
    // libavcodec adds 16 bytes and an alignment's slack to each plane.
    constexpr size_t kSlack = 16 + 64 - 1;
    std::memset(frame->data, 0, sizeof frame->data);
    std::memset(frame->linesize, 0, sizeof frame->linesize);
    frame->extended_data = frame->data;
    // Stops at the first plane of size 0, so a grey picture takes one buffer and a three-plane YUV
    // picture takes three.
    for (int i = 0; i < 4 && size[i]; ++i)
    {
        frame->buf[i] = PooledBuffer(size[i] + kSlack);
        if (!frame->buf[i])
        {
            // Gives back the planes already taken, so a failed call leaves the frame with no
            // buffers and no pointers into them.
            for (int j = 0; j < i; ++j)
                av_buffer_unref(&frame->buf[j]);
            std::memset(frame->data, 0, sizeof frame->data);
            return AVERROR(ENOMEM);
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = linesize[i];
    }
    return 0;
}

} // namespace Zentro
