/*
 * Turns an RGBA image into PNG file bytes in memory with libavcodec. The picture's size goes into
 * an encoder context and a frame, the pixels are copied into the frame row by row, and the one
 * packet the encoder gives back becomes the returned string. A step that fails adds a test failure
 * and yields an empty string, so callers have to check for empty before using the bytes.
 */
#include "rgba_png.h"

#include <memory>

#include <gtest/gtest.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "host/zentro/av_handles.h"
#include "host/zentro/host_error.h"

namespace DecorationTest
{

namespace
{

// false (and a test failure naming the step) when an FFmpeg call failed.
bool Check(int result, const char* step)
{
    if (result >= 0)
        return true;
    // ADD_FAILURE does not leave the function, so callers must return on false themselves.
    ADD_FAILURE() << step << ": " << Zentro::FFErrorText(result);
    return false;
}

} // namespace

std::string EncodePng(const RgbaImage& image)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
    {
        ADD_FAILURE() << "no PNG encoder";
        return {};
    }
    Zentro::CodecContextPtr context(avcodec_alloc_context3(codec));
    Zentro::AVFramePtr frame(av_frame_alloc());
    Zentro::PacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet)
    {
        ADD_FAILURE() << "out of memory";
        return {};
    }
    context->width = int(image.width);
    context->height = int(image.height);
    context->pix_fmt = AV_PIX_FMT_RGBA;
    // A video encoder needs a time base to open, even for one still picture.
    context->time_base = AVRational{1, 25};
    if (!Check(avcodec_open2(context.get(), codec, nullptr), "avcodec_open2"))
        return {};

    // av_frame_get_buffer sizes the planes from these three fields, so they are set first.
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = context->width;
    frame->height = context->height;
    if (!Check(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer"))
        return {};
    for (uint32_t y = 0; y < image.height; ++y)
    {
        // Rows are linesize bytes apart, which can exceed width * 4 because of alignment padding.
        uint8_t* row = frame->data[0] + size_t(y) * size_t(frame->linesize[0]);
        for (uint32_t x = 0; x < image.width; ++x)
        {
            // Needs width * height entries in pixels: in a 40-wide image, (3, 2) is entry 83.
            const Rgba& p = image.pixels[size_t(y) * image.width + x];
            row[x * 4 + 0] = p.r;
            row[x * 4 + 1] = p.g;
            row[x * 4 + 2] = p.b;
            row[x * 4 + 3] = p.a;
        }
    }
    // The null frame ends the input, so an encoder that holds pictures back still delivers its
    // packet.
    if (!Check(avcodec_send_frame(context.get(), frame.get()), "avcodec_send_frame") ||
        !Check(avcodec_send_frame(context.get(), nullptr), "avcodec_send_frame (flush)") ||
        !Check(avcodec_receive_packet(context.get(), packet.get()), "avcodec_receive_packet"))
        return {};
    // Copied with an explicit size because PNG data contains zero bytes, and before the packet
    // handle releases it.
    return std::string(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
}

} // namespace DecorationTest
