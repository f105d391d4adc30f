// Picture buffers that go back to a pool of their size when their last reference goes, for the
// next picture of that size, instead of back to the allocator.
//
// A timeline of many short clips opens and closes a decoder for nearly every clip, and every
// picture it converts is a new buffer of a megabyte or more. Given back to malloc and asked for
// again, between the small allocations that live on, such buffers left the heap ever more
// fragmented: resident memory grew with the number of items while what was in use did not. The
// pools here are shared by every decoder, converter and picture of the process, so a picture
// buffer freed by one clip's decoder is the next clip's, whatever opens and closes meanwhile.
// - The pools of the kPooledSizes sizes asked for last are kept; the pool of a size no longer
//   asked for is closed (its idle buffers freed at once, the others when their pictures go).
//   A pool keeps as many buffers as were in use at once: the memory of the busiest moment.
// - A new buffer is zeroed, as libavcodec's own pools zero theirs; a reused one holds what its
//   last picture left.
// - Any thread may call these; the pools live to the end of the process (never destroyed, so
//   nothing is freed or locked in a static destructor).
#pragma once

#include <cstddef>

#include "host/zentro/av_handles.h"

namespace Zentro
{

constexpr size_t kPooledSizes = 16;

// A buffer of exactly size bytes (aligned as av_malloc aligns), or null when there is no
// memory.
AVBufferRef* PooledBuffer(size_t size);

// A picture of that format and size laid out as av_frame_get_buffer(frame, 0) lays it out, its
// planes in one pooled buffer; a format that av_frame_get_buffer gives more than one buffer (a
// palette) gets av_frame_get_buffer's own. Raises kErrNoMemory, or FFmpeg's error for a format
// or size it refuses.
AVFramePtr PooledPicture(AVPixelFormat format, int width, int height);

// A decoder's get_buffer2: the planes of a video picture laid out as
// avcodec_default_get_buffer2 lays them out, each in a pooled buffer; audio, hardware frames
// and decoders that take no buffers of the caller's (no AV_CODEC_CAP_DR1) get the default.
int PooledDecoderBuffer(AVCodecContext* context, AVFrame* frame, int flags);

} // namespace Zentro
