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

TimeLineItem::~TimeLineItem()
{
    ReleaseAttachments();
}

void TimeLineItem::ReleaseClipEffects()
{
    // Taken out of the list first so a release that re-enters the item finds nothing stale.
    std::vector<ClipEffect> released;
    released.swap(clip_effects);
    for (ClipEffect& effect : released)
        effect.object.reset();
}

void TimeLineItem::ReleaseAttachments()
{
    opened_clip.reset();
    opened_clip_ext.reset();
    opened_replace_audio.reset();
    watermark_compositor.reset();
    crop_pan.reset();
    ReleaseClipEffects();
    // The clip reader keeps only its own frame copies, so it may go after its sources.
    trimmed_clip.reset();
}

void TimeLineItem::UpdatePlayDuration()
{
    const uint32_t media_end = EndsWhereItsSourceSays() ? open_length : info.org_duration;
    play_duration = ItemShareLength(trim_start, trim_end, media_end, EndFrameDuration());
}

uint32_t TimeLineItem::EndFrameDuration() const
{
    if (trim_end_feture == 0 || trim_end == kTrimToEnd)
        return 0;
    return CFrameRate::FromPacked(info.org_framerate).FrameDurationMs();
}

} // namespace Zentro
