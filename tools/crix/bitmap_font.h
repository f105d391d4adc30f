// A 5 x 7 pixel font for the labels of a contact sheet: digits, ':', '.', '#', '-', 's' and
// space; other characters draw as blanks.
#pragma once

#include <cstdint>

namespace Crix
{

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6; // width plus one column of spacing

// Seven rows of five bits (bit 4 = left column) for c.
const uint8_t* GlyphRows(char c);

} // namespace Crix
