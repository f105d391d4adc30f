// Plays a project through the plug-in as a host does (library loaded by path, CreateImporter
// with a reference host whose "mkvFontConfigPath" is set, CreateSource, ReadFrame until it
// fails) and keeps a copy of every delivered picture, so that a test can compare the pixels of
// a decorated timeline with the same timeline played plain.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace DecorationTest
{

// One delivered picture: its timeline time and the visible bytes of each plane.
struct Picture
{
    int32_t time = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pixel_format = -1;
    struct Plane
    {
        uint32_t width = 0; // bytes per row
        uint32_t height = 0;
        std::vector<uint8_t> bytes; // rows packed without padding
        uint8_t At(uint32_t x, uint32_t y) const { return bytes[size_t(y) * width + x]; }
    };
    std::vector<Plane> planes;
};

struct Playback
{
    bool opened = false;
    std::string open_error;  // the error object's message when the project did not open
    uint32_t end_code = 0;   // the error object's code after the last ReadFrame
    std::string end_message; //
    size_t audio_frames = 0; //
    std::vector<Picture> pictures;
};

// Plays project_xml (every "@MEDIA@" replaced by the generated media directory). Unless
// missing_items_allowed, an error left by opening (a missing item's) counts as not opened.
Playback Play(const std::string& project_xml, bool missing_items_allowed = false);

// A project of 320 x 240 YUV 4:2:0 pictures at 25 fps, 48 kHz stereo, around the items' XML.
std::string Project(const std::string& items);
// One item element with its attributes and child elements.
std::string Item(const std::string& attributes, const std::string& children = "");

// Half-open rectangle [left, right) x [top, bottom); empty when right <= left.
struct Box
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const
    {
        return x >= left && x < right && y >= top && y < bottom;
    }
    bool operator==(const Box& other) const
    {
        return (Empty() && other.Empty()) || (left == other.left && top == other.top &&
                                              right == other.right && bottom == other.bottom);
    }
};
std::string Describe(const Box& box);
// How test failures show a box.
inline void PrintTo(const Box& box, std::ostream* out)
{
    *out << Describe(box);
}

// Whether both pictures have the same geometry and every plane byte is equal.
bool SamePixels(const Picture& a, const Picture& b);
// The smallest box holding every byte of plane that differs between a and b (same geometry).
Box ChangedBox(const Picture& a, const Picture& b, uint32_t plane);
// How many bytes of plane inside box differ between a and b.
size_t ChangedInside(const Picture& a, const Picture& b, uint32_t plane, const Box& box);

} // namespace DecorationTest
