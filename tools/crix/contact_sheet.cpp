/*
 * Holds a sheet as one block of packed RGB bytes, draws on it, and encodes it as a single PNG or
 * JPEG picture. Thumbnails are copied in row by row and text is set pixel by pixel. Both are
 * clipped at the sheet's edges, so callers may pass positions partly or wholly outside. Saving
 * leaves the pixels untouched: it copies them into an FFmpeg frame, converts that for JPEG, and
 * writes the one packet the encoder returns.
 */
#include "tools/crix/contact_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/zentro/frame_scaler.h"
#include "tools/crix/av_check.h"
#include "tools/crix/bitmap_font.h"
#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

// The FFmpeg headers declare C functions without linkage guards of their own; without this block
// the linker would look for C++ names.
extern "C"
{
#include <libswscale/swscale.h>
}

namespace Crix
{

// The size is widened before multiplying, so a large sheet does not overflow int. Rows follow each
// other without padding, three bytes a pixel, and every offset in this class relies on that.
ContactSheet::ContactSheet(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 3)
{
    for (size_t i = 0; i < pixels_.size(); i += 3)
    {
        pixels_[i] = background.r;
        pixels_[i + 1] = background.g;
        pixels_[i + 2] = background.b;
    }
}

// Pixels outside are dropped, which is what clips text. On a sheet 100 wide, pixel (5, 2) starts
// at byte (2 * 100 + 5) * 3 = 615.
void ContactSheet::SetPixel(int x, int y, Rgb colour)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

// The frame must be packed RGB with three bytes a pixel. Columns are clipped once and rows one at
// a time: at x = -10, x0 is 0 and each source row starts 10 pixels, or 30 bytes, in. Rows are
// copied singly because the frame's linesize may include padding.
void ContactSheet::Place(const AVFrame& rgb, int x, int y)
{
    const int x0 = std::max(0, x);
    const int x1 = std::min(width_, x + rgb.width);
    if (x1 <= x0)
        return;
    for (int row = 0; row < rgb.height; ++row)
    {
        const int sy = y + row;
        if (sy < 0 || sy >= height_)
            continue;
        const uint8_t* src = rgb.data[0] + static_cast<size_t>(row) * rgb.linesize[0] +
                             static_cast<size_t>(x0 - x) * 3;
        std::memcpy(&pixels_[(static_cast<size_t>(sy) * width_ + x0) * 3], src,
                    static_cast<size_t>(x1 - x0) * 3);
    }
}

// The -1 leaves out the blank column after the last glyph; an empty text has width 0.
int ContactSheet::TextWidth(const std::string& text, int scale)
{
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

// Bit 4 of a row byte is the leftmost column, so 0x18 lights columns 0 and 1. Each lit bit becomes
// a square of scale by scale pixels; unlit ones leave what is already on the sheet. Nothing wraps:
// the text runs on to the right and is clipped there.
void ContactSheet::DrawText(const std::string& text, int x, int y, int scale, Rgb colour)
{
    for (size_t n = 0; n < text.size(); ++n)
    {
        const uint8_t* rows = GlyphRows(text[n]);
        const int gx = x + static_cast<int>(n) * kGlyphAdvance * scale;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (rows[row] & (0x10 >> col))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            SetPixel(gx + col * scale + dx, y + row * scale + dy, colour);
    }
}

// A dot before the last slash belongs to a directory, so "out.png/sheet" has no extension and is
// refused. Case does not matter. The lambda takes unsigned char because tolower is undefined for
// negative values.
SheetFormat SheetFormatForPath(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                ? ""
                                : path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return SheetFormat::kPng;
    if (extension == ".jpg" || extension == ".jpeg")
        return SheetFormat::kJpeg;
    throw UsageError("-o " + path + ": a contact sheet is written as .png or .jpg (.jpeg)");
}

void ContactSheet::Save(const std::string& path, SheetFormat format) const
{
    const bool jpeg = format == SheetFormat::kJpeg;
    const char* name = jpeg ? "mjpeg" : "png";
    const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
    if (!codec)
        throw CommandError(Zentro::kErrHostUnsupported, std::string("no ") + name + " encoder");
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw CommandError(Zentro::kErrHostFFmpeg, "avcodec_alloc_context3: out of memory");
    // JPEG holds full-range YUV: a YUV format marked full range, as the encoder takes it.
    const AVPixelFormat encoded = jpeg ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_RGB24;
    context->width = width_;
    context->height = height_;
    context->pix_fmt = encoded;
    context->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_UNSPECIFIED;
    context->time_base = AVRational{1, 1};
    if (jpeg)
    {
        // This flag makes the encoder hold the fixed quality set below, which is quantiser 2
        // expressed in lambda units, instead of aiming at a bit rate.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * 2; // fine detail: the labels' one-pixel strokes
    }
    FFCheck(avcodec_open2(context.get(), codec, nullptr),
            (std::string("avcodec_open2 ") + name).c_str());

    AvFramePtr rgb = NewAVFrame();
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = width_;
    rgb->height = height_;
    // Format and size must be set before this call, which derives the buffers from them. It may
    // pad the rows, hence the copy line by line below.
    FFCheck(av_frame_get_buffer(rgb.get(), 0), "av_frame_get_buffer");
    for (int y = 0; y < height_; ++y)
        std::memcpy(rgb->data[0] + static_cast<size_t>(y) * rgb->linesize[0],
                    &pixels_[static_cast<size_t>(y) * width_ * 3], static_cast<size_t>(width_) * 3);
    // From here on, frame is whatever goes to the encoder: the RGB copy for PNG, or the converted
    // picture that replaces it for JPEG.
    AvFramePtr frame = std::move(rgb);
    if (jpeg)
    {
        AvFramePtr yuv = NewAVFrame();
        yuv->format = encoded;
        yuv->width = width_;
        yuv->height = height_;
        yuv->color_range = AVCOL_RANGE_JPEG;
        FFCheck(av_frame_get_buffer(yuv.get(), 0), "av_frame_get_buffer");
        // YUVJ444P has the layout of YUV444P but stands for full range, matching the range marked
        // on the frame and the encoder.
        SwsPtr sws(Zentro::MakeSwsContext(width_, height_, AV_PIX_FMT_RGB24, width_, height_,
                                          AV_PIX_FMT_YUVJ444P, SWS_BICUBIC | SWS_ACCURATE_RND));
        if (!sws)
            throw CommandError(Zentro::kErrHostFFmpeg, "cannot convert the sheet for JPEG");
        FFCheck(sws_scale_frame(sws.get(), yuv.get(), frame.get()), "sws_scale_frame");
        frame = std::move(yuv);
    }
    frame->pts = 0;
    FFCheck(avcodec_send_frame(context.get(), frame.get()), "avcodec_send_frame");
    // The null frame says that no more pictures follow, so the encoder must give up a packet it
    // may be holding back. One picture makes one packet, so a single receive is enough.
    FFCheck(avcodec_send_frame(context.get(), nullptr), "avcodec_send_frame (flush)");
    AvPacketPtr packet = NewPacket();
    FFCheck(avcodec_receive_packet(context.get(), packet.get()), "avcodec_receive_packet");

    // Opened only after encoding has succeeded, so a failed encode creates no file. The pointer
    // closes it on every way out, including the throws below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw CommandError(Zentro::kErrHostOpenFailed, "cannot create " + path);
    // The flush is checked as well because buffered bytes may fail only when they reach the disk,
    // and the result of the closing fclose is not looked at.
    if (std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), file.get()) !=
            static_cast<size_t>(packet->size) ||
        std::fflush(file.get()) != 0)
        throw CommandError(Zentro::kErrHostOpenFailed, "cannot write " + path);
}

} // namespace Crix
