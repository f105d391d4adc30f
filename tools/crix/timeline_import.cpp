/*
 * Turns an editing timeline into a project through the Interchange import. The parsed options go
 * into ImportTimelineFile, and its result must pass through PrepareSaving before the timeline is
 * saved, because that step places the project and puts the gap picture beside it. ProjectInput
 * runs the whole chain into a temporary directory, so a command can take a timeline where it takes
 * a project. Bad option values end in UsageError, import and saving failures in CommandError.
 */
#include "tools/crix/timeline_import.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "interchange/gap_picture.h"
#include "interchange/interchange_error.h"
#include "interchange/media_finder.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/interchange_media.h"
#include "utils/atomic_file.h"
#include "utils/source_path.h"
#include "zentro/error_codes.h"

namespace Crix
{

void AddTimelineImportOptions(OptionParser& parser)
{
    parser.Add("rate", "FPS",
               "an EDL's frame rate (25, 29.97, 30000/1001; default 24, or "
               "29.97 for a drop-frame EDL)");
    parser.Add("media", "DIR", "look for media the timeline does not find by file name in DIR");
    parser.Add("ignore-speed", "", "play speed changes and freeze frames at normal speed");
    parser.Add("no-flatten", "", "refuse several video tracks instead of flattening them");
}

TimelineImport TimelineImportFrom(const OptionParser& parser)
{
    TimelineImport import;
    // Without the option edl_rate keeps its initial value, which leaves the choice of rate to the
    // import.
    if (parser.Has("rate"))
    {
        const double fps = ParseFrameRate(parser.GetString("rate"), "--rate");
        if (!Interchange::RateFromDouble(fps, &import.edl_rate))
            throw UsageError("--rate: " + parser.GetString("rate") + " is no frame rate");
    }
    if (parser.Has("media"))
    {
        import.options.media_dir = parser.GetString("media");
        struct stat st;
        if (stat(import.options.media_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw UsageError("--media: " + import.options.media_dir + " is no directory");
    }
    import.options.flatten.ignore_speed = parser.Has("ignore-speed");
    import.options.flatten.flatten = !parser.Has("no-flatten");
    return import;
}

Interchange::ImportResult ImportTimelineFile(const std::string& path, const TimelineImport& import)
{
    InterchangeMediaProbe probe;
    try
    {
        // The probe lives on this stack frame and serves this one call.
        return Interchange::ImportTimeline(path, import.options, import.edl_rate, &probe);
    }
    catch (const Interchange::CInterchangeError& error)
    {
        throw CommandError(error.Code(), error.what());
    }
}

void PrintNotes(const Interchange::Notes& notes, bool infos)
{
    // With the infos, everything goes to standard output in its order, a clip's warnings with
    // what became of it; alone, the warnings go to standard error.
    for (const Interchange::Note& note : notes.List())
    {
        const bool warning = note.level == Interchange::Note::Level::kWarning;
        if (warning || infos)
            std::fprintf(infos ? stdout : stderr, "%s%s\n", warning ? "warning: " : "",
                         note.text.c_str());
    }
    std::fflush(stdout);
}

void PrepareSaving(Interchange::ImportResult& result, const std::string& project_path,
                   OverwritePolicy policy)
{
    Interchange::PlaceProject(result, project_path);
    if (result.gap_items.empty())
        return;
    const std::string dir = KeltoBased::DirectoryOf(project_path);
    // An empty directory gets no slash: "/" plus the name would point to the root instead of the
    // working directory.
    const std::string picture =
        (dir.empty() ? std::string() : dir + "/") + Interchange::kGapPictureName;
    // A gap picture that is already there is kept under every policy.
    if (Interchange::IsGapPictureFile(picture))
        return;
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link also counts as an existing file.
    if (lstat(picture.c_str(), &st) == 0 && policy != OverwritePolicy::kReplace)
        throw CommandError(Zentro::kErrSaveFailed,
                           picture + " exists and is not the gap picture an import writes there "
                                     "(-y replaces it)");
    const std::string bytes = Interchange::GapPictureBytes();
    if (!KeltoBased::ReplaceFileContents(picture, bytes.data(), bytes.size()))
        throw CommandError(Zentro::kErrSaveFailed,
                           "can not save to file:" + picture + " (" + std::strerror(errno) + ")");
}

ProjectInput::ProjectInput(const OptionParser& parser, const std::string& argument)
{
    if (argument == "-" ||
        Interchange::FormatOfPath(argument) == Interchange::TimelineFormat::kNone)
    {
        project_ = std::make_unique<ProjectArgument>(argument);
        return;
    }
    timeline_ = argument;
    Interchange::ImportResult result = ImportTimelineFile(argument, TimelineImportFrom(parser));
    // Only warnings, and on standard error, which keeps standard output free for the command's own
    // output.
    PrintNotes(result.notes, false);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/crix-import-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real directory name.
    if (!mkdtemp(&pattern[0]))
        throw CommandError(Zentro::kErrSaveFailed,
                           "cannot make a directory for the imported timeline: " +
                               std::string(std::strerror(errno)));
    // Set before the steps that can throw: if the constructor fails, ~ProjectInput does not run,
    // but the destructor of the member temp_ does and removes the directory.
    temp_.dir = pattern;
    temp_.project = temp_.dir + "/" + Interchange::FileNameOf(argument) + ".crix";
    PrepareSaving(result, temp_.project, OverwritePolicy::kReplace);
    // The outcome of Save is read from the error object, so an error left from earlier would look
    // like a failed save.
    ClearErrorObject();
    result.timeline->Save(temp_.project.c_str());
    if (ErrorObjectCode() != 0)
        RaiseFromErrorObject(temp_.project, Zentro::kErrSaveFailed,
                             "cannot save the imported timeline");
}

ProjectInput::TempDirectory::~TempDirectory()
{
    // Empty when the argument was a project or the directory could not be made.
    if (dir.empty())
        return;
    // Only what the import writes: the project and the gap picture.
    const std::string picture = dir + "/" + Interchange::kGapPictureName;
    std::remove(picture.c_str());
    if (!project.empty())
        std::remove(project.c_str());
    // rmdir removes only an empty directory, so one that holds any other file stays.
    rmdir(dir.c_str());
}

const std::string& ProjectInput::Path() const
{
    // project_ is set only for an argument that is no timeline; otherwise the path is that of the
    // temporary project, valid as long as this object lives.
    return project_ ? project_->Path() : temp_.project;
}

} // namespace Crix
