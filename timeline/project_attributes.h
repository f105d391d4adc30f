// The attributes of each element of a project file: one table per element, walked by the
// reader (project_reader.cpp) and by the writer (project_writer.cpp), so that a name, its form
// and its default are written down once. Rows stand in the order the writer puts them.
//
// A table names its element (and the container holding elements of its kind) and lists the
// rows in Rows, a function template over a walker and the record (const for the writer). Each
// row names the attribute, the field, and by the walker's operation the form of its text:
//   Int         32-bit signed decimal
//   Bits        a 32-bit unsigned field, written as the signed number of the same bits
//   UInt16      16-bit field: written unsigned; read as a decimal keeping its low 16 bits
//   Bool        "1" / "0"; read as a decimal, not 0 is true
//   Real        fixed point with six decimals, read in the C locale
//   Time        milliseconds in 0..INT32_MAX, written as Bits; read outside that range as the
//               default (which may lie outside itself: kTrimToEnd)
//   SignedTime  milliseconds >= 0, written as Int; read negative as the default (which may be
//               negative itself: -1)
//   Text, Path  text as it stands; a Path is written as the saved file must name it; a Text
//               row with Saved::kUnlessDefault is left out when empty
//   FrameRate   the packed 64-bit rate as an unsigned decimal, written only when not 0
// then the default: what an absent attribute reads as, and with Saved::kUnlessDefault the value
// the writer leaves out. A row with Need::kNeeded skips its whole element when it is absent.
#pragma once

#include "timeline/timeline_item.h"
#include "zentro/records.h"

namespace Zentro
{

enum class Saved
{
    kAlways,
    kUnlessDefault,
};

enum class Need
{
    kOptional,
    kNeeded,
};

// The timeline's settings; its items follow it as "item" elements.
struct TimelineTable
{
    static constexpr char kRoot[] = "crix"; // the document element holding the timeline
    static constexpr char kName[] = "timeline";

    template <typename Walk, typename Timeline> static void Rows(Walk& walk, Timeline& t)
    {
        walk.Bool("replace_audio_loop", t.replace_audio_loop, false);
        walk.Int("mode", t.mode, kModeVideoAudio);
        walk.UInt16("width", t.width, 0);
        walk.UInt16("height", t.height, 0);
        walk.Real("fps", t.fps, 0.0);
        walk.Int("pix_fmt", t.pix_fmt, -1);
        walk.UInt16("samplerate", t.samplerate, 0);
        walk.UInt16("channels", t.channels, 0);
        walk.Bool("littlendian", t.littlendian, true);
        walk.Int("sampleformat", t.sampleformat, 0);
        walk.Path("replace_audio_source", t.replace_audio_source);
        walk.Text("replace_audio_importer", t.replace_audio_importer);
    }
};

// One clip; its effects, watermarks and markers are its children.
struct ItemTable
{
    static constexpr char kName[] = "item";

    template <typename Walk, typename Item> static void Rows(Walk& walk, Item& item)
    {
        walk.Path("source", item.source);
        walk.Path("replace_audio_source", item.replace_audio_source);
        walk.Time("trim_start", item.trim_start, 0);
        walk.Bits("trim_start_feture", item.trim_start_feture, 0);
        walk.Time("trim_end", item.trim_end, kTrimToEnd);
        walk.Bits("trim_end_feture", item.trim_end_feture, 0);
        walk.UInt16("crop_left", item.crop_left, 0);
        walk.UInt16("crop_top", item.crop_top, 0);
        walk.UInt16("crop_right", item.crop_right, 0);
        walk.UInt16("crop_bottom", item.crop_bottom, 0);
        walk.UInt16("pad_left", item.pad_left, 0);
        walk.UInt16("pad_top", item.pad_top, 0);
        walk.UInt16("pad_right", item.pad_right, 0);
        walk.UInt16("pad_bottom", item.pad_bottom, 0);
        walk.Text("source_importer", item.source_importer);
        walk.Text("replace_audio_importer", item.replace_audio_importer);
        walk.Bool("replace_audio_loop", item.replace_audio_loop, false);
        walk.Int("deinterlace", item.deinterlace, 0);
        walk.Real("sound_scale", item.sound_scale, 1.0, Saved::kUnlessDefault);
        walk.Int("audio_fadein", item.audio_fadein, 0, Saved::kUnlessDefault);
        walk.Int("audio_fadeout", item.audio_fadeout, 0, Saved::kUnlessDefault);
        // The source's properties, stored so that a project opens without probing its media.
        walk.Bits("org_aspect", item.info.org_aspect, 0, Saved::kUnlessDefault);
        walk.Bits("org_width", item.info.org_width, 0, Saved::kUnlessDefault);
        walk.Bits("org_height", item.info.org_height, 0, Saved::kUnlessDefault);
        walk.Time("org_duration", item.info.org_duration, 0, Saved::kUnlessDefault);
        walk.Bits("org_samplerate", item.info.org_samplerate, 0, Saved::kUnlessDefault);
        walk.Bits("org_channels", item.info.org_channels, 0, Saved::kUnlessDefault);
        walk.FrameRate("org_framerate", item.info.org_framerate);
        walk.SignedTime("replace_audio_trim_start", item.replace_audio_trim_start, 0);
        walk.SignedTime("replace_audio_trim_end", item.replace_audio_trim_end, -1);
        walk.Path("extern_subtitle_path", item.extern_subtitle_path);
    }
};

// A video effect of an item; its parameters are its children.
struct ItemEffectTable
{
    static constexpr char kContainer[] = "video_effects";
    static constexpr char kName[] = "effect";

