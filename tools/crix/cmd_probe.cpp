// crix probe FILE: what a media file holds and what the host's importer makes of it.
#include <cstdio>

#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/media_probe.h"
#include "tools/crix/option_parser.h"

namespace Crix
{

// The description is gathered completely into a MediaProbe before anything is printed, so a
// failure on the way leaves no half-written text or JSON on standard output.
int RunProbe(const Arguments& args)
{
    OptionParser parser(
        "crix probe FILE [--json]",
        "Describes a media file: its container, length, size and bit rate, and each stream\n"
        "(codec, picture size, pixel format, frame rate, aspect, rotation, sample rate,\n"
        "channels, sample format, length); then what the reference host's importer sees:\n"
        "which importer opens the file, the movies and stream ids it describes (the ids a\n"
        "source description names, e.g. a.mp4?vstreamid=0&astreamid=1) and the streams it\n"
        "plays by default.");
    parser.Add("json", "", "print JSON instead of text");
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;
    HostSession session;
    ApplyHostOptions(parser, session);
    const MediaProbe probe = ProbeMedia(session, parser.Positionals()[0]);
    // Both formatters read the same MediaProbe. The chosen string is a temporary that lives until
    // the end of this statement, which keeps the pointer from c_str() valid while fputs reads it.
    std::fputs((parser.Has("json") ? ProbeJson(probe) : ProbeText(probe)).c_str(), stdout);
    return kExitOk;
}

} // namespace Crix
