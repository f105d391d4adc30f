// crix import TIMELINE -o PROJECT: a timeline of an editing program (.otio, .edl, FCP7 .xml) as
// a crix project, saying per clip what became of it.
#include <cstdio>

#include "interchange/interchange.h"
#include "tools/crix/commands.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/output_file.h"
#include "tools/crix/timeline_import.h"
#include "zentro/error_codes.h"

namespace Crix
{

// Option, format and overwrite checks run before ImportTimelineFile, so a command refused by them
// ends before the timeline is imported.
int RunImport(const Arguments& args)
{
    OptionParser parser(
        "crix import TIMELINE -o PROJECT [options]",
        "Reads the timeline of an editing program (OpenTimelineIO .otio, CMX 3600 .edl,\n"
        "Final Cut Pro 7 .xml) and saves it as a crix project. Times convert exactly (a\n"
        "media's start timecode subtracted, 23.976 read as 24000/1001); several video tracks\n"
        "are flattened top-down; a gap plays black and silence (a picture cliprow-gap.bmp\n"
        "written beside the project); a transition becomes a cut at its middle; markers stay on\n"
        "their items; crix's own attributes come back from the metadata a crix export wrote.\n"
        "What does not map is said per clip. An existing PROJECT is replaced only with -y.");
    parser.Add("output", "PROJECT", "the project to write (required; also -o)");
    parser.AddShort('o', "output");
    AddTimelineImportOptions(parser);
    AddOverwriteOptions(parser);
    // A false result means there is nothing left to do, and the command ends as a success.
    if (!parser.ParseCommand(args, 1, 1))
        return kExitOk;
    if (!parser.Has("output"))
        throw UsageError("-o PROJECT is required");
    const std::string input = parser.Positionals()[0];
    const std::string output = parser.GetString("output");
    const OverwritePolicy policy = OverwriteFrom(parser);
    // The format is judged from the path handed in.
    if (Interchange::FormatOfPath(input) == Interchange::TimelineFormat::kNone)
        throw UsageError(input + ": not a timeline of an editing program (.otio, .edl, FCP7 .xml)");
    CheckOverwrite(output, policy);
    // Takes no overwrite policy, unlike the check above: -y is not passed on to it.
    RefuseInputAsOutput(output, {{input, "the timeline"}});

    const TimelineImport import = TimelineImportFrom(parser);
    Interchange::ImportResult result = ImportTimelineFile(input, import);
    PrintNotes(result.notes, true);
    PrepareSaving(result, output, policy);
    // The result of Save is not looked at; failure is read from the error object. A code left
    // there by an earlier step would be taken for a failed save, so it is cleared right before the
    // call.
    ClearErrorObject();
    result.timeline->Save(output.c_str());
    if (ErrorObjectCode() != 0)
        RaiseFromErrorObject(output, Zentro::kErrSaveFailed, "cannot save");
    // With gaps the line reads, for example, "saved cut.crix (12 items, 2 of them gaps, 1
    // warnings)"; without them the middle part is empty. The joined string is a temporary that
    // lasts until printf returns.
    std::printf("saved %s (%zu items%s, %zu warnings)\n", output.c_str(),
                result.timeline->items.size(),
                result.gap_items.empty()
                    ? ""
                    : (", " + std::to_string(result.gap_items.size()) + " of them gaps").c_str(),
                result.notes.WarningCount());
    return kExitOk;
}

} // namespace Crix
