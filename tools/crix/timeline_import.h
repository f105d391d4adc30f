// Timelines of editing programs (.otio, .edl, FCP7 .xml) as crix reads them: the options of an
// import, the import itself with what it says printed, and the project a command reads when it
// is given such a file instead of a project (imported into a private temporary project).
#pragma once

#include <string>

#include "interchange/interchange.h"
#include "tools/crix/option_parser.h"
#include "tools/crix/output_file.h"
#include "tools/crix/project.h"

namespace Crix
{

// --rate R, --media DIR, --ignore-speed, --no-flatten.
void AddTimelineImportOptions(OptionParser& parser);

struct TimelineImport
{
    Interchange::ImportOptions options;
    Interchange::Rational edl_rate; // 0: not given
};

// Throws UsageError for a --rate that is no rate or a --media that is no directory.
TimelineImport TimelineImportFrom(const OptionParser& parser);

// Imports path; throws CommandError with the library's code and message.
Interchange::ImportResult ImportTimelineFile(const std::string& path, const TimelineImport& import);

// With infos: every note in order to standard output, warnings as "warning: ..."; without:
// the warnings alone, to standard error.
void PrintNotes(const Interchange::Notes& notes, bool infos);

// Places the imported project for saving as project_path and writes the gap picture beside it
// when an item plays one (an existing file of other bytes is replaced only under kReplace).
void PrepareSaving(Interchange::ImportResult& result, const std::string& project_path,
                   OverwritePolicy policy);

// The project a command reads: a crix project as ProjectArgument takes it, or a timeline of an
// editing program imported into a temporary project of its own (removed with this object), with
// the import's warnings printed.
class ProjectInput
{
public:
    // parser: the command's options (AddTimelineImportOptions declared them).
    ProjectInput(const OptionParser& parser, const std::string& argument);
    ProjectInput(const ProjectInput&) = delete;
    ProjectInput& operator=(const ProjectInput&) = delete;

    // The project file to open.
    const std::string& Path() const;
    // The timeline file the user named; empty for a project.
    const std::string& Timeline() const { return timeline_; }

private:
    // The temporary directory and what is written into it, removed when it goes (also when
    // the import fails half-way).
    struct TempDirectory
    {
        TempDirectory() = default;
        TempDirectory(const TempDirectory&) = delete;
        TempDirectory& operator=(const TempDirectory&) = delete;
        ~TempDirectory();
        std::string dir;
        std::string project; // the project file in it
    };

    std::unique_ptr<ProjectArgument> project_;
    std::string timeline_;
    TempDirectory temp_;
};

} // namespace Crix
