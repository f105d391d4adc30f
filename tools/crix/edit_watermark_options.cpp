/*
 * Defines the options for watermarks, clip effects and watermark effects, and turns parsed ones
 * into the data the editing calls take. BuildWatermarkDesc fills a fixed-size record, with a
 * default for each option left out. EffectParamList keeps --param texts as strings and beside them
 * two parallel arrays of C pointers, each ended by a null. Bad values raise UsageError while these
 * are being built, before the finished record or list reaches the caller.
 */
#include "tools/crix/edit_watermark_options.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"

namespace Crix
{

namespace
{

// Reads the option as 64 bits and checks it before narrowing, so a number too large for 32 bits is
// refused instead of wrapping.
int32_t Int32Option(const OptionParser& parser, const std::string& name, int32_t fallback)
{
    const int64_t value = parser.GetInt(name, fallback);
    if (value < INT32_MIN || value > INT32_MAX)
        throw UsageError("--" + name + ": " + std::to_string(value) + " is out of range");
    return static_cast<int32_t>(value);
}

// The target must have room for kWatermarkPathSize bytes. The length test uses >= because one byte
// is needed for the terminating null, which the + 1 in the copy brings along.
void CopyPath(const OptionParser& parser, const std::string& name, char* target)
{
    const std::string path = parser.GetString(name);
    if (path.size() >= Zentro::kWatermarkPathSize)
        throw UsageError("--" + name + ": the path is longer than " +
                         std::to_string(Zentro::kWatermarkPathSize - 1) + " bytes");
    std::memcpy(target, path.c_str(), path.size() + 1);
}

void PairOption(const OptionParser& parser, const std::string& name, char separator, int32_t* first,
                int32_t* second)
{
    // Leaves both targets untouched when the option is absent, so the caller has to store its
    // defaults before the call.
    if (!parser.Has(name))
        return;
    std::vector<int64_t> values = ParseIntList(parser.GetString(name), separator, 2, "--" + name);
    *first = static_cast<int32_t>(values[0]);
    *second = static_cast<int32_t>(values[1]);
}

// An alignment by name (the names' positions are the codes) or by code; the code after the
// names is accepted too when it is the default (yAlign 3: bottom, as the format writes it).
int32_t AlignOption(const OptionParser& parser, const std::string& name,
                    const std::vector<std::string>& names, int32_t fallback)
{
    // The fallback need not be the code of a name: a missing --yalign gives 3, while the name
    // bottom gives 2.
    if (!parser.Has(name))
        return fallback;
    const std::string text = parser.GetString(name);
    for (size_t code = 0; code < names.size(); ++code)
        if (text == names[code])
            return static_cast<int32_t>(code);
    // For xalign this is max(0, 2) = 2 and for yalign max(3, 2) = 3, so the code 3 is accepted
    // only for yalign. The error message below reads names[0] to names[2], so the list needs at
    // least three entries.
    const int64_t highest = std::max<int64_t>(fallback, static_cast<int64_t>(names.size()) - 1);
    int64_t code = -1;
    try
    {
        code = ParseInt(text, "--" + name);
    }
    catch (const UsageError&)
    {
    }
    // Text that is neither a name nor a number leaves code at -1 and is refused here too.
    if (code < 0 || code > highest)
        throw UsageError("--" + name + ": '" + text + "' is not " + names[0] + ", " + names[1] +
                         ", " + names[2] + " or a code from 0 to " + std::to_string(highest));
    return static_cast<int32_t>(code);
}

} // namespace

// The defaults named in these help texts are set in BuildWatermarkDesc, so the two have to be
// changed together.
void AddWatermarkOptions(OptionParser& parser)
{
    parser.Add("at", "POS", "position in the item's watermark list (default: append)");
    parser.Add("text", "TEXT", "text to draw (with an empty SOURCE: a text watermark)");
    parser.Add("x", "X", "position (signed 16-bit)");
    parser.Add("y", "Y", "position (signed 16-bit)");
    parser.Add("xalign", "ALIGN", "left, center or right (codes 0-2; default left)");
    parser.Add("yalign", "ALIGN", "top, center or bottom (codes 0-3, 2 and 3 bottom; default 3)");
    parser.Add("width", "W", "overlay width (default 65535: the picture's own)");
    parser.Add("height", "H", "overlay height (default 65535)");
    parser.Add("start", "TIME", "when it appears (default 0)");
    parser.Add("duration", "TIME", "how long it is shown (default -2: to the end)");
    parser.Add("zindex", "N", "stacking order (default -1)");
    parser.Add("offset", "TIME", "watermark_item_offset (default 0)");
    parser.Add("no-loop", "", "play the watermark's source once instead of in a loop");
    parser.Add("mask", "PATH", "mask picture giving the overlay's shape");
    parser.Add("mask-ring", "PATH", "second mask picture (the shape's ring)");
    parser.Add("move-to", "X,Y", "end position of a moving overlay");
    parser.Add("run", "START..END", "time span of the movement");
    parser.Add("transparent", "BEGIN..END",
               "transparency in percent (0 opaque) from the start to the end of --run (-1: not "
               "set; BEGIN:END reads too)");
}

// Builds the record from the options alone and touches no timeline. --at and --text are not read
// here.
Zentro::WatermarkDesc BuildWatermarkDesc(const OptionParser& parser)
{
    // Starts with all fields zeroed; those whose default is not zero are set one by one below.
    Zentro::WatermarkDesc desc{};
    desc.watermark_item_offset = parser.GetTime("offset", 0);
    desc.duration = parser.GetTime("duration", -2);
    desc.start = parser.GetTime("start", 0);
    desc.zIndex = Int32Option(parser, "zindex", -1);
    desc.loop = parser.Has("no-loop") ? 0 : 1;
    const int32_t x = Int32Option(parser, "x", 0);
    const int32_t y = Int32Option(parser, "y", 0);
    // Int32Option has only checked for 32 bits, so the narrower range is tested before the casts:
    // 40000 would otherwise become -25536.
    if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX)
        throw UsageError("--x/--y: positions are signed 16-bit values");
    desc.x = static_cast<int16_t>(x);
    desc.y = static_cast<int16_t>(y);
    desc.xAlign = AlignOption(parser, "xalign", {"left", "center", "right"}, 0);
    desc.yAlign = AlignOption(parser, "yalign", {"top", "center", "bottom"}, 3);
    const int32_t width = Int32Option(parser, "width", 65535);
    const int32_t height = Int32Option(parser, "height", 65535);
    if (width < 0 || width > 65535 || height < 0 || height > 65535)
        throw UsageError("--width/--height: sizes are between 0 and 65535");
    desc.width = static_cast<uint16_t>(width);
    desc.height = static_cast<uint16_t>(height);
    CopyPath(parser, "mask", desc.any_shape_watermark_mask_path);
    CopyPath(parser, "mask-ring", desc.any_shape_watermark_mask_ring_path);
    // -1 marks the movement and transparency fields as not set. It has to be stored before the
    // options are read, because PairOption and the two blocks below write only when their option
    // is given.
    desc.x_end = -1;
    desc.y_end = -1;
    desc.run_start_time = -1;
    desc.run_end_time = -1;
    desc.watermark_transparent_begin = -1;
    desc.watermark_transparent_end = -1;
    PairOption(parser, "move-to", ',', &desc.x_end, &desc.y_end);
    if (parser.Has("run"))
    {
        int64_t start = 0;
        int64_t end = 0;
        ParseTimeRange(parser.GetString("run"), "--run", false, &start, &end);
        // Testing the end against INT32_MAX covers the start as well, which is not larger by then.
        // A span of zero length, such as 500..500, is accepted.
        if (start < 0 || end < start || end > INT32_MAX)
            throw UsageError("--run: '" + parser.GetString("run") + "' is not a time span");
        desc.run_start_time = static_cast<int32_t>(start);
        desc.run_end_time = static_cast<int32_t>(end);
    }
    if (parser.Has("transparent"))
    {
        // BEGIN..END like every range; the older BEGIN:END still reads.
        const std::string text = parser.GetString("transparent");
        // In 0..100 the dots are at position 1, so the parts are the text before it, 0, and the
        // text from position 3, 100. Without dots, as in 0:100, the colon form is read instead.
        const size_t dots = text.find("..");
        std::vector<int64_t> values =
            dots == std::string::npos
                ? ParseIntList(text, ':', 2, "--transparent")
                : std::vector<int64_t>{ParseInt(text.substr(0, dots), "--transparent"),
                                       ParseInt(text.substr(dots + 2), "--transparent")};
        // Each value is tested by itself, so 100..0 passes as well as 0..100, and either end may
        // be -1.
        for (int64_t value : values)
            if (value < -1 || value > 100)
                throw UsageError("--transparent: '" + text +
                                 "' is not BEGIN..END in percent (0 opaque to 100, -1 not set)");
        desc.watermark_transparent_begin = static_cast<int32_t>(values[0]);
        desc.watermark_transparent_end = static_cast<int32_t>(values[1]);
    }
    return desc;
}

