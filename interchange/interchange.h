// The interchange library's front: which format a file is, importing one into a project and
// exporting a project to one. The library stands on the timeline model (CCliprowTimeLine); the
// plug-in never depends on it, and it opens no media itself (IMediaProbe).
#pragma once

#include <string>

#include "interchange/export_plan.h"
#include "interchange/media_probe.h"
#include "interchange/notes.h"
#include "interchange/timeline_builder.h"

namespace Interchange
{

enum class TimelineFormat
{
    kNone, // not a timeline of an editing program (a crix project, or unknown)
    kOtio,
    kEdl,
    kFcp7,
};

// By the name: .otio, .edl, and .xml whose first 4 KB hold an <xmeml> element (read from the
// file when it exists). Any case of the extension.
TimelineFormat FormatOfPath(const std::string& path);

// "OpenTimelineIO", "CMX 3600 EDL", "FCP7 XML".
const char* FormatName(TimelineFormat format);

// Reads and builds. edl_rate: the EDL's rate (0: not given). Raises CInterchangeError.
ImportResult ImportTimeline(const std::string& path, const ImportOptions& options,
                            const Rational& edl_rate, IMediaProbe* probe);

// The text of the export of a read and probed timeline to output_path (its format by name;
// .xml is FCP7). rate: as PlanExport. Raises CInterchangeError.
std::string ExportTimeline(const Zentro::CCliprowTimeLine& timeline, const std::string& project_dir,
                           const std::string& output_path, const Rational& rate, IMediaProbe* probe,
                           Notes& notes);

} // namespace Interchange
