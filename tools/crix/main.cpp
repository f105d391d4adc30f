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

// The command list here is plain text, not built from the table in Commands(), so a command added
// or renamed there must be changed here too.
const char kUsageStart[] =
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
    "  import TIMELINE -o PROJECT      an .otio, .edl or FCP7 .xml timeline as a project\n"
    "  export PROJECT OUTPUT           a project as an .otio, .edl or FCP7 .xml timeline\n"
    "\n"
    "crix COMMAND --help (or crix help COMMAND) describes each command; crix --version gives\n"
    "the versions of crix, the plug-in and FFmpeg. Exit status: 0 success, 1 failure\n"
    "(\"error CODE: MESSAGE\"), 2 wrong usage. More help:\n";

// The text ends at "More help:", and the topic list is appended at run time to complete it.
std::string Usage()
{
    return kUsageStart + Crix::HelpTopicList();
}

using Command = int (*)(const Crix::Arguments&);

// The table that main and RunCommandHelp both look names up in. It is built on the first call and
// then shared. "help" and "version" have no entry, as main handles them itself.
const std::map<std::string, Command>& Commands()
{
    using namespace Crix;
    static const std::map<std::string, Command> commands = {
        {"info", RunInfo},       {"render", RunRender}, {"frames", RunFrames},
        {"feature", RunFeature}, {"thumbs", RunThumbs}, {"edit", RunEdit},
        {"effects", RunEffects}, {"plan", RunPlan},     {"join", RunJoin},
        {"probe", RunProbe},     {"import", RunImport}, {"export", RunExport},
    };
    return commands;
}

// A failed command: what it printed so far, then "error CODE: MESSAGE".
int Failure(uint32_t code, const char* message)
{
    // Standard output is buffered, so without this flush the error line could appear ahead of
    // results printed before it when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "error %u: %s\n", code, message);
    return Crix::kExitFailure;
}

} // namespace

// Gets a command's help by running the command with "--help" as its sole argument, so each entry
// in the table has to answer that option.
int Crix::RunCommandHelp(const std::string& name)
{
    auto command = Commands().find(name);
    if (command == Commands().end())
        throw UsageError("no command or help topic '" + name + "'\n\n" + Usage());
    return command->second({"--help"});
}

int main(int argc, char** argv)
{
    using namespace Crix;
    // Usage nobody asked for goes to standard error with the wrong-usage status; the same text on
    // request goes to standard output with success.
    if (argc < 2)
    {
        std::fputs(Usage().c_str(), stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    // A bare "help" stops here, while "crix help render" has argc 3 and goes on to RunHelp with
    // "render" as its argument.
    if (name == "--help" || name == "-h" || (name == "help" && argc == 2))
    {
        std::fputs(Usage().c_str(), stdout);
        return kExitOk;
    }
    if (name == "--set" && argc == 3 && std::strcmp(argv[2], "help") == 0)
        return RunHelp({"settings"});
    if (name == "--version" || name == "version")
        return RunVersion(Arguments(argv + 2, argv + argc));
    // "help" is not in the table, so a non-null run is what keeps it from being rejected as
    // unknown below and keeps the end iterator from being dereferenced.
    Command run = name == "help" ? RunHelp : nullptr;
    auto command = Commands().find(name);
    if (!run && command == Commands().end())
    {
        std::fprintf(stderr, "crix: unknown command '%s'\n\n%s", name.c_str(), Usage().c_str());
        return kExitUsage;
    }
    if (!run)
        run = command->second;
    try
    {
        // With no further arguments argv + 2 equals argv + argc, which gives the command an empty
        // list.
        return run(Arguments(argv + 2, argv + argc));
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
        // This handler stands last because handlers are tried in order; such an exception carries
        // no code of its own, so a general one is reported.
        return Failure(Zentro::kErrStdException, error.what());
    }
}
