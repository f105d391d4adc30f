/*
 * Keeps a picture in one tightly packed byte buffer and encodes it with FFmpeg's PNG encoder.
 * Thumbnails are copied in as whole row pieces, while text goes pixel by pixel through SetPixel;
 * both are clipped, so callers may draw across the edges. Later drawing overwrites earlier
 * drawing, and saving leaves the buffer unchanged.
 */
#include "tools/crix/contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/crix/av_check.h"
#include "tools/crix/bitmap_font.h"
#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

// The buffer size is multiplied in size_t, so a large sheet does not overflow int.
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

void ContactSheet::SetPixel(int x, int y, Rgb colour)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

void ContactSheet::Place(const AVFrame& rgb, int x, int y)
{
    // Columns are clipped once for all rows. On a sheet 100 wide, a 40-wide frame at x = -10 gives
    // x0 = 0 and x1 = 30: 30 pixels are copied, starting 10 pixels into each source row.
    const int x0 = std::max(0, x);
    const int x1 = std::min(width_, x + rgb.width);
    // Without this return, a negative width would turn into a huge size_t in the memcpy.
    if (x1 <= x0)
        return;
    for (int row = 0; row < rgb.height; ++row)
    {
        const int sy = y + row;
        if (sy < 0 || sy >= height_)
            continue;
        // Source rows are linesize bytes apart, which can be more than width * 3 because of
        // padding.
        const uint8_t* src = rgb.data[0] + static_cast<size_t>(row) * rgb.linesize[0] +
                             static_cast<size_t>(x0 - x) * 3;
        std::memcpy(&pixels_[(static_cast<size_t>(sy) * width_ + x0) * 3], src,
                    static_cast<size_t>(x1 - x0) * 3);
    }
}

int ContactSheet::TextWidth(const std::string& text, int scale)
{
    // The last character's trailing blank column is not counted, hence the - 1 before scaling.
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

void ContactSheet::DrawText(const std::string& text, int x, int y, int scale, Rgb colour)
{
    for (size_t n = 0; n < text.size(); ++n)
    {
        const uint8_t* rows = GlyphRows(text[n]);
        const int gx = x + static_cast<int>(n) * kGlyphAdvance * scale;
        // Each glyph row is a bit mask with its leftmost pixel in bit 0x10, so column 0 tests 0x10
        // and column 4 tests 0x01. Unset bits are left alone, and the background shows through.
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (rows[row] & (0x10 >> col))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            SetPixel(gx + col * scale + dx, y + row * scale + dy, colour);
    }
}

// The picture is fully encoded in memory before the file is opened, so an encoder failure does not
// truncate an existing file.
void ContactSheet::SavePng(const std::string& path) const
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        throw CommandError(Zentro::kErrHostUnsupported, "no PNG encoder");
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw CommandError(Zentro::kErrHostFFmpeg, "avcodec_alloc_context3: out of memory");
    context->width = width_;
    context->height = height_;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = AVRational{1, 1};
    FFCheck(avcodec_open2(context.get(), codec, nullptr), "avcodec_open2 png");

    AvFramePtr frame = NewAVFrame();
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = width_;
    frame->height = height_;
    // Allocates from the format and size set just above, which must therefore come first.
    FFCheck(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
    for (int y = 0; y < height_; ++y)
        std::memcpy(frame->data[0] + static_cast<size_t>(y) * frame->linesize[0],
                    &pixels_[static_cast<size_t>(y) * width_ * 3], static_cast<size_t>(width_) * 3);
    frame->pts = 0;
    FFCheck(avcodec_send_frame(context.get(), frame.get()), "avcodec_send_frame png");
    // The null frame marks the end of input, so the encoder hands over the picture even if it was
    // holding it back.
    FFCheck(avcodec_send_frame(context.get(), nullptr), "avcodec_send_frame png flush");
    AvPacketPtr packet = NewPacket();
    FFCheck(avcodec_receive_packet(context.get(), packet.get()), "avcodec_receive_packet png");

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw CommandError(Zentro::kErrHostOpenFailed, "cannot create " + path);
    // Flushing here brings out write errors such as a full disk; the result of the closing fclose
    // is discarded.
    if (std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), file.get()) !=
            static_cast<size_t>(packet->size) ||
        std::fflush(file.get()) != 0)
        throw CommandError(Zentro::kErrHostOpenFailed, "cannot write " + path);
}

} // namespace Crix
