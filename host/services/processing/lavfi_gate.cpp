#include "host/services/processing/lavfi_gate.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

extern "C"
{
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "host/zentro/filter_library.h"

namespace HostServices
{
namespace
{

// Single-picture filters that only compute on the frames they are given. Filters that change
// the frame size are left out except crop (which can only shrink it): the effect must give the
// frame back at its own size, and a graph that grows it could allocate without bound first.
const char* const kAllowedFilters[] = {
    "avgblur",        "boxblur",     "cas",      "chromakey",   "colorbalance", "colorchannelmixer",
    "colorkey",       "colorlevels", "colorize", "convolution", "copy",         "crop",
    "curves",         "deband",      "deflate",  "dilation",    "drawbox",      "drawgrid",
    "edgedetect",     "eq",          "erosion",  "exposure",    "fade",         "format",
    "gblur",          "geq",         "gradfun",  "hflip",       "hqdn3d",       "hue",
    "inflate",        "lumakey",     "lut",      "lutrgb",      "lutyuv",       "median",
    "monochrome",     "negate",      "noise",    "null",        "prewitt",      "roberts",
    "selectivecolor", "sobel",       "unsharp",  "vflip",       "vibrance",     "vignette",
};

// Functions of FFmpeg's expressions that finish in bounded time, and those of the allowed filters
// (geq's pixel and sum lookups, lut's). Left out: "while", "taylor" and "root", which loop (a
// nesting of them multiplies the loops), "ld" and "st", whose variables carry loops, and
// "print", which logs at every evaluation.
const char* const kBoundedFunctions[] = {
    "abs",    "acos",  "alpha", "alphasum", "asin",   "atan",   "atan2",   "b",        "between",
    "bitand", "bitor", "bsum",  "cb",       "cbsum",  "ceil",   "clip",    "cos",      "cosh",
    "cr",     "crsub", "crsum", "eq",       "exp",    "floor",  "g",       "gammaval", "gauss",
    "gcd",    "gsum",  "gt",    "gte",      "hypot",  "if",     "ifnot",   "isinf",    "isnan",
    "lerp",   "log",   "lt",    "lte",      "lum",    "lumsum", "max",     "min",      "mod",
    "not",    "p",     "pow",   "psum",     "r",      "random", "randomi", "round",    "rsum",
    "sgn",    "sin",   "sinh",  "sqrt",     "squish", "tan",    "tanh",    "time",     "trunc",
};

// A description's bounds: its filters (the graph's set-up costs grow with the square of the
// chain), an argument's bytes and how deeply parentheses nest in it (the expression parser
// recurses per level).
constexpr size_t kMaxFilters = 32;
constexpr size_t kMaxArgumentBytes = 4096;
constexpr int kMaxNesting = 16;

constexpr const char* kWhitespace = " \n\t\r";
// The graph parser keeps this many bytes of a name when it looks for an instance "@id".
constexpr size_t kParserNameBytes = 30;

struct AvFree
{
    void operator()(char* p) const { av_free(p); }
};
using AvText = std::unique_ptr<char, AvFree>;

std::string Token(const char** cursor, const char* terminators)
{
    AvText token(av_get_token(cursor, terminators));
    if (!token)
        throw std::bad_alloc();
    return token.get();
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The name the parser looks the filter up by: "name@id" names filter "name".
std::string LookupName(const std::string& token)
{
    const std::string kept = token.substr(0, kParserNameBytes - 1);
    for (size_t k = 0; k < kept.size(); ++k)
        if (kept[k] == '@' && k + 1 < token.size())
            return kept.substr(0, k);
    return token;
}

// Link labels "[name]..." as the parser reads them before and after a filter.
bool SkipLabels(const char** cursor, std::string* why)
{
    while (**cursor == '[')
    {
        ++*cursor;
        const std::string label = Token(cursor, "]");
        if (label.empty() || **cursor != ']')
        {
            *why = "bad link label";
            return false;
        }
        ++*cursor;
        *cursor += std::strspn(*cursor, kWhitespace);
    }
    return true;
}

bool IsBoundedFunction(const std::string& name)
{
    return std::any_of(std::begin(kBoundedFunctions), std::end(kBoundedFunctions),
                       [&](const char* allowed) { return name == allowed; });
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Expressions are evaluated per frame or per pixel, so each must finish in bounded time: every
// name called (a name followed by "(") must be a bounded function, and parentheses nest at most
// kMaxNesting deep. Any argument is read as if it were an expression; the expression parser
// drops all white space before reading, so this does too.
bool CheckExpression(const std::string& value, std::string* why)
{
    if (value.size() > kMaxArgumentBytes)
    {
        *why = "an argument is longer than " + std::to_string(kMaxArgumentBytes) + " bytes";
        return false;
    }
    std::string squeezed;
    for (char c : value)
        if (!std::isspace(static_cast<unsigned char>(c)))
            squeezed += c;
    int depth = 0;
    for (size_t i = 0; i < squeezed.size(); ++i)
    {
        if (squeezed[i] == ')')
            depth = std::max(0, depth - 1);
        if (squeezed[i] != '(')
            continue;
        if (++depth > kMaxNesting)
        {
            *why = "expressions nest deeper than " + std::to_string(kMaxNesting);
            return false;
        }
        size_t start = i;
        while (start > 0 && IsNameChar(squeezed[start - 1]))
            --start;
        const std::string name = squeezed.substr(start, i - start);
        if (!name.empty() && !IsBoundedFunction(name))
        {
            *why = "expression function \"" + name + "\" is not allowed (unbounded or unknown)";
            return false;
        }
    }
    return true;
}

bool NamesFile(const AVOption* option)
{
    const std::string name = Lower(option->name);
    const std::string help = Lower(option->help ? option->help : "");
    return name.find("file") != std::string::npos || help.find("file") != std::string::npos;
}

// One argument list, split as avfilter_init_str splits it: "key=value" pairs separated by ':',
// where a value without a key goes to the next option of the filter's table (constants and
// aliases of the previous option skipped). The walk mirrors libavfilter's own, including that a
// named option sends later unnamed values back to the start of the table.
bool CheckArguments(const AVFilter* filter, const std::string& name, const std::string& arguments,
                    std::string* why)
{
    if (arguments.empty())
        return true;
    const AVClass* own_class = filter->priv_class;
    const AVClass* context_class = Zentro::Filters().avfilter_get_class();
    if (!own_class)
    {
        *why = "filter \"" + name + "\" takes no options";
        return false;
    }
    const AVOption* walk = nullptr;
    int last_offset = -1;
    const char* cursor = arguments.c_str();
    while (*cursor)
    {
        const AVOption* shorthand = nullptr;
        walk = av_opt_next(&own_class, walk);
        if (walk)
        {
            if (walk->type == AV_OPT_TYPE_CONST || walk->offset == last_offset)
                continue;
            last_offset = walk->offset;
            shorthand = walk;
        }
        char* raw_key = nullptr;
        char* raw_value = nullptr;
        if (av_opt_get_key_value(&cursor, "=", ":", shorthand ? AV_OPT_FLAG_IMPLICIT_KEY : 0,
                                 &raw_key, &raw_value) < 0)
        {
            *why = "filter \"" + name + "\": an argument has no option name";
            return false;
        }
        const AvText key_text(raw_key), value_text(raw_value);
        if (*cursor)
            ++cursor;
        std::string key;
        if (key_text)
        {
            key = key_text.get();
            walk = nullptr;
        }
        else
        {
            key = shorthand->name;
        }
        if (av_opt_find2(&context_class, key.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr))
        {
            if (key != "enable")
            {
                *why = "option \"" + key + "\" is not allowed";
                return false;
            }
        }
        else
        {
            const AVOption* option =
                av_opt_find2(&own_class, key.c_str(), nullptr, 0,
                             AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ, nullptr);
            if (!option)
            {
                *why = "filter \"" + name + "\" has no option \"" + key + "\"";
                return false;
            }
            if (NamesFile(option))
            {
                *why = "option \"" + key + "\" of \"" + name + "\" names a file";
                return false;
            }
        }
        if (!CheckExpression(value_text ? value_text.get() : "", why))
            return false;
    }
    return true;
}

bool CheckFilter(const std::string& token, const std::string& arguments, std::string* why)
{
    const std::string name = LookupName(token);
    if (!IsAllowedLavfiFilter(name.c_str()))
    {
        *why = "filter \"" + name + "\" is not allowed";
        return false;
    }
    const AVFilter* filter = Zentro::Filters().avfilter_get_by_name(name.c_str());
    if (!filter)
    {
        *why = "filter \"" + name + "\" is not available";
        return false;
    }
    return CheckArguments(filter, name, arguments, why);
}

} // namespace

bool IsAllowedLavfiFilter(const char* name)
{
    return name &&
           std::any_of(std::begin(kAllowedFilters), std::end(kAllowedFilters),
                       [&](const char* allowed) { return std::strcmp(allowed, name) == 0; });
}

bool CheckLavfiGraph(const std::string& graph, std::string* why)
{
    if (graph.find('\0') != std::string::npos)
    {
        *why = "the description holds a NUL byte";
        return false;
    }
    const char* cursor = graph.c_str();
    // The parser takes a leading "sws_flags=...;" as scaler settings, not a filter.
    if (std::strncmp(cursor, "sws_flags=", 10) == 0)
    {
        *why = "\"sws_flags\" is not allowed";
        return false;
    }
    char separator = 0;
    size_t filters = 0;
    do
    {
        if (++filters > kMaxFilters)
        {
            *why = "more than " + std::to_string(kMaxFilters) + " filters";
            return false;
        }
        cursor += std::strspn(cursor, kWhitespace);
        if (!SkipLabels(&cursor, why))
            return false;
        const std::string name = Token(&cursor, "=,;[");
        std::string arguments;
        if (*cursor == '=')
        {
            ++cursor;
            arguments = Token(&cursor, "[],;");
        }
        if (!CheckFilter(name, arguments, why))
            return false;
        if (!SkipLabels(&cursor, why))
            return false;
        cursor += std::strspn(cursor, kWhitespace);
        separator = *cursor;
        if (separator)
            ++cursor;
    } while (separator == ',' || separator == ';');
    if (separator)
    {
        *why = std::string("unexpected '") + separator + "' in the description";
        return false;
    }
    return true;
}

} // namespace HostServices
