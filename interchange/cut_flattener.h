// From the edit model to one row of segments in record time: the video tracks of the top stack
// flattened top-down (upper tracks win where they hold a clip, as OpenTimelineIO's own flatten
// does), nested stacks and tracks flattened in place and trimmed by their source ranges,
// transitions turned into a cut at their middle, speed changes refused or ignored, markers
// carried into record time. Everything it changes or leaves out is said in the notes.
#pragma once

#include <memory>
#include <vector>

#include "interchange/edit_model.h"

namespace Interchange
{

struct Segment
{
    bool gap = true;
    // A gap that hides what lies below it when tracks are flattened: a generator, which an
    // editing program shows (black here); gaps and disabled clips let the tracks below show.
    bool opaque = false;
    const Element* clip = nullptr;        // the clip played (null for a gap)
    const Element* gap_element = nullptr; // the Gap it comes from, if any (its cliprow metadata)
    Rational record_start;                // seconds on the timeline
    Rational duration;                    // seconds
    Rational source_start;                // the clip's media time at record_start (seconds)
    std::string why; // what the gap stands for: "gap 2 'Filler'", "generator ..."
};

struct RecordMarker
{
    EditMarker marker;
    Rational record;      // seconds on the timeline
    std::string owner;    // the label of the element that held it
    Rational owner_start; // where that element lies on the timeline
    Rational owner_end;
};

struct FlattenOptions
{
    bool flatten = true;       // false: several video tracks are refused
    bool ignore_speed = false; // true: speed changes play at normal speed
};

struct FlatCut
{
    std::shared_ptr<const Element> root; // the played tracks; segments point into it
    std::vector<Segment> segments;       // in order, contiguous from 0
    std::vector<RecordMarker> markers;
    bool audio_only = false; // the timeline has no video track: its audio tracks were read
};

// Raises kErrTimelineRefused for speed changes without ignore_speed (naming every clip) and
// for several video tracks without flatten (naming the tracks).
FlatCut Flatten(const EditTimeline& timeline, const FlattenOptions& options, Notes& notes);

// "3 frames" at rate (a fraction of a frame to three decimals); "0.125 s" without a rate.
std::string DescribeLength(const Rational& seconds, const Rational& rate);

} // namespace Interchange
