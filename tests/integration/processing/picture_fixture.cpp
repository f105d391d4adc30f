/*
 * Builds test pictures in memory, reads them back byte by byte, and writes PNG, video and text
 * files for the tests to load. Solid frames are filled through SamplePointer, which finds a sample
 * from FFmpeg's format descriptor, so one loop serves planar, semi-planar and packed layouts.
 * Pattern frames and PictureBytes walk the planes' raw rows instead and leave out the padding. The
 * PNG and text writers all end in WriteBytes, while WriteClip encodes frames made by MakeFrame.
 * Nothing is kept between calls but the constant list of codes.
 */
#include "picture_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

// FFmpeg's headers are plain C without guards for C++; included directly, their functions would
// get mangled names and fail to link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "host/zentro/pixel_format_map.h"
#include "zentro/pixel_formats.h"

namespace ProcessingTest
{
namespace
{

// The callers use the result unchecked, so the frame's code must be one that maps to a format
// FFmpeg knows.
const AVPixFmtDescriptor* Descriptor(Zentro::IRawVideoFrame* frame)
{
    return av_pix_fmt_desc_get(Zentro::PixelFormatToAV(frame->GetPixelFormat()));
}

// Asked only for formats that are not RGB, since Components returns before this for the others.
bool IsFullRange(int32_t code)
{
    return code == Zentro::kPixYUVJ420P || code == Zentro::kPixGRAY8;
}

uint8_t Round8(double v)
{
    return uint8_t(std::lround(std::min(255.0, std::max(0.0, v))));
}

// The colour's component values in the frame's colour model.
void Components(int32_t code, bool rgb, Rgba c, uint8_t out[4])
{
    if (rgb)
    {
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
        return;
    }
    // The luma weights add up to 1 and each chroma row to 0, so a grey has no chroma: 60, 60, 60
    // gives y = 60 and u = v = 0.
    const double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    const double u = -0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
    const double v = 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b;
    if (IsFullRange(code))
    {
        out[0] = Round8(y), out[1] = Round8(128 + u), out[2] = Round8(128 + v);
    }
    else
    {
        // Limited range squeezes luma into 16 to 235 and chroma into 16 to 240. Grey 60 becomes 16
        // + 51.5, stored as 68, where full range keeps 60.
        out[0] = Round8(16 + y * 219.0 / 255.0);
        out[1] = Round8(128 + u * 224.0 / 255.0);
        out[2] = Round8(128 + v * 224.0 / 255.0);
    }
    // Set for YUV too, but used only when the format has a fourth component.
    out[3] = c.a;
}

// Address of the byte that holds component c for pixel (x, y); samples must be 8 bits wide. In
// NV12, V lies in plane 1 with step 2 and offset 1, so pixel (5, 3) is found at one pitch + 2 * 2
// + 1.
uint8_t* SamplePointer(Zentro::IRawVideoFrame* frame, int c, int x, int y)
{
    const AVPixFmtDescriptor* desc = Descriptor(frame);
    const AVComponentDescriptor& comp = desc->comp[c];
    // Components 1 and 2 are green and blue in an RGB format, where they have full resolution;
    // alpha is never subsampled.
    const bool chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (c == 1 || c == 2);
    // The shift rounds down, so with halved chroma the pixels 4 and 5 share sample 2.
    const int sx = chroma ? x >> desc->log2_chroma_w : x;
    const int sy = chroma ? y >> desc->log2_chroma_h : y;
    uint32_t row_bytes = 0, pitch = 0, rows = 0;
    uint8_t* data = frame->GetPlaneInfo(uint32_t(comp.plane), &row_bytes, &pitch, &rows);
    return data + size_t(sy) * pitch + size_t(sx) * size_t(comp.step) + size_t(comp.offset);
}

// The pixels are left to the callers, both of which overwrite the whole picture.
FramePtr Allocate(int32_t code, int width, int height)
{
    return std::make_unique<Zentro::CAVVideoFrame>(
        Zentro::CAVVideoFrame::Allocate(code, width, height), Zentro::FrameOwner::kHolder);
}

// Packs one picture into a PNG held in memory. The pixels must be width * height * bytes_per_pixel
// bytes without row padding, and bytes_per_pixel must fit the format; neither is checked.
std::vector<uint8_t> Encode(int width, int height, AVPixelFormat format,
                            const std::vector<uint8_t>& pixels, int bytes_per_pixel)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    // A still picture has no timing, but FFmpeg will not open a video encoder without a time base.
    ctx->time_base = {1, 25};
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        throw std::runtime_error("cannot open the PNG encoder");
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Needs the size and format set above. FFmpeg picks the alignment, so a row may be longer than
    // its pixels, hence the copy row by row below.
    av_frame_get_buffer(frame, 0);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + size_t(y) * width * bytes_per_pixel, width * bytes_per_pixel,
                    frame->data[0] + size_t(y) * frame->linesize[0]);
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> bytes;
    // PNG compresses each picture by itself, so the packet is ready after one frame, without a
    // flush.
    if (avcodec_send_frame(ctx, frame) == 0 && avcodec_receive_packet(ctx, packet) == 0)
        bytes.assign(packet->data, packet->data + packet->size);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    // Checked after the frees, so a failed encoding releases its objects before it throws.
    if (bytes.empty())
        throw std::runtime_error("PNG encoding failed");
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in an error state too, so this one test covers both opening
    // and writing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

// Built on the first call and kept, so the reference stays valid for the whole run.
const std::vector<int32_t>& PassThroughCodes()
{
    static const std::vector<int32_t> codes = {
        Zentro::kPixYUV420P, Zentro::kPixYUV422P, Zentro::kPixYUV444P, Zentro::kPixNV12,
        Zentro::kPixGRAY8,   Zentro::kPixBGRA,    Zentro::kPixRGBA,    Zentro::kPixYUVJ420P};
    return codes;
}

FramePtr MakeFrame(int32_t code, int width, int height, Rgba colour)
{
    FramePtr frame = Allocate(code, width, height);
    const AVPixFmtDescriptor* desc = Descriptor(frame.get());
    uint8_t values[4];
    // Worked out once, as the colour is the same for all pixels.
    Components(code, desc->flags & AV_PIX_FMT_FLAG_RGB, colour, values);
    // Goes over full-size coordinates for each component, so a 4:2:0 chroma sample is written up
    // to four times, with the same value.
    for (int c = 0; c < desc->nb_components; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                *SamplePointer(frame.get(), c, x, y) = values[c];
    return frame;
}

FramePtr MakePatternFrame(int32_t code, int width, int height, uint32_t seed)
{
    FramePtr frame = Allocate(code, width, height);
    // The standard fixes this generator's output, so a seed gives the same bytes on any platform.
    std::mt19937 random(seed);
    const uint32_t planes = frame->GetPlaneCount();
    for (uint32_t p = 0; p < planes; ++p)
    {
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        uint8_t* data = frame->GetPlaneInfo(p, &row_bytes, &pitch, &rows);
        // Fills bytes, not colours: YUV values may fall outside the limited range. The padding
        // between row_bytes and pitch is left alone.
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < row_bytes; ++x)
                data[size_t(y) * pitch + x] = uint8_t(random());
    }
    return frame;
}

uint8_t Sample(Zentro::IRawVideoFrame* frame, int c, int x, int y)
{
    return *SamplePointer(frame, c, x, y);
}

// Planes follow one another in order. Padding is left out because its content is arbitrary and
// would make equal pictures differ. A 32x16 YUV420P frame gives 512 + 128 + 128 = 768 bytes.
std::vector<uint8_t> PictureBytes(Zentro::IRawVideoFrame* frame)
{
    std::vector<uint8_t> bytes;
    const uint32_t planes = frame->GetPlaneCount();
    for (uint32_t p = 0; p < planes; ++p)
    {
        uint32_t row_bytes = 0, pitch = 0, rows = 0;
        const uint8_t* data = frame->GetPlaneInfo(p, &row_bytes, &pitch, &rows);
        for (uint32_t y = 0; y < rows; ++y)
            bytes.insert(bytes.end(), data + size_t(y) * pitch,
                         data + size_t(y) * pitch + row_bytes);
    }
    return bytes;
}

void WritePng(const std::string& path, int width, int height, Rgba colour)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, colour.a});
    WritePng(path, width, height, pixels);
}

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels)
{
    WriteBytes(path, Encode(width, height, AV_PIX_FMT_RGBA, pixels, 4));
}

