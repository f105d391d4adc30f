// crix: inspect, render and edit timeline projects with the timeline plug-in and the
// reference host.
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#include "host/zentro/host_error.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace
{

const char kUsage[] =
    "usage: crix COMMAND [arguments] [options]\n"
    "\n"
    "commands:\n"
    "  info PROJECT [--json]           the movie and its items\n"
    "  render PROJECT OUTPUT           play the project and encode it\n"
    "  plan PROJECT --segments N       segments for rendering on many machines\n"
    "  join PARTS... -o OUTPUT         join the parts of a segmented render\n"
    "  frames PROJECT                  one line per delivered frame (with MD5)\n"
    "  feature MEDIA --at MS           the frame fingerprint for a frame-accurate trim\n"
    "  thumbs PROJECT -o SHEET.png     a contact sheet, one row per item\n"
    "  edit PROJECT ACTION ...         create or change a project\n"
    "  effects                         the video effects and their parameters\n"
    "  probe FILE [--json]             what a media file holds and what the host sees\n"
    "\n"
    "crix COMMAND --help describes each command; crix --version gives the versions of crix,\n"
    "the plug-in and FFmpeg. Exit status: 0 success, 1 failure\n"
    "(\"error CODE: MESSAGE\"), 2 wrong usage.\n";

// A failed command: what it printed so far, then "error CODE: MESSAGE".
int Failure(uint32_t code, const char* message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "error %u: %s\n", code, message);
    return Crix::kExitFailure;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace Crix;
    static const std::map<std::string, int (*)(const Arguments&)> commands = {
        {"info", RunInfo},       {"render", RunRender}, {"frames", RunFrames},
        {"feature", RunFeature}, {"thumbs", RunThumbs}, {"edit", RunEdit},
        {"effects", RunEffects}, {"plan", RunPlan},     {"join", RunJoin},
        {"probe", RunProbe},
    };
    if (argc < 2)
    {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help")
    {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (name == "--version" || name == "version")
        return RunVersion(Arguments(argv + 2, argv + argc));
    auto command = commands.find(name);
    if (command == commands.end())
    {
        std::fprintf(stderr, "crix: unknown command '%s'\n\n%s", name.c_str(), kUsage);
        return kExitUsage;
    }
    try
    {
        return command->second(Arguments(argv + 2, argv + argc));
    }
    catch (const UsageError& error)
    {
        std::fprintf(stderr, "crix %s: %s\n(crix %s --help describes the options)\n", name.c_str(),
                     error.what(), name.c_str());
        return kExitUsage;
    }
    catch (const CommandError& error)
    {
        return Failure(error.Code(), error.what());
    }
    catch (const Zentro::CHostError& error) // a failed FFmpeg call, checked with FFCheck
    {
        return Failure(error.Code(), error.what());
    }
    catch (const std::exception& error)
    {
        return Failure(Zentro::kErrStdException, error.what());
    }
}