    template <typename Walk, typename Effect> static void Rows(Walk& walk, Effect& effect)
    {
        walk.Text("name", effect.name, Need::kNeeded);
        walk.Int("start", effect.start, 0, Saved::kUnlessDefault);
        walk.Int("duration", effect.duration, -1, Saved::kUnlessDefault);
    }
};

// A watermark of an item; its effects are its children. Its importer is not a row: older files
// name it apart (source_importer), and the reader makes it the scheme of a source that already
// is a URL.
struct WatermarkTable
{
    static constexpr char kContainer[] = "watermarks";
    static constexpr char kName[] = "watermark";

    template <typename Walk, typename Watermark> static void Rows(Walk& walk, Watermark& w)
    {
        walk.Path("source", w.source, Need::kNeeded);
        walk.Text("text", w.text);
        walk.Bool("loop", w.loop, true);
        walk.Int("start", w.start, 0);
        walk.Int("duration", w.duration, -2);
        walk.Int("watermark_item_offset", w.watermark_item_offset, 0);
        walk.Int("width", w.width, 65535);
        walk.Int("height", w.height, 65535);
        walk.Int("x", w.x, 0);
        walk.Int("y", w.y, 0);
        walk.Int("xAlign", w.xAlign, 0);
        walk.Int("yAlign", w.yAlign, 3);
        walk.Int("zIndex", w.zIndex, -1);
        walk.Int("x_end", w.x_end, -1);
        walk.Int("y_end", w.y_end, -1);
        walk.Int("run_start_time", w.run_start_time, -1);
        walk.Int("run_end_time", w.run_end_time, -1);
        walk.Path("any_shape_watermark_mask_path", w.any_shape_watermark_mask_path);
        walk.Path("any_shape_watermark_mask_ring_path", w.any_shape_watermark_mask_ring_path);
        walk.Int("watermark_transparent_begin", w.watermark_transparent_begin, -1);
        walk.Int("watermark_transparent_end", w.watermark_transparent_end, -1);
    }
};

// A named point or range of an item that an editing program set; the player ignores it.
struct MarkerTable
{
    static constexpr char kContainer[] = "markers";
    static constexpr char kName[] = "marker";

    template <typename Walk, typename Marker> static void Rows(Walk& walk, Marker& marker)
    {
        walk.Text("name", marker.name);
        walk.SignedTime("start", marker.start, 0);
        walk.SignedTime("duration", marker.duration, 0);
        walk.Text("color", marker.color, Need::kOptional, Saved::kUnlessDefault);
        walk.Text("comment", marker.comment, Need::kOptional, Saved::kUnlessDefault);
    }
};

// A video effect of a watermark; its parameters are its children.
struct WatermarkEffectTable
{
    static constexpr char kContainer[] = "video_effects";
    static constexpr char kName[] = "effect";

    template <typename Walk, typename Effect> static void Rows(Walk& walk, Effect& effect)
    {
        walk.Text("name", effect.name, Need::kNeeded);
        walk.Int("start", effect.start, 0);
        walk.Int("duration", effect.duration, -2);
    }
};

// An effect parameter; a repeated name keeps its first value.
struct ParamTable
{
    static constexpr char kName[] = "param";

    template <typename Walk, typename Text> static void Rows(Walk& walk, Text& name, Text& value)
    {
        walk.Text("name", name, Need::kNeeded);
        walk.Text("value", value, Need::kNeeded);
    }
};

} // namespace Zentro
