/*
 * Builds the small black BMP that stands for a gap, recognizes it on disk and sets up a timeline
 * item that plays it. GapPictureBytes is the one source of the bytes and IsGapPictureFile compares
 * against it, so a changed header or size would make pictures written earlier go unrecognized.
 */
#include "interchange/gap_picture.h"

#include <fstream>
#include <iterator>

namespace Interchange
{

namespace
{

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string GapPictureBytes()
{
    const uint32_t row = kGapPictureWidth * 3; // a multiple of 4: no row padding
    const uint32_t pixels = row * kGapPictureHeight;
    std::string bmp = "BM";
    // File size: 48 bytes a row times 16 rows is 768, plus 54 of headers is 822, stored low byte
    // first as 36 03 00 00.
    PutLe(bmp, 14 + 40 + pixels, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 14 + 40, 4);
    PutLe(bmp, 40, 4); // BITMAPINFOHEADER
    PutLe(bmp, kGapPictureWidth, 4);
    PutLe(bmp, kGapPictureHeight, 4);
    PutLe(bmp, 1, 2);  // planes
    PutLe(bmp, 24, 2); // bits per pixel
    PutLe(bmp, 0, 4);  // no compression
    PutLe(bmp, pixels, 4);
    PutLe(bmp, 2835, 4); // 72 dpi
    PutLe(bmp, 2835, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 0, 4);
    bmp.append(pixels, '\0');
    return bmp;
}

bool IsGapPictureFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string expected = GapPictureBytes();
    // One byte of room beyond the picture, so that a longer file starting with the same 822 bytes
    // compares unequal.
    std::string bytes(expected.size() + 1, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes == expected;
}

void MakeGapItem(uint32_t length_ms, Zentro::TimeLineItem* item)
{
    item->source = kGapPictureName;
    item->source_importer = "ImageImporter";
    item->trim_start = 0;
    item->trim_end = length_ms;
    item->trim_start_feture = item->trim_end_feture = 0;
    // A fresh SourceInfo drops whatever the item held before; fields not named in this function
    // keep their values.
    item->info = Zentro::SourceInfo{};
    item->info.org_width = kGapPictureWidth;
    item->info.org_height = kGapPictureHeight;
    item->info.org_duration = length_ms;
    item->UpdatePlayDuration();
}

} // namespace Interchange
