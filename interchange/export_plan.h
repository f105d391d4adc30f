// What an export writes for each item of a project, whatever the format: the clip's media and
// name, its first source frame and its length in frames at the media's rate (and at the
// timeline's), from the item as the player plays it. The first frame is the first frame at or
// after the trim start, which is the player's first picture and the nearest frame to every trim
// on a frame time (61995 ms at 29.97 fps is frame 1858, not 1857); the length is the item's
// share rounded to the nearest frame, and so counts the end frame of a frame-accurate trim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interchange/media_probe.h"
#include "interchange/notes.h"
#include "interchange/rational.h"
#include "timeline/cliprow_timeline.h"

namespace Interchange
{

struct ExportClip
{
    size_t index = 0;
    const Zentro::TimeLineItem* item = nullptr;
    bool gap = false;           // the gap picture of an import
    bool missing = false;       // the timeline names no media ("missing:NAME")
    std::string target_url;     // the media as the written file names it (absolute: file URL)
    std::string written_path;   // the same as a plain path (relative to the written file)
    std::string name;           // the clip's name: its file's name
    std::string path;           // the media's path as written in the project (no query)
    std::string local;          // where the player opens it (beside the project, else as written)
    Rational rate;              // the rate of the source frames below
    int64_t start = 0;          // first source frame, counted from the media's timecode
    int64_t duration = 0;       // frames at rate
    int64_t timecode_start = 0; // the media's start timecode in frames at rate
    bool has_timecode = false;
    bool has_available = false;
    int64_t available_duration = 0; // frames at rate
    uint32_t length_ms = 0;         // the item's share of the timeline
    int64_t record_frames = 0;      // the same at the timeline's rate
};

struct ExportPlan
{
    std::string name;
    Rational rate; // the timeline's rate
    int32_t mode = 0;
    std::vector<ExportClip> clips;
    Notes notes;
};

// timeline: read and probed (its items know their media's length and rate); project_dir: where
// its relative paths start; output_path: the file written, whose directory the written paths
// start from. rate: the rate to write at, or 0 for the timeline's (its fps, else the first
// clip's). probe: for start timecodes (may be null).
ExportPlan PlanExport(const Zentro::CCliprowTimeLine& timeline, const std::string& project_dir,
                      const std::string& output_path, const Rational& rate, IMediaProbe* probe);

// What an item holds besides its cut ("crop, fades, effects"), for the formats that hold only
// the cut; empty when nothing.
std::string AttributesBeyondTheCut(const Zentro::TimeLineItem& item);

// The rate of a timeline's fps (23.976... and 29.97... as the NTSC rates); 0 for none.
Rational RateOfFps(double fps);

// A path with every character a URL may not hold as it is written %XX (letters, digits and
// "/-_.~" stay), for the file URLs of the formats that name media by URL.
std::string UrlEscapedPath(const std::string& path);

} // namespace Interchange
