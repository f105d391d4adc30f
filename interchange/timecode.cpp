/*
 * Converts between timecode labels and frame numbers, in a format that TimecodeFormatOf derives
 * from a rate. With drop frame, parsing subtracts the labels skipped so far and formatting adds
 * them back, both by the count from Dropped. No state is kept between calls, and a failed parse
 * leaves the caller's frame number untouched.
 */
#include "interchange/timecode.h"

#include <cctype>
#include <cstdio>

namespace Interchange
{

namespace
{

// Labels dropped per minute: 2 at 30, 4 at 60.
int64_t Dropped(const TimecodeFormat& format)
{
    return format.drop ? format.base / 15 : 0;
}

// Reads up to four digits although at most three pass, so that a longer field is refused here and
// the value stays small. It moves pos past what it read.
bool ReadField(const std::string& text, size_t* pos, int64_t* value)
{
    size_t digits = 0;
    int64_t result = 0;
    while (*pos < text.size() && std::isdigit(static_cast<unsigned char>(text[*pos])) && digits < 4)
    {
        result = result * 10 + (text[*pos] - '0');
        ++*pos;
        ++digits;
    }
    *value = result;
    return digits >= 1 && digits <= 3;
}

} // namespace

bool TimecodeFormatOf(const Rational& rate, bool drop, TimecodeFormat* format)
{
    if (!rate.IsPositive())
        return false;
    const bool whole = rate.den() == 1;
    const bool ntsc = rate.den() == 1001 && rate.num() % 1000 == 0;
    if (!whole && !ntsc)
        return false;
    format->base = whole ? rate.num() : rate.num() / 1000;
    // A request for drop frame at another rate is ignored without failing: 24000/1001 gets base 24
    // and plain labels.
    format->drop = drop && ntsc && (format->base == 30 || format->base == 60);
    return format->base > 0;
}

bool ParseTimecode(const std::string& text, const TimecodeFormat& format, int64_t* frame)
{
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    int64_t fields[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        if (!ReadField(text, &pos, &fields[i]))
            return false;
        if (i < 3)
        {
            if (pos >= text.size())
                return false;
            const char separator = text[pos];
            const bool last = i == 2;
            if (separator != ':' &&
                !(last && (separator == ';' || separator == '.' || separator == ',')))
                return false;
            ++pos;
        }
    }
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    if (pos != text.size())
        return false;
    const int64_t hours = fields[0], minutes = fields[1], seconds = fields[2], frames = fields[3];
    if (minutes >= 60 || seconds >= 60 || frames >= format.base)
        return false;
    const int64_t drop = Dropped(format);
    // At base 30, 00:01:00;00 and 00:01:00;01 are refused, while 00:10:00;00 passes.
    if (drop && seconds == 0 && minutes % 10 != 0 && frames < drop)
        return false;
    // 00:01:00;02 at base 30 is label 1802, less 2 * (1 - 0), which is frame 1800: the one after
    // 00:00:59;29.
    const int64_t total_minutes = hours * 60 + minutes;
    *frame = ((hours * 3600 + minutes * 60 + seconds) * format.base + frames) -
             drop * (total_minutes - total_minutes / 10);
    return true;
}

std::string FormatTimecode(int64_t frame, const TimecodeFormat& format)
{
    if (frame < 0)
        frame = 0;
    const int64_t drop = Dropped(format);
    if (drop)
    {
        // At base 30 a shortened minute has 1798 frames and ten minutes have 17982.
        const int64_t per_minute = format.base * 60 - drop;
        const int64_t per_ten = format.base * 600 - drop * 9;
        const int64_t tens = frame / per_ten;
        const int64_t rest = frame % per_ten;
        frame += drop * 9 * tens;
        // The first minute of each ten is drop frames longer, hence rest - drop: rest 1799 adds
        // nothing, while 1800 adds 2 and becomes label 1802, 00:01:00;02.
        if (rest > drop)
            frame += drop * ((rest - drop) / per_minute);
    }
    const int64_t frames = frame % format.base;
    const int64_t total_seconds = frame / format.base;
    char text[48];
    std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld%c%02lld",
                  static_cast<long long>(total_seconds / 3600),
                  static_cast<long long>(total_seconds / 60 % 60),
                  static_cast<long long>(total_seconds % 60), drop ? ';' : ':',
                  static_cast<long long>(frames));
    return text;
}

} // namespace Interchange
