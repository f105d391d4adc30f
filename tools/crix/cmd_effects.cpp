// crix effects: the video effects the host has, with their parameters.
#include <cstdio>

#include "host/services/processing/processing_factory.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"

namespace Crix
{

// No comma goes before the first name because the list is still empty then, so two effects give
// "blur, grayscale". RunEdit puts the result into its help text and CheckNamedInputs into its
// message.
std::string EffectNames()
{
    std::string names;
    for (const HostServices::VideoEffectInfo& effect : HostServices::VideoEffects())
        names += (names.empty() ? "" : ", ") + std::string(effect.name);
    return names;
}

int RunEffects(const Arguments& args)
{
    OptionParser parser(
        "crix effects",
        "Lists the video effects of the host (crix edit PROJECT effect INDEX NAME):\n"
        "each name, its parameters (--param NAME=VALUE) and what it does. Every\n"
        "effect also takes \"duration\" (ms, its length) and \"start\" (ms from\n"
        "the clip's start).");
    if (!parser.ParseCommand(args, 0, 0))
        return kExitOk;
    // The widths are minimums: a longer name or parameter list is not cut but pushes the rest of
    // its row to the right. Header and rows need the same widths to line up.
    std::printf("%-15s %-11s %s\n", "effect", "parameters", "meaning");
    for (const HostServices::VideoEffectInfo& effect : HostServices::VideoEffects())
        std::printf("%-15s %-11s %s\n", effect.name, effect.parameters, effect.meaning);
    return kExitOk;
}

} // namespace Crix
