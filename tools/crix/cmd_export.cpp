// crix export PROJECT OUTPUT: a project as the timeline of an editing program.
#include <cstdio>
#include <fstream>

#include "host/services/source_description.h"
#include "interchange/interchange.h"
#include "interchange/interchange_error.h"
#include "timeline/cliprow_timeline.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/host_session.h"
#include "tools/crix/interchange_media.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/output_file.h"
#include "tools/crix/project.h"
#include "tools/crix/timeline_import.h"
#include "utils/source_path.h"
#include "zentro/error_codes.h"

namespace Crix
{

namespace
{

// The project file and the media it names: what the output must not replace.
std::vector<NamedInput> Inputs(const std::string& project, const Zentro::CCliprowTimeLine& t)
{
    // Each path is paired with the words that describe it to the user. Items are numbered from 0,
    // as crix edit numbers them, and the label quotes the source as the project stores it while
    // the path is the resolved one.
    std::vector<NamedInput> inputs = {{project, "the project"}};
    for (size_t i = 0; i < t.items.size(); ++i)
        inputs.push_back(
            {HostServices::CSourceDescription(t.ResolveSource(t.items[i]->source)).Path(),
             "item " + std::to_string(i) + " (" + t.items[i]->source + ")"});
    return inputs;
}

} // namespace

int RunExport(const Arguments& args)
{
    OptionParser parser(
        "crix export PROJECT OUTPUT [options]",
        "Writes PROJECT as the timeline of an editing program, the format by OUTPUT's name:\n"
        ".otio (OpenTimelineIO: the cut, and every crix attribute in \"cliprow\" metadata, so\n"
        "that an import gives the same project back), .edl (CMX 3600: the cut only, 8-character\n"
        "reels with the full names in remarks, at most 999 events), .xml (Final Cut Pro 7: the\n"
        "cut only). Frames are the player's: the first frame at or after each trim start, the\n"
        "length to the nearest frame. What the format cannot hold is named in a warning.\n"
        "PROJECT may itself be a timeline of an editing program (imported first). An existing\n"
        "OUTPUT is replaced only with -y.");
    parser.Add("fps", "FPS",
               "the rate to write at (default: the timeline's, else the first clip's)");
    AddTimelineImportOptions(parser);
    AddOverwriteOptions(parser);
    AddHostOptions(parser);
    if (!parser.ParseCommand(args, 2, 2))
        return kExitOk;
    const std::string output = parser.Positionals()[1];
    // Done before the project is opened, so that an output that may not be replaced is reported
    // without the work of an import or an export.
    CheckOverwrite(output, OverwriteFrom(parser));
    // Stays at its default value without --fps and is handed to the exporter like that, which then
    // takes the rate from the timeline or its first clip.
    Interchange::Rational rate;
    if (parser.Has("fps"))
    {
        const double fps = ParseFrameRate(parser.GetString("fps"), "--fps");
        if (!Interchange::RateFromDouble(fps, &rate))
            throw UsageError("--fps: " + parser.GetString("fps") + " is no frame rate");
    }

    HostSession session;
    ApplyHostOptions(parser, session);
    ProjectInput input(parser, parser.Positionals()[0]);
    // For an imported timeline, input.Path() is the project made from it, so the check of the
    // project's inputs further down would not cover the file the user named. It is checked here on
    // its own.
    if (!input.Timeline().empty())
        RefuseInputAsOutput(output, {{input.Timeline(), "the timeline"}});
    // Opened as crix opens any project, for its errors; read again with the host's probing,
    // so that every item knows its media's length and rate.
    Project project(session, input.Path());
    Zentro::CCliprowTimeLine timeline(session.Host());
    // Load reports through the error object, which is read right after it. Clearing it first keeps
    // an error left by an earlier call from being taken for one of this load.
    ClearErrorObject();
    timeline.Load(input.Path().c_str());
    // Both conditions must hold: a bad-file code with items already read does not stop the export,
    // which goes on with those items.
    if (ErrorObjectCode() == Zentro::kErrBadFile && timeline.items.empty())
        RaiseFromErrorObject(input.Path(), Zentro::kErrBadFile, "Bad crix file");
    // Has to follow the load, since the media paths are known only from the loaded items, and has
    // to come before the output is opened.
    RefuseInputAsOutput(output, Inputs(input.Path(), timeline));

    InterchangeMediaProbe probe;
    Interchange::Notes notes;
    std::string text;
    // The whole text is built in memory before the output file is touched, so a failed export
    // writes nothing. The notes gathered up to the failure are printed before the error is passed
    // on with its own code.
    try
    {
        text =
            Interchange::ExportTimeline(timeline, timeline.source_dir, output, rate, &probe, notes);
    }
    catch (const Interchange::CInterchangeError& error)
    {
        PrintNotes(notes, false);
        throw CommandError(error.Code(), error.what());
    }
    PrintNotes(notes, true);
    OutputFile file(output);
    {
        // Binary mode keeps the line ends exactly as the exporter wrote them.
        std::ofstream out(file.WritePath(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes what is still buffered, so a full disk may show only here. The state is
        // therefore tested after the close; a failed open or write is caught by the same test, and
        // Commit is not reached.
        out.close();
        if (!out)
            throw CommandError(Zentro::kErrSaveFailed, "can not save to file:" + output);
    }
    file.Commit();
    std::printf("wrote %s (%zu items, %zu warnings)\n", output.c_str(), timeline.items.size(),
                notes.WarningCount());
    return kExitOk;
}

} // namespace Crix
