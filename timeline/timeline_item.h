// The records of one timeline clip: TimeLineItem with its effects and watermarks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "timeline/attachment.h"
#include "utils/item_length.h"
#include "zentro/host.h"

namespace Zentro
{

// The longest time in milliseconds an item keeps: every timeline computation counts in
// 0..INT32_MAX, and the project reader takes a time outside it for the field's default. The
// editing interface refuses what the reader would not keep, so a saved time reads back the same.
constexpr uint32_t kLongestTimeMs = static_cast<uint32_t>(INT32_MAX);

// Parameter name -> value, ordered by byte-wise comparison of the names.
using EffectParams = std::map<std::string, std::string>;

struct ItemEffect
{
    std::string name;
    int32_t start = 0;     // ms from the clip's start
    int32_t duration = -1; // ms; negative values are sentinels (-1: to the clip's end)
    EffectParams params;
};

struct WatermarkEffect
{
    std::string name;
    EffectParams params;
    int32_t start = 0;
    int32_t duration = -2;
};

struct ItemWatermark
{
    std::string source;
    int32_t start = 0;
    int32_t duration = -2;
    int32_t watermark_item_offset = 0;
    bool loop = true;
    std::string text;
    std::string any_shape_watermark_mask_path;
    std::string any_shape_watermark_mask_ring_path;
    int32_t x = 0;
    int32_t y = 0;
    int32_t xAlign = 0;
    int32_t yAlign = 3;
    int32_t width = 65535;
    int32_t height = 65535;
    int32_t zIndex = -1;
    int32_t x_end = -1;
    int32_t y_end = -1;
    int32_t run_start_time = -1;
    int32_t run_end_time = -1;
    int32_t watermark_transparent_begin = -1;
    int32_t watermark_transparent_end = -1;
    std::vector<WatermarkEffect> effects;

    // Block form: x/y keep their low 16 bits, width/height too, paths are cut to fit 511 bytes.
    void FillDesc(WatermarkDesc* desc) const;
    // x/y widened with their sign, width/height with zeros; paths up to their terminating zero.
    void ReadDesc(const WatermarkDesc& desc);
};

// A named point or range of an item that editing programs set (OpenTimelineIO markers, EDL
// locators). The player ignores markers; the project keeps them for the programs the cut goes
// back to.
struct ItemMarker
{
    std::string name;
    int32_t start = 0;    // ms from the clip's start on the timeline (0: the item's first frame)
    int32_t duration = 0; // ms; 0: a point
    std::string color;    // as the editing program names it ("RED")
    std::string comment;
};

// A video effect object created for the clip while it plays.
struct ClipEffect
{
    int32_t start = 0;
    uint32_t duration = 0;
    Attachment<IAVVideoObject> object;
};

struct TimeLineItem
{
    TimeLineItem() = default;
    // Copies every field except the run-time attachments (which start empty) and
    // replace_audio_missing (which starts false): their holders copy that way.
    TimeLineItem(const TimeLineItem& other) = default;
    TimeLineItem& operator=(const TimeLineItem&) = delete;
    // Releases the run-time attachments in the order ReleaseAttachments gives.
    ~TimeLineItem();

    // Releases every run-time attachment that is set and resets it: opened_clip,
    // opened_clip_ext, opened_replace_audio, crop_pan, watermark_compositor, the clip_effects
    // objects, trimmed_clip. Flags stay as they are.
    void ReleaseAttachments();
    // Releases the clip_effects objects and empties the list.
    void ReleaseClipEffects();

    // play_duration: what lies between trim_start and the earlier of the trim end and the
    // media's end (org_duration, when known); the trim end of an item with an end fingerprint
    // counts its end frame's duration. An item to its end whose media has no length of its own
    // (a still) ends where its opened source says (open_length).
    void UpdatePlayDuration();
    // An item to its end whose media has no length of its own: its length is what its source
    // answers once opened (open_length), which only the host can tell.
    bool EndsWhereItsSourceSays() const { return trim_end == kTrimToEnd && info.org_duration == 0; }
    // The duration of the end frame of an item with an end fingerprint and a trim end, from
    // the source's frame rate; 0 otherwise (or when the rate is unknown).
    uint32_t EndFrameDuration() const;
    // Frame-accurate when either fingerprint is set.
    bool IsFrameAccurate() const { return trim_start_feture != 0 || trim_end_feture != 0; }

    std::string source;
    std::string source_importer;
    std::string replace_audio_source;
    std::string replace_audio_importer;
    bool replace_audio_loop = false;
    int32_t deinterlace = 0;
    double sound_scale = 1.0;
    Attachment<IAVSource> opened_clip;
    Attachment<IAVSource> opened_clip_ext;
    bool has_audio = false;
    bool source_missing = false;
    Attachment<IAVSource> opened_replace_audio;
    RunTimeFlag replace_audio_missing;
    uint16_t pad_left = 0, pad_top = 0, pad_right = 0, pad_bottom = 0;
    uint16_t crop_left = 0, crop_top = 0, crop_right = 0, crop_bottom = 0;
    Attachment<IRawVideoFrameCropPan> crop_pan;
    uint32_t trim_start = 0;
    uint32_t trim_start_feture = 0;
    uint32_t trim_end = kTrimToEnd;
    uint32_t trim_end_feture = 0;
    uint32_t play_duration = 0;
    // What the item's source answers as its length once opened for playing (GetDuration),
    // asked when the project is read for an item to its end whose media has no length of its
    // own (org_duration 0): a still's default length. 0: not asked, or none. Never saved.
    uint32_t open_length = 0;
    // The item's length was not counted through the host since the editing interface made the
    // item or changed what it plays (its trims, source properties or replacement sound): an item
    // to its end of unknown length then holds no share until it is counted. Editing operations
    // set it and count nothing; a composite source counts such items on its own copy of the
    // timeline (CountEditedLengths), as reading the project counts them. Never saved.
    bool length_uncounted = false;
    SourceInfo info = {};
    int32_t audio_fadein = 0;
    int32_t audio_fadeout = 0;
    int32_t replace_audio_trim_start = 0;
    int32_t replace_audio_trim_end = -1;
    std::string extern_subtitle_path;
    std::vector<ItemEffect> effects;
    std::vector<ItemWatermark> watermarks;
    std::vector<ItemMarker> markers;
    AttachmentList<ClipEffect> clip_effects;
    Attachment<IAVVideoObject> watermark_compositor;
    Attachment<ITrimedAVSource, DestroyObject> trimmed_clip;
};

} // namespace Zentro
