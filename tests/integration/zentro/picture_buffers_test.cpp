// The pooled picture buffers: pictures and decoders' planes laid out exactly as FFmpeg's own
// allocators lay them out (so decoding and converting give the same bytes), and a buffer whose
// last reference went handed out again.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/zentro/av_handles.h"
#include "host/zentro/picture_buffers.h"

// Pairs a pooled allocation with a reference that FFmpeg makes for the same format and size.
// PooledPicture is held against av_frame_get_buffer, and PooledDecoderBuffer against
// avcodec_default_get_buffer2. Line sizes, buffer sizes and the presence of planes are compared,
// and for pictures the plane offsets too, but no pixels. PooledBuffer is tested on its own, by
// whether the same address comes back.
extern "C"
{
#include <libavutil/pixdesc.h>
}

using namespace Zentro;

namespace
{

struct LayoutCase
{
    AVPixelFormat format;
    int width;
    int height;
};

// Odd sizes are included because subsampled chroma rounds up: 641x361 in 4:2:0 has chroma planes
// of 321x181. GRAY8 at 7x3 has rows shorter than the usual alignments, so nearly all of each line
// is padding.
const LayoutCase kLayouts[] = {
    {AV_PIX_FMT_YUV420P, 1280, 720}, {AV_PIX_FMT_YUV420P, 1918, 1078},
    {AV_PIX_FMT_YUV420P, 641, 361},  {AV_PIX_FMT_YUV422P10LE, 1920, 1080},
    {AV_PIX_FMT_YUV444P, 333, 17},   {AV_PIX_FMT_NV12, 1280, 720},
    {AV_PIX_FMT_RGB24, 321, 241},    {AV_PIX_FMT_YUVA420P, 100, 50},
    {AV_PIX_FMT_GRAY8, 7, 3},        {AV_PIX_FMT_BGRA, 1024, 576},
};

// The format must be one FFmpeg knows: av_get_pix_fmt_name returns null for others, and a
// std::string cannot be built from null.
std::string Name(const LayoutCase& c)
{
    return std::string(av_get_pix_fmt_name(c.format)) + " " + std::to_string(c.width) + "x" +
           std::to_string(c.height);
}

TEST(PictureBuffersTest, PicturesAreLaidOutAsFrameGetBufferLaysThemOut)
{
    for (const LayoutCase& c : kLayouts)
    {
        SCOPED_TRACE(Name(c));
        AVFramePtr want = NewAVFrame();
        want->format = c.format;
        want->width = c.width;
        want->height = c.height;
        // Reads the three fields set above, so it has to come after them. Alignment 0 lets FFmpeg
        // choose for the CPU it runs on, which is why the expected numbers come from a live frame
        // and not from a table.
        ASSERT_EQ(av_frame_get_buffer(want.get(), 0), 0);
        for (int round = 0; round < 2; ++round) // a new buffer, then a reused one
        {
            // This frame dies at the end of the round, which gives its buffer back before the
            // second round asks for the same layout.
            AVFramePtr got = PooledPicture(c.format, c.width, c.height);
            ASSERT_TRUE(got && got->buf[0]);
            EXPECT_EQ(got->format, c.format);
            EXPECT_EQ(got->width, c.width);
            EXPECT_EQ(got->height, c.height);
            EXPECT_EQ(got->buf[0]->size, want->buf[0]->size);
            // All planes lie in the single buffer buf[0], so its size covers the whole picture.
            EXPECT_FALSE(got->buf[1]);
            EXPECT_EQ(got->extended_data, got->data);
            for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
            {
                SCOPED_TRACE("plane " + std::to_string(i));
                EXPECT_EQ(got->linesize[i], want->linesize[i]);
                // Must stop the test on a mismatch, since the offsets below are taken from both
                // pointers.
                ASSERT_EQ(got->data[i] != nullptr, want->data[i] != nullptr);
                if (want->data[i])
                {
                    // The two frames live at different addresses, so each plane is compared by its
                    // distance from the start of its own buffer.
                    EXPECT_EQ(got->data[i] - got->buf[0]->data, want->data[i] - want->buf[0]->data);
                }
            }
            // Writable means that this frame holds the only reference, also when the buffer has
            // been used before.
            EXPECT_TRUE(av_frame_is_writable(got.get()));
        }
    }
}

TEST(PictureBuffersTest, ABufferWhoseLastReferenceWentIsHandedOutAgain)
{
    // 3,000,017 is odd, so a size rounded up to an alignment would fail the check on first->size.
    constexpr size_t kSize = 3 * 1000 * 1000 + 17;
    AVBufferRef* first = PooledBuffer(kSize);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, kSize);
    // Kept apart because av_buffer_unref sets first to null. The address is only compared, never
    // read through.
    const uint8_t* const data = first->data;
    // Keeps the memory in use after first is dropped, so the next request must get another block.
    AVBufferRef* second_ref = av_buffer_ref(first);
    av_buffer_unref(&first);
    AVBufferRef* other = PooledBuffer(kSize);
    ASSERT_TRUE(other);
    EXPECT_NE(other->data, data) << "still referenced";
    av_buffer_unref(&second_ref);
    // The other buffer is still held here, so the block just given up is the one expected back.
    AVBufferRef* again = PooledBuffer(kSize);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data, data) << "back in the pool";
    av_buffer_unref(&again);
    av_buffer_unref(&other);
}

