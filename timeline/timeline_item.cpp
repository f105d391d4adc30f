/*
 * Converts watermark settings to and from a fixed-size block, and manages what a timeline clip
 * holds while it plays. FillDesc and ReadDesc mirror each other field by field, with two helpers
 * that move paths between strings and bounded character arrays. A clip's attached objects are let
 * go in one fixed order, which the destructor shares with explicit calls, and each pointer is
 * cleared before its object is released. The clip's play duration is a stored result, so it has to
 * be recomputed after the trims or the source info change.
 */
#include "timeline/timeline_item.h"

#include <cstring>

#include "utils/frame_rate.h"
#include "utils/item_length.h"

namespace Zentro
{

namespace
{

// Copies a path into a fixed block field, cut so that its terminating zero always fits.
void CopyPathToField(const std::string& path, char (&field)[kWatermarkPathSize])
{
    // One byte is held back for the terminator: with a 512-byte field, a 600-byte path keeps its
    // first 511 bytes.
    const size_t length =
        path.size() < kWatermarkPathSize - 1 ? path.size() : kWatermarkPathSize - 1;
    // Clearing the whole field first supplies the terminating zero, since the copy below brings
    // none, and leaves no old bytes behind a shorter path.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, path.data(), length);
}

// Reads a path field up to its terminating zero, or the whole field when the writer left none.
std::string PathFromField(const char (&field)[kWatermarkPathSize])
{
    // The search is bounded by the field size, so a field filled to its last byte is not read past
    // its end.
    const void* end = std::memchr(field, '\0', sizeof field);
    const size_t length =
        end ? static_cast<size_t>(static_cast<const char*>(end) - field) : sizeof field;
    return std::string(field, length);
}

// Takes the pointer by reference and clears it before the release, so code that runs during
// Release already sees null. A null pointer is skipped, which makes repeated calls harmless.
template <typename T> void ReleaseAndReset(T*& object)
{
    if (object)
    {
        T* released = object;
        object = nullptr;
        released->Release();
    }
}

} // namespace

// The item's source, text and effects have no place in the block and must travel separately;
// ReadDesc leaves those members untouched.
void ItemWatermark::FillDesc(WatermarkDesc* desc) const
{
    std::memset(desc, 0, sizeof *desc);
    desc->watermark_item_offset = watermark_item_offset;
    desc->duration = duration;
    desc->start = start;
    desc->zIndex = zIndex;
    desc->loop = loop ? 1u : 0u;
    // Keeps the low 16 bits and reads them as signed: -5 survives the round trip, while 40000
    // comes back from ReadDesc as -25536.
    desc->x = static_cast<int16_t>(static_cast<uint16_t>(x));
    desc->y = static_cast<int16_t>(static_cast<uint16_t>(y));
    desc->xAlign = xAlign;
    desc->yAlign = yAlign;
    // Unsigned here, so the default of 65535 survives the round trip, while 65536 would become 0.
    desc->width = static_cast<uint16_t>(width);
    desc->height = static_cast<uint16_t>(height);
    CopyPathToField(any_shape_watermark_mask_path, desc->any_shape_watermark_mask_path);
    CopyPathToField(any_shape_watermark_mask_ring_path, desc->any_shape_watermark_mask_ring_path);
    desc->x_end = x_end;
    desc->y_end = y_end;
    desc->run_start_time = run_start_time;
    desc->run_end_time = run_end_time;
    desc->watermark_transparent_begin = watermark_transparent_begin;
    desc->watermark_transparent_end = watermark_transparent_end;
}

void ItemWatermark::ReadDesc(const WatermarkDesc& desc)
{
    watermark_item_offset = desc.watermark_item_offset;
    duration = desc.duration;
    start = desc.start;
    zIndex = desc.zIndex;
    loop = desc.loop != 0;
    x = desc.x;
    y = desc.y;
    xAlign = desc.xAlign;
    yAlign = desc.yAlign;
    width = desc.width;
    height = desc.height;
    any_shape_watermark_mask_path = PathFromField(desc.any_shape_watermark_mask_path);
    any_shape_watermark_mask_ring_path = PathFromField(desc.any_shape_watermark_mask_ring_path);
    x_end = desc.x_end;
    y_end = desc.y_end;
    run_start_time = desc.run_start_time;
    run_end_time = desc.run_end_time;
    watermark_transparent_begin = desc.watermark_transparent_begin;
    watermark_transparent_end = desc.watermark_transparent_end;
}

// The run-time attachments belong to the copy a pipeline plays; a new copy starts without them.
TimeLineItem::TimeLineItem(const TimeLineItem& other)
    : source(other.source), source_importer(other.source_importer),
      replace_audio_source(other.replace_audio_source),
      replace_audio_importer(other.replace_audio_importer),
      replace_audio_loop(other.replace_audio_loop), deinterlace(other.deinterlace),
      sound_scale(other.sound_scale), has_audio(other.has_audio),
      source_missing(other.source_missing), replace_audio_missing(false), pad_left(other.pad_left),
      pad_top(other.pad_top), pad_right(other.pad_right), pad_bottom(other.pad_bottom),
      crop_left(other.crop_left), crop_top(other.crop_top), crop_right(other.crop_right),
      crop_bottom(other.crop_bottom), trim_start(other.trim_start),
      trim_start_feture(other.trim_start_feture), trim_end(other.trim_end),
      trim_end_feture(other.trim_end_feture), play_duration(other.play_duration), info(other.info),
      audio_fadein(other.audio_fadein), audio_fadeout(other.audio_fadeout),
      replace_audio_trim_start(other.replace_audio_trim_start),
      replace_audio_trim_end(other.replace_audio_trim_end),
      extern_subtitle_path(other.extern_subtitle_path), effects(other.effects),
      watermarks(other.watermarks)
{
}

TimeLineItem::~TimeLineItem()
{
    ReleaseAttachments();
}

void TimeLineItem::ReleaseClipEffects()
{
    // Taken out of the list first so a release that re-enters the item finds nothing stale.
    std::vector<ClipEffect> released;
    // The swap also leaves clip_effects empty, so the list needs no separate clearing.
    released.swap(clip_effects);
    for (ClipEffect& effect : released)
        ReleaseAndReset(effect.object);
}

void TimeLineItem::ReleaseAttachments()
{
    ReleaseAndReset(opened_clip);
    ReleaseAndReset(opened_clip_ext);
    ReleaseAndReset(opened_replace_audio);
    ReleaseAndReset(watermark_compositor);
    ReleaseAndReset(crop_pan);
    ReleaseClipEffects();
    if (trimmed_clip)
    {
        // The clip reader keeps only its own frame copies, so it may go after its sources.
        ITrimedAVSource* reader = trimmed_clip;
        // Same rule as in ReleaseAndReset, written out because this object is ended with Destroy
        // instead of Release.
        trimmed_clip = nullptr;
        reader->Destroy();
    }
}

void TimeLineItem::UpdatePlayDuration()
{
    play_duration = ItemShareLength(trim_start, trim_end, info.org_duration, EndFrameDuration());
}

uint32_t TimeLineItem::EndFrameDuration() const
{
    // Without an end fingerprint, or with the trim end at its "to the source's end" value, there
    // is no particular end frame to count, so nothing is added to the length.
    if (trim_end_feture == 0 || trim_end == 0xFFFFFFFFu)
        return 0;
    return CFrameRate::FromPacked(info.org_framerate).FrameDurationMs();
}

} // namespace Zentro