// --at, --start, --duration and --param are named as in AddWatermarkEffectOptions, but the times
// count from the clip's start and the default duration is -1, not -2.
void AddEffectOptions(OptionParser& parser)
{
    parser.Add("at", "POS", "position in the effect list (default: append)");
    parser.Add("start", "TIME", "start, from the clip's start (default 0)");
    parser.Add("duration", "TIME", "length (default -1: to the clip's end)");
    parser.Add("param", "NAME=VALUE",
               "effect parameter (repeatable; the first of a name counts; crix effects lists "
               "them)");
}

void AddWatermarkEffectOptions(OptionParser& parser)
{
    parser.Add("at", "POS", "position in the watermark's effect list (default: append)");
    parser.Add("start", "TIME", "start, from when the watermark appears (default 0)");
    parser.Add("duration", "TIME",
               "length of the effect's window (default -2, like any negative value: to the "
               "watermark's end)");
    parser.Add("param", "NAME=VALUE",
               "duration=MS: the fade's length (default: the window's, or 1000 ms when it is "
               "open-ended)");
}

// texts_ holds names at even places and their values at the odd ones, so its size is even and i +
// 1 always exists. Pairs come out in the order given, repeated names included.
std::vector<std::pair<std::string, std::string>> EffectParamList::Pairs() const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < texts_.size(); i += 2)
        pairs.emplace_back(texts_[i], texts_[i + 1]);
    return pairs;
}

EffectParamList::EffectParamList(const OptionParser& parser)
{
    for (const std::string& param : parser.GetAll("param"))
    {
        // Splits at the first equals sign: a=b=c gives the name a and the value b=c. A value may
        // be empty, as in a=, but a name may not.
        size_t eq = param.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("--param: '" + param + "' is not NAME=VALUE");
        texts_.push_back(param.substr(0, eq));
        texts_.push_back(param.substr(eq + 1));
    }
    // A second pass, because adding to texts_ may move its strings and leave pointers taken
    // earlier dangling. For the same reason texts_ must not change once these pointers are stored.
    for (size_t i = 0; i < texts_.size(); i += 2)
    {
        names_.push_back(texts_[i].c_str());
        values_.push_back(texts_[i + 1].c_str());
    }
    // The null ends each array for readers that are given no count; without any --param both
    // arrays hold just this null.
    names_.push_back(nullptr);
    values_.push_back(nullptr);
}

} // namespace Crix
