/*
 * Picks the reader or writer for a timeline file and runs the steps around it. An import goes from
 * the file's text through one reader to an EditTimeline, which BuildTimeline turns into the
 * result. An export goes from the timeline through PlanExport to one writer, which returns text
 * and leaves saving it to the caller. No state is kept between calls.
 */
#include "interchange/interchange.h"

#include <cctype>
#include <fstream>

#include "interchange/edl_reader.h"
#include "interchange/edl_writer.h"
#include "interchange/fcp7_reader.h"
#include "interchange/fcp7_writer.h"
#include "interchange/interchange_error.h"
#include "interchange/otio_reader.h"
#include "interchange/otio_writer.h"
#include "interchange/timeline_file.h"
#include "utils/source_path.h"

namespace Interchange
{

namespace
{

// The dot must come after the last separator: "/cuts.v2/reel" has no extension, while "Cut.v2.XML"
// gives ".xml".
std::string LowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

TimelineFormat FormatOfPath(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == ".otio")
        return TimelineFormat::kOtio;
    if (ext == ".edl")
        return TimelineFormat::kEdl;
    if (ext != ".xml")
        return TimelineFormat::kNone;
    // Many programs write .xml, so only here does the content decide.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return TimelineFormat::kFcp7; // to be written, or an error naming the file to come
    std::string head(4096, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    // A file under 4 KB ends the read early; gcount tells how much of the buffer is real.
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find("<xmeml") != std::string::npos ? TimelineFormat::kFcp7 : TimelineFormat::kNone;
}

const char* FormatName(TimelineFormat format)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // format added later.
    switch (format)
    {
    case TimelineFormat::kOtio:
        return "OpenTimelineIO";
    case TimelineFormat::kEdl:
        return "CMX 3600 EDL";
    case TimelineFormat::kFcp7:
        return "FCP7 XML";
    case TimelineFormat::kNone:
        break;
    }
    return "crix project";
}

ImportResult ImportTimeline(const std::string& path, const ImportOptions& options,
                            const Rational& edl_rate, IMediaProbe* probe)
{
    const TimelineFormat format = FormatOfPath(path);
    const std::string text = ReadTimelineFile(path);
    EditTimeline model;
    switch (format)
    {
    case TimelineFormat::kOtio:
        model = ReadOtio(text, path);
        break;
    case TimelineFormat::kEdl:
        model = ReadEdl(text, path, edl_rate);
        break;
    case TimelineFormat::kFcp7:
        model = ReadFcp7(text, path);
        break;
    case TimelineFormat::kNone:
        // Raise does not return, so BuildTimeline is not reached with an empty model.
        Raise(kErrTimelineFile, path + ": not a timeline of an editing program (.otio, .edl, "
                                       "FCP7 .xml)");
    }
    return BuildTimeline(model, KeltoBased::DirectoryOf(path), options, probe);
}

std::string ExportTimeline(const Zentro::CCliprowTimeLine& timeline, const std::string& project_dir,
                           const std::string& output_path, const Rational& rate, IMediaProbe* probe,
                           Notes& notes)
{
    // The extension alone decides here. FormatOfPath would answer kNone for an existing .xml
    // without an xmeml element, although an export may be meant to replace that file. The check
    // precedes PlanExport so that a wrong name fails before any planning.
    const std::string ext = LowerExtension(output_path);
    if (ext != ".otio" && ext != ".edl" && ext != ".xml")
        Raise(kErrTimelineFile, output_path + ": the format follows the name: .otio, .edl or .xml");
    ExportPlan plan = PlanExport(timeline, project_dir, output_path, rate, probe);
    // The plan's notes are passed on before a writer adds its own, so they read in the order of
    // the work.
    for (const Note& note : plan.notes.List())
        (note.level == Note::Level::kWarning ? notes.Warn(note.text) : notes.Info(note.text));
    if (ext == ".otio")
        return WriteOtio(timeline, plan);
    if (ext == ".edl")
        return WriteEdl(plan, notes);
    return WriteFcp7(timeline, plan, notes);
}

} // namespace Interchange
