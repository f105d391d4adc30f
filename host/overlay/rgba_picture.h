// A picture in straight (not premultiplied) 8-bit RGBA, the common currency of the watermark
// compositor and the subtitle renderer: every watermark source and every rendered text becomes
// one before it is placed and blended onto a frame.
#pragma once

#include <cstdint>
#include <vector>

namespace Tevlin
{

struct RgbaPicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes, rows without padding

    RgbaPicture() = default;
    RgbaPicture(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}

    bool Empty() const { return width <= 0 || height <= 0; }
    int32_t Stride() const { return width * 4; }
    uint8_t* Row(int32_t y) { return pixels.data() + size_t(y) * size_t(Stride()); }
    const uint8_t* Row(int32_t y) const { return pixels.data() + size_t(y) * size_t(Stride()); }
};

} // namespace Tevlin
