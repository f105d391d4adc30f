// An RGB picture onto which thumbnails and their labels are placed, saved as PNG or JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C"
{
#include <libavutil/frame.h>
}

namespace Crix
{

struct Rgb
{
    uint8_t r, g, b;
};

enum class SheetFormat
{
    kPng,
    kJpeg,
};

// The format a sheet's file name asks for: .png, or .jpg/.jpeg (in any case); throws
// UsageError for any other name.
SheetFormat SheetFormatForPath(const std::string& path);

class ContactSheet
{
public:
    ContactSheet(int width, int height, Rgb background);

    // Copies an RGB24 frame with its top-left corner at (x, y), clipped to the sheet.
    void Place(const AVFrame& rgb, int x, int y);
    // Draws text with the built-in font, each font pixel as scale × scale pixels.
    void DrawText(const std::string& text, int x, int y, int scale, Rgb colour);
    // Width in pixels of text drawn at scale.
    static int TextWidth(const std::string& text, int scale);

    // Writes the sheet to path in that format; throws CommandError on failure.
    void Save(const std::string& path, SheetFormat format) const;

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    void SetPixel(int x, int y, Rgb colour);

    int width_;
    int height_;
    std::vector<uint8_t> pixels_; // RGB24, rows of width_ * 3 bytes
};

} // namespace Crix
