// SMPTE timecode: HH:MM:SS:FF counted at a nominal whole rate (24, 25, 30, 60, ...), and the
// drop-frame count of the NTSC rates 29.97 and 59.94 (HH:MM:SS;FF), which skips the labels
// ;00 and ;01 (;00 to ;03 at 59.94) of every minute but each tenth, so that the label stays
// with the clock.
#pragma once

#include <cstdint>
#include <string>

#include "interchange/rational.h"

namespace Interchange
{

struct TimecodeFormat
{
    int64_t base = 24; // frames per timecode second: the rate rounded to a whole number
    bool drop = false; // drop-frame labels (only with base 30 or 60)
};

// The timecode format of a rate: its nominal base, and drop frame when asked for an NTSC rate
// of base 30 or 60. False when the rate is no whole number and no NTSC rate (12.5 fps).
bool TimecodeFormatOf(const Rational& rate, bool drop, TimecodeFormat* format);

// Frame number (from 00:00:00:00) of a timecode text: HH:MM:SS:FF, with ';', '.' or ',' before
// the frames also allowed (any of them marks drop frame when the format drops). False for
// text that is not a timecode, a field out of range (MM or SS of 60 and more, FF of base and
// more), or a drop-frame label that does not exist.
bool ParseTimecode(const std::string& text, const TimecodeFormat& format, int64_t* frame);

// The timecode text of a frame number (0 or more), with ';' before the frames in drop frame.
// Hours go past 23 as they must; callers that write CMX 3600 check the limit.
std::string FormatTimecode(int64_t frame, const TimecodeFormat& format);

} // namespace Interchange
