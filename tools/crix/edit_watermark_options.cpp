#include "tools/crix/edit_watermark_options.h"

#include <cstring>

#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"

namespace Crix
{

namespace
{

int32_t Int32Option(const OptionParser& parser, const std::string& name, int32_t fallback)
{
    const int64_t value = parser.GetInt(name, fallback);
    if (value < INT32_MIN || value > INT32_MAX)
        throw UsageError("--" + name + ": " + std::to_string(value) + " is out of range");
    return static_cast<int32_t>(value);
}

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
    if (!parser.Has(name))
        return;
    std::vector<int64_t> values = ParseIntList(parser.GetString(name), separator, 2, "--" + name);
    *first = static_cast<int32_t>(values[0]);
    *second = static_cast<int32_t>(values[1]);
}

} // namespace

void AddWatermarkOptions(OptionParser& parser)
{
    parser.Add("at", "POS", "position in the item's watermark list (default: append)");
    parser.Add("text", "TEXT", "text to draw (with an empty SOURCE: a text watermark)");
    parser.Add("x", "X", "position (signed 16-bit)");
    parser.Add("y", "Y", "position (signed 16-bit)");
    parser.Add("xalign", "CODE", "horizontal alignment code (default 0)");
    parser.Add("yalign", "CODE", "vertical alignment code (default 3)");
    parser.Add("width", "W", "overlay width (default 65535: the picture's own)");
    parser.Add("height", "H", "overlay height (default 65535)");
    parser.Add("start", "MS", "when it appears (default 0)");
    parser.Add("duration", "MS", "how long it is shown (default -2: to the end)");
    parser.Add("zindex", "N", "stacking order (default -1)");
    parser.Add("offset", "MS", "watermark_item_offset (default 0)");
    parser.Add("no-loop", "", "play the watermark's source once instead of in a loop");
    parser.Add("mask", "PATH", "mask picture giving the overlay's shape");
    parser.Add("mask-ring", "PATH", "second mask picture (the shape's ring)");
    parser.Add("move-to", "X,Y", "end position of a moving overlay");
    parser.Add("run", "START:END", "time span of the movement in ms");
    parser.Add("transparent", "BEGIN:END", "transparency settings");
}

Zentro::WatermarkDesc BuildWatermarkDesc(const OptionParser& parser)
{
    Zentro::WatermarkDesc desc{};
    desc.watermark_item_offset = Int32Option(parser, "offset", 0);
    desc.duration = Int32Option(parser, "duration", -2);
    desc.start = Int32Option(parser, "start", 0);
    desc.zIndex = Int32Option(parser, "zindex", -1);
    desc.loop = parser.Has("no-loop") ? 0 : 1;
    const int32_t x = Int32Option(parser, "x", 0);
    const int32_t y = Int32Option(parser, "y", 0);
    if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX)
        throw UsageError("--x/--y: positions are signed 16-bit values");
    desc.x = static_cast<int16_t>(x);
    desc.y = static_cast<int16_t>(y);
    desc.xAlign = Int32Option(parser, "xalign", 0);
    desc.yAlign = Int32Option(parser, "yalign", 3);
    const int32_t width = Int32Option(parser, "width", 65535);
    const int32_t height = Int32Option(parser, "height", 65535);
    if (width < 0 || width > 65535 || height < 0 || height > 65535)
        throw UsageError("--width/--height: sizes are between 0 and 65535");
    desc.width = static_cast<uint16_t>(width);
    desc.height = static_cast<uint16_t>(height);
    CopyPath(parser, "mask", desc.any_shape_watermark_mask_path);
    CopyPath(parser, "mask-ring", desc.any_shape_watermark_mask_ring_path);
    desc.x_end = -1;
    desc.y_end = -1;
    desc.run_start_time = -1;
    desc.run_end_time = -1;
    desc.watermark_transparent_begin = -1;
    desc.watermark_transparent_end = -1;
    PairOption(parser, "move-to", ',', &desc.x_end, &desc.y_end);
    PairOption(parser, "run", ':', &desc.run_start_time, &desc.run_end_time);
    PairOption(parser, "transparent", ':', &desc.watermark_transparent_begin,
               &desc.watermark_transparent_end);
    return desc;
}

void AddEffectOptions(OptionParser& parser)
{
    parser.Add("at", "POS", "position in the effect list (default: append)");
    parser.Add("start", "MS", "start from the clip's start (default 0)");
    parser.Add("duration", "MS", "length (default: to the clip's end)");
    parser.Add("param", "NAME=VALUE", "effect parameter (repeatable; the first of a name wins)");
}

EffectParamList::EffectParamList(const OptionParser& parser)
{
    for (const std::string& param : parser.GetAll("param"))
    {
        size_t eq = param.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("--param: '" + param + "' is not NAME=VALUE");
        texts_.push_back(param.substr(0, eq));
        texts_.push_back(param.substr(eq + 1));
    }
    for (size_t i = 0; i < texts_.size(); i += 2)
    {
        names_.push_back(texts_[i].c_str());
        values_.push_back(texts_[i + 1].c_str());
    }
    names_.push_back(nullptr);
    values_.push_back(nullptr);
}

} // namespace Crix
