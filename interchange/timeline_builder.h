// From the flattened cut to a crix timeline: an item per clip and per gap, trims in the media's
// own 0-based time (its start timecode subtracted), lengths that add up to the record times
// exactly, media found where the timeline says or relinked by name, markers on the items they
// fall in, crix's own attributes taken from the "cliprow" metadata while the standard fields
// still say what crix wrote, and the output format from the timeline's rate and the first clip.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interchange/cut_flattener.h"
#include "interchange/edit_model.h"
#include "interchange/media_probe.h"
#include "timeline/cliprow_timeline.h"

namespace Interchange
{

struct ImportOptions
{
    FlattenOptions flatten;
    std::string media_dir; // --media: where to relink media by file name ("" none)
};

struct ImportResult
{
    // The project; relative paths are relative to source_dir, the timeline file's directory,
    // until PlaceProject names them from the project's.
    std::unique_ptr<Zentro::CCliprowTimeLine> timeline;
    std::vector<size_t> gap_items; // items that play the gap picture
    Notes notes;
};

// probe may be null (nothing is probed: no start timecodes, no output size from the media).
// Raises kErrTimelineRefused as Flatten does, and for a gap in an audio-only timeline.
ImportResult BuildTimeline(const EditTimeline& model, const std::string& file_dir,
                           const ImportOptions& options, IMediaProbe* probe);

// Names every relative path of the timeline from the directory of project_path, the file the
// project is saved as (KeltoBased::RebaseSourcePath), and makes that directory its source_dir;
// the gap items name the gap picture written there.
void PlaceProject(ImportResult& result, const std::string& project_path);

} // namespace Interchange
