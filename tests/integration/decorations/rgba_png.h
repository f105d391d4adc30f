// Small RGBA pictures written as PNG files for watermark tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DecorationTest
{

struct Rgba
{
    uint8_t r, g, b, a;
};

// width x height pixels, row by row.
struct RgbaImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> pixels;
};

// The PNG file bytes of image (encoded with libavcodec's PNG encoder, alpha kept). Fails the
// calling test and returns an empty string when encoding fails.
std::string EncodePng(const RgbaImage& image);

} // namespace DecorationTest
