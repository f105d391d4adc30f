// Pictures and frames built by the processing tests: host frames of any pass-through format
// filled with a colour or a byte pattern, pixel reads through FFmpeg's format descriptors,
// and PNG files written with libavcodec.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/zentro/video_frame.h"
#include "tests/support/temp_dir.h"
#include "zentro/pixel_formats.h"

namespace ProcessingTest
{

struct Rgba
{
    uint8_t r, g, b, a;
};

using FramePtr = std::unique_ptr<Zentro::CAVVideoFrame>;

// A writable frame of that code and size, every pixel the colour (converted with BT.601 for
// YUV formats: limited range unless the format is full range).
FramePtr MakeFrame(int32_t code, int width, int height, Rgba colour);
// A writable frame whose bytes follow a fixed pseudo-random pattern (seeded).
FramePtr MakePatternFrame(int32_t code, int width, int height, uint32_t seed);

// Component c (0 R/Y, 1 G/U, 2 B/V, 3 A) of the pixel at (x, y) (chroma: of the sample
// covering it).
uint8_t Sample(Zentro::IRawVideoFrame* frame, int c, int x, int y);
// All picture bytes of the frame, row by row without padding.
std::vector<uint8_t> PictureBytes(Zentro::IRawVideoFrame* frame);

// Writes an RGBA PNG of w x h pixels of the colour (or `pixels`, w*h*4 bytes).
void WritePng(const std::string& path, int width, int height, Rgba colour);
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels);
// Writes an 8-bit gray PNG.
void WriteGrayPng(const std::string& path, int width, int height,
                  const std::vector<uint8_t>& levels);
// Writes a lossless clip (FFV1 in Matroska) of one w x h frame per colour, each shown
// frame_ms long.
void WriteClip(const std::string& path, int width, int height, const std::vector<Rgba>& colours,
               int frame_ms);
// Writes `text` to a file.
void WriteText(const std::string& path, const std::string& text);

// The codes every stage of the video chain handles.
const std::vector<int32_t>& PassThroughCodes();

} // namespace ProcessingTest
