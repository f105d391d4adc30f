// crix effects: the video effects the host has, with their parameters.
#include <cstdio>

#include "host/services/processing/processing_factory.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"

namespace Crix
{

namespace
{

// Joins the names with ", " in the order the host lists them. An empty list gives an empty string,
// and the separator goes in front of every name but the first, so there is none at the end.
std::string Names(const std::vector<HostServices::VideoEffectInfo>& effects)
{
    std::string names;
    for (const HostServices::VideoEffectInfo& effect : effects)
        names += (names.empty() ? "" : ", ") + std::string(effect.name);
    return names;
}

} // namespace

// crix edit puts this string into the help text of its effect action.
std::string EffectNames()
{
    return Names(HostServices::VideoEffects());
}

std::string WatermarkEffectNames()
{
    return Names(HostServices::WatermarkEffects());
}

int RunEffects(const Arguments& args)
{
    OptionParser parser(
        "crix effects",
        "Lists the video effects of the host (crix edit PROJECT effect INDEX NAME):\n"
        "each name, its parameters (--param NAME=VALUE) and what it does. Every\n"
        "effect also takes \"duration\" (ms, its length) and \"start\" (ms from\n"
        "the clip's start). Then the effects of a watermark (crix edit PROJECT\n"
        "watermark-effect INDEX WATERMARK NAME), whose times count from when the\n"
        "watermark appears. crix edit warns about a name or a parameter the host does\n"
        "not take (--strict refuses it).");
    parser.Add("names", "", "only the names, one a line (for scripts and the shell's completion)");
    parser.Add("watermark", "", "only the watermark effects");
    // False means there is nothing left to run, and the command still ends with success.
    if (!parser.ParseCommand(args, 0, 0))
        return kExitOk;
    // Handled before any table heading is printed, so a script reads bare names and nothing else.
    // Without --watermark this gives the clip effects alone, not both lists.
    if (parser.Has("names"))
    {
        for (const HostServices::VideoEffectInfo& effect : parser.Has("watermark")
                                                               ? HostServices::WatermarkEffects()
                                                               : HostServices::VideoEffects())
            std::printf("%s\n", effect.name);
        return kExitOk;
    }
    if (!parser.Has("watermark"))
        std::printf("%-15s %-11s %s\n", "effect", "parameters", "meaning");
    // The widths in the format are minimums: a name longer than 15 characters is printed in full
    // and pushes its own line's columns to the right.
    for (const HostServices::VideoEffectInfo& effect : HostServices::VideoEffects())
        if (!parser.Has("watermark"))
            std::printf("%-15s %-11s %s\n", effect.name, effect.parameters, effect.meaning);
    // The blank line separates the two tables, so it is left out when the watermark table stands
    // alone.
    std::printf("%swatermark effects (times from when the watermark appears):\n",
                parser.Has("watermark") ? "" : "\n");
    std::printf("%-15s %-11s %s\n", "effect", "parameters", "meaning");
    for (const HostServices::VideoEffectInfo& effect : HostServices::WatermarkEffects())
        std::printf("%-15s %-11s %s\n", effect.name, effect.parameters, effect.meaning);
    return kExitOk;
}

} // namespace Crix