struct DecoderCase
{
    AVCodecID codec;
    AVPixelFormat format;
    int width;
    int height;
};

TEST(PictureBuffersTest, DecoderPlanesAreLaidOutAsLibavcodecLaysThemOut)
{
    // H.264 codes whole 16x16 macroblocks, so a 1080-line picture is decoded as 1088 lines: 68
    // rows of 16.
    const DecoderCase cases[] = {
        {AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 1280, 720},
        {AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, 1920, 1088},
        {AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P10LE, 640, 360},
        {AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV422P10LE, 1918, 1080},
        {AV_CODEC_ID_MPEG2VIDEO, AV_PIX_FMT_YUV422P, 720, 576},
        {AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_RGB24, 321, 241},
        {AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_NV12, 322, 242},
    };
    for (const DecoderCase& c : cases)
    {
        SCOPED_TRACE(std::string(avcodec_get_name(c.codec)) + " " + av_get_pix_fmt_name(c.format) +
                     " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const AVCodec* codec = avcodec_find_decoder(c.codec);
        ASSERT_TRUE(codec);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        ASSERT_TRUE(context);
        context->width = c.width;
        context->height = c.height;
        context->pix_fmt = c.format;
        ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
        context->pix_fmt = c.format; // as the stream's headers set it
        AVFramePtr want = NewAVFrame();
        AVFramePtr got = NewAVFrame();
        // A get_buffer2 callback expects format, width and height to be filled in already;
        // libavcodec does this before it calls one.
        for (AVFrame* f : {want.get(), got.get()})
        {
            f->format = c.format;
            f->width = c.width;
            f->height = c.height;
        }
        ASSERT_EQ(avcodec_default_get_buffer2(context, want.get(), 0), 0);
        ASSERT_EQ(PooledDecoderBuffer(context, got.get(), 0), 0);
        for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
        {
            SCOPED_TRACE("plane " + std::to_string(i));
            EXPECT_EQ(got->linesize[i], want->linesize[i]);
            // Buffers are compared plane by plane here, unlike the single buffer of a pooled
            // picture. A mismatch ends the test before the sizes are read through a null pointer.
            ASSERT_EQ(got->buf[i] != nullptr, want->buf[i] != nullptr);
            EXPECT_EQ(got->data[i] != nullptr, want->data[i] != nullptr);
            // libavcodec's slack after each plane follows its build's alignment (16 to 64
            // bytes), the pools' the largest.
            if (want->buf[i])
            {
                EXPECT_GE(got->buf[i]->size, want->buf[i]->size);
                // 48 is the widest gap between the two slacks: 64 bytes in the pool less 16 in
                // libavcodec. Where libavcodec also uses 64, the sizes are equal.
                EXPECT_LE(got->buf[i]->size, want->buf[i]->size + 48);
            }
        }
        got.reset();
        want.reset();
        avcodec_free_context(&context);
    }
}

} // namespace
