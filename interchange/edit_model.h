// The timeline of an editing program as the readers give it, whatever the format: a stack of
// tracks of clips, gaps, transitions and nested compositions, in exact times (seconds as a
// Rational). OpenTimelineIO's structure is the model; an EDL is one track of events, an FCP7
// sequence its tracks of clip items. The flattener turns it into one row of segments and the
// builder into crix items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interchange/notes.h"
#include "interchange/rational.h"
#include "timeline/timeline_item.h"

namespace Interchange
{

enum class ElementKind
{
    kClip,
    kGap,
    kTransition,
    kTrack,
    kStack,
};

enum class MediaKind
{
    kExternal,      // a file or URL (target_url)
    kMissing,       // the editor knows no media (OTIO's MissingReference)
    kGenerator,     // made by the editor: slug, colour matte, title, bars
    kImageSequence, // numbered picture files
};

struct MediaReference
{
    MediaKind kind = MediaKind::kMissing;
    std::string target_url;     // as written: a path or URL (external), the pattern (sequences)
    std::string name;           // the reference's own name
    std::string generator_kind; // "Slug", "SolidColor", ...
    // The media's own extent in its time: the start is its start timecode, so a clip's
    // source_range minus this start is crix's 0-based trim.
    bool has_available_range = false;
    Rational available_start;    // seconds
    Rational available_duration; // seconds
    // Names to relink by when the file is not where target_url says (--media): an EDL's
    // source file, clip name and reel, in that order.
    std::vector<std::string> relink_names;
};

struct EditMarker
{
    std::string name;
    std::string color;
    std::string comment;
    Rational start;    // seconds, in the owner's own time (a clip's: its media's)
    Rational duration; // seconds
};

struct EditEffect
{
    enum class Kind
    {
        kOther,
        kSpeed,  // LinearTimeWarp, a timeremap, an M2 speed
        kFreeze, // FreezeFrame, M2 at 0 fps
    };
    Kind kind = Kind::kOther;
    std::string schema; // "Effect.1", "LinearTimeWarp.1", "timeremap", "M2"
    std::string name;
    std::string effect_name;
    double time_scalar = 1.0;
    // A crix video effect that crix exported (effect metadata "cliprow").
    bool has_cliprow = false;
    Zentro::ItemEffect cliprow;
};

// crix's attributes of a clip, from the "cliprow" metadata a crix export wrote, with the
// standard fields as crix wrote them: while the clip still has them, these attributes are exact.
struct CliprowClip
{
    Zentro::TimeLineItem item;
    std::string stamped_url;
    bool has_stamped_range = false;
    Rational stamped_start;    // seconds, the source_range crix wrote
    Rational stamped_duration; //
};

// crix's timeline settings from the timeline's "cliprow" metadata.
struct CliprowSettings
{
    int32_t mode = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t pix_fmt = -1;
    double fps = 0.0;
    uint16_t samplerate = 0;
    uint16_t channels = 0;
    int32_t sampleformat = 0;
    bool littlendian = true;
    std::string replace_audio_source;
    std::string replace_audio_importer;
    bool replace_audio_loop = false;
    Rational stamped_rate; // the rate crix wrote for the timeline (0: none)
};

struct Element
{
    ElementKind kind = ElementKind::kGap;
    std::string name;
    // How messages name it: "clip 3 'Name'", "event 002 'Name'", "clipitem-5 'Name'".
    std::string label;
    bool enabled = true;
    bool has_source_range = false;
    Rational source_start;    // seconds
    Rational source_duration; // seconds
    Rational rate;            // the element's edit rate, for frame counts in messages (0: none)
    MediaReference media;     // clips
    std::vector<EditEffect> effects;
    std::vector<EditMarker> markers;
    // Transitions: how far the transition reaches into the clip before and after the cut.
    Rational in_offset;
    Rational out_offset;
    std::string transition_type;
    // Tracks and stacks.
    std::vector<Element> children;
    std::string track_kind; // "Video", "Audio" (tracks)
    std::shared_ptr<const CliprowClip> cliprow;
};

struct EditTimeline
{
    std::string name;
    std::string format; // "OpenTimelineIO", "CMX 3600 EDL", "FCP7 XML"
    Rational rate;      // the timeline's frame rate; 0 when the file gives none
    Element tracks;     // a stack of tracks
    uint32_t width = 0; // frame size the file gives (FCP7 sequences), 0: none
    uint32_t height = 0;
    std::shared_ptr<const CliprowSettings> cliprow;
    // The file names its media by name only (an EDL): they are looked for beside it, or in the
    // directory --media gives.
    bool names_only = false;
    Notes notes; // what the reader has to say (remarks it did not read, guesses)
};

} // namespace Interchange
