// The picture pattern: drawing and reading back the frame number and the fingerprint.
#include <algorithm>
#include <vector>

#include "tests/media/test_media.h"
#include "zentro/pixel_formats.h"

namespace TestMedia
{
namespace
{

constexpr uint32_t kBlock = 16;
constexpr uint32_t kGrid = 4; // 4 x 4 blocks: 12 bits of number, 4 check bits
// The picture size up to which blocks are kBlock pixels; beyond it they grow in proportion.
constexpr uint32_t kBaseWidth = 320;
constexpr uint32_t kBaseHeight = 240;
constexpr uint8_t kBlack = 16;
constexpr uint8_t kWhite = 235;
constexpr uint8_t kBackground = 128;
constexpr uint8_t kBar = 200;
constexpr uint8_t kDiagonalBase = 64;
constexpr uint32_t kFingerprintRows = 300;
// Consecutive frames' fingerprints differ by this much: more than a frame-accurate trim's match
// tolerance, so a neighbouring frame never passes for the one a trim names.
constexpr uint32_t kFingerprintStep = 16;

// The check nibble makes an all-black or all-white grid (or a misread) invalid.
uint32_t CheckNibble(uint32_t number)
{
    return (number ^ (number >> 4) ^ (number >> 8) ^ 0xAu) & 0xFu;
}

uint32_t CodeWord(uint32_t frame)
{
    const uint32_t number = frame & 0xFFFu;
    return number | (CheckNibble(number) << 12);
}

struct Blocks
{
    uint32_t w, h; // one block
    uint32_t area_w() const { return w * kGrid; }
    uint32_t area_h() const { return h * kGrid; }
};

Blocks BlocksFor(uint32_t width, uint32_t height)
{
    return Blocks{kBlock * std::max(width, kBaseWidth) / kBaseWidth,
                  kBlock * std::max(height, kBaseHeight) / kBaseHeight};
}

inline uint8_t LumaAt(uint32_t frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                      const Blocks& b)
{
    const uint32_t rows = std::min(kFingerprintRows, height);
    if (x == y && y < rows)
    {
        const uint32_t added = frame * kFingerprintStep;
        return static_cast<uint8_t>(kDiagonalBase + added / rows + (y < added % rows ? 1 : 0));
    }
    if (width >= 2 * b.area_w() && x >= width - b.area_w() && y < b.area_h())
    {
        const uint32_t bit = (y / b.h) * kGrid + (x - (width - b.area_w())) / b.w;
        return (CodeWord(frame) >> bit) & 1u ? kWhite : kBlack;
    }
    const uint32_t bar = (frame * 6u) % width;
    if (y >= b.area_h() && x >= bar && x < bar + 8)
        return kBar;
    return kBackground;
}

} // namespace

uint8_t PatternLuma(uint32_t frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    return LumaAt(frame, x, y, width, height, BlocksFor(width, height));
}

void DrawPattern(uint32_t frame, uint32_t width, uint32_t height, uint8_t* data, ptrdiff_t pitch)
{
    const Blocks b = BlocksFor(width, height);
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = data + static_cast<ptrdiff_t>(y) * pitch;
        for (uint32_t x = 0; x < width; ++x)
            row[x] = LumaAt(frame, x, y, width, height, b);
    }
}

uint64_t ExpectedFingerprint(uint32_t frame, uint32_t rows)
{
    const uint64_t r = std::min(kFingerprintRows, rows);
    return kDiagonalBase * r + static_cast<uint64_t>(frame) * kFingerprintStep;
}

uint64_t Fingerprint(const uint8_t* data, uint32_t pitch, uint32_t rows)
{
    uint64_t sum = 0;
    const uint32_t n = std::min(kFingerprintRows, rows);
    for (uint32_t i = 0; i < n; ++i)
        sum += data[static_cast<size_t>(i) * pitch + i];
    return sum;
}

int32_t ReadFrameNumber(const uint8_t* data, uint32_t pitch, uint32_t width, uint32_t height,
                        uint32_t bytes_per_pixel)
{
    const Blocks b = BlocksFor(width, height);
    if (!data || bytes_per_pixel == 0 || width < 2 * b.area_w() || height < b.area_h())
        return -1;
    uint32_t word = 0;
    for (uint32_t bit = 0; bit < kGrid * kGrid; ++bit)
    {
        // Average the centre half of the block: coding noise at block edges does not matter.
        const uint32_t x0 = width - b.area_w() + (bit % kGrid) * b.w + b.w / 4;
        const uint32_t y0 = (bit / kGrid) * b.h + b.h / 4;
        uint64_t sum = 0;
        for (uint32_t y = y0; y < y0 + b.h / 2; ++y)
            for (uint32_t x = x0; x < x0 + b.w / 2; ++x)
                sum +=
                    data[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes_per_pixel];
        if (sum / ((b.w / 2) * (b.h / 2)) > (kBlack + kWhite) / 2)
            word |= 1u << bit;
    }
    const uint32_t number = word & 0xFFFu;
    if ((word >> 12) != CheckNibble(number))
        return -1;
    return static_cast<int32_t>(number);
}

int32_t ReadFrameNumber(Zentro::IRawVideoFrame* frame)
{
    if (!frame)
        return -1;
    uint32_t width = 0, height = 0, row_bytes = 0, pitch = 0, rows = 0;
    frame->GetSize(&width, &height);
    const uint8_t* data = frame->GetPlaneInfo(0, &row_bytes, &pitch, &rows);
    if (!data)
        return -1;
    uint32_t step = 1;
    switch (frame->GetPixelFormat())
    {
    case Zentro::kPixYUYV422:
        step = 2;
        break;
    case Zentro::kPixUYVY422:
        step = 2;
        ++data;
        break;
    case Zentro::kPixRGB24:
    case Zentro::kPixBGR24:
        step = 3;
        break;
    case Zentro::kPixARGB:
    case Zentro::kPixABGR:
        step = 4;
        ++data; // first colour component after the alpha
        break;
    case Zentro::kPixBGRA:
    case Zentro::kPixRGBA:
    case Zentro::kPixBGR0:
    case Zentro::kPixRGB0:
        step = 4;
        break;
    case Zentro::kPixYUV420P10:
    case Zentro::kPixYUV422P10:
    case Zentro::kPixYUV444P10:
    {
        // 10-bit little-endian samples, read as the 8-bit values they were drawn as.
        const uint32_t h = std::min(height, rows);
        std::vector<uint8_t> luma(static_cast<size_t>(width) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t* p = data + static_cast<size_t>(y) * pitch + 2 * x;
                luma[static_cast<size_t>(y) * width + x] =
                    static_cast<uint8_t>(std::min(255, (p[0] | (p[1] << 8)) >> 2));
            }
        return ReadFrameNumber(luma.data(), width, width, h, 1);
    }
    case Zentro::kPixRGB48:
        return -1; // 16-bit samples: not read here
    default:
        break;
    }
    return ReadFrameNumber(data, pitch, width, std::min(height, rows), step);
}

} // namespace TestMedia
