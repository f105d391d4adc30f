// The picture a gap plays: a small black still that an import writes beside the project. An
// item of it (through the host's ImageImporter, with its length stored, so that the still
// lasts as long as the gap) shows black and, having no sound, plays silence; the plug-in scales
// it to the timeline's size. An export knows such an item by the file's bytes and writes a gap.
#pragma once

#include <cstdint>
#include <string>

#include "timeline/timeline_item.h"

namespace Interchange
{

constexpr const char* kGapPictureName = "cliprow-gap.bmp";
constexpr uint32_t kGapPictureWidth = 16;
constexpr uint32_t kGapPictureHeight = 16;

// The bytes of the picture: a 16 x 16 black BMP (24-bit).
std::string GapPictureBytes();

// True when the file at path holds exactly those bytes.
bool IsGapPictureFile(const std::string& path);

// Makes item a gap of length_ms: the picture, by its name (relative to the project's
// directory), through ImageImporter, with the picture's size and the gap's length stored.
void MakeGapItem(uint32_t length_ms, Zentro::TimeLineItem* item);

} // namespace Interchange