void WriteGrayPng(const std::string& path, int width, int height,
                  const std::vector<uint8_t>& levels)
{
    WriteBytes(path, Encode(width, height, AV_PIX_FMT_GRAY8, levels, 1));
}

void WriteClip(const std::string& path, int width, int height, const std::vector<Rgba>& colours,
               int frame_ms)
{
    AVFormatContext* out = nullptr;
    // The container is named outright, so the path's extension does not matter.
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.c_str()) < 0)
        throw std::runtime_error("no matroska muxer");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    // Full-size chroma and a lossless codec, so a decoder gives back exactly the values MakeFrame
    // wrote.
    ctx->pix_fmt = AV_PIX_FMT_YUV444P;
    // One tick is one frame, so a frame's index is its timestamp: with frame_ms 40, frame 3 starts
    // at 120 ms. frame_ms must be above zero, as it is also the divisor of the frame rate.
    ctx->time_base = {frame_ms, 1000};
    ctx->framerate = {1000, frame_ms};
    // Has to be set before the encoder is opened, which is when it decides where its headers go.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        throw std::runtime_error("cannot open the FFV1 encoder");
    AVStream* stream = avformat_new_stream(out, nullptr);
    // Copied after opening, because the encoder's header data exists only from then on.
    avcodec_parameters_from_context(stream->codecpar, ctx);
    stream->time_base = ctx->time_base;
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out, nullptr) < 0)
        throw std::runtime_error("cannot write " + path);
    AVPacket* packet = av_packet_alloc();
    // Takes packets until the encoder has none left for now. The one packet object can be reused
    // because av_interleaved_write_frame takes over its data and leaves it blank.
    auto drain = [&]()
    {
        while (avcodec_receive_packet(ctx, packet) == 0)
        {
            // avformat_write_header may replace the stream's time base, so timestamps are
            // converted to the one in force: in milliseconds, tick 3 of 40 ms becomes 120.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (size_t i = 0; i < colours.size(); ++i)
    {
        FramePtr source = MakeFrame(Zentro::kPixYUV444P, width, height, colours[i]);
        // A second AVFrame on the same pixels, so the timestamp is set without touching the host
        // frame.
        AVFrame* frame = av_frame_clone(source->av());
        frame->pts = int64_t(i);
        avcodec_send_frame(ctx, frame);
        av_frame_free(&frame);
        drain();
    }
    // A null frame tells the encoder that the input has ended; the drain after it collects what
    // was held back, before the trailer closes the file.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_write_trailer(out);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    // Freeing the format context does not close the file, so that is done first.
    avio_closep(&out->pb);
    avformat_free_context(out);
}

void WriteText(const std::string& path, const std::string& text)
{
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace ProcessingTest
