// Direct access to the pixels of a host video frame in any 8-bit format FFmpeg describes
// (every pass-through format of pixel_formats.h): one pointer, pitch and step per colour
// component, so that drawing code handles planar, semi-planar and packed layouts alike.
#pragma once

#include <cstdint>

#include "zentro/interfaces.h"

namespace Tevlin
{

class CFramePlanes
{
public:
    struct Component
    {
        uint8_t* data = nullptr; // first sample of the component
        int32_t pitch = 0;       // bytes from one row to the next
        int32_t step = 1;        // bytes from one sample to the next in a row
        int32_t width = 0;       // samples per row
        int32_t height = 0;      // rows
    };

    // Maps the frame; false when it holds no picture or its format is not an 8-bit YUV, gray
    // or RGB format. The pointers are valid while the frame is.
    bool Map(Zentro::IRawVideoFrame* frame);

    // Narrows the drawing area to the top-left w x h (no change for 0 or larger sizes).
    void LimitTo(int32_t w, int32_t h);

    // The frame's format as an FFmpeg AVPixelFormat value.
    int32_t AvFormat() const { return av_format_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Colour model: RGB (components R, G, B[, A]) or YUV (Y[, U, V]); gray has one component.
    bool IsRgb() const { return rgb_; }
    // YUV with the full 0-255 range (the "J" formats and gray); otherwise 16-235 / 16-240.
    bool FullRange() const { return full_range_; }
    int32_t ComponentCount() const { return count_; }
    bool HasAlpha() const { return alpha_; }
    int32_t ChromaShiftX() const { return shift_x_; }
    int32_t ChromaShiftY() const { return shift_y_; }
    const Component& Comp(int32_t i) const { return comp_[i]; }
    uint8_t* At(int32_t c, int32_t x, int32_t y) const
    {
        return comp_[c].data + y * comp_[c].pitch + x * comp_[c].step;
    }

private:
    Component comp_[4];
    int32_t av_format_ = -1;
    int32_t count_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t shift_x_ = 0;
    int32_t shift_y_ = 0;
    bool rgb_ = false;
    bool full_range_ = false;
    bool alpha_ = false;
};

} // namespace Tevlin
