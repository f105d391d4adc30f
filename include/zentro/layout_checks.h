// Byte layout of the boundary records. Included by both sides; a mismatch fails the build.
#pragma once

#include <cstddef>

#include "zentro/records.h"

namespace Zentro
{
namespace layout
{

// Records without pointers: the same layout on every build.
static_assert(sizeof(AVStreamSelection) == 12, "AVStreamSelection size");
// The bool takes only byte 8, but the 4-byte alignment of the other fields rounds the record up,
// so 4 + 4 + 1 + 3 bytes of tail padding give the 12 asserted above.
static_assert(offsetof(AVStreamSelection, kind) == 4, "AVStreamSelection.kind");
static_assert(offsetof(AVStreamSelection, flag) == 8, "AVStreamSelection.flag");

// The last field ends at 36; the alignas(8) on org_framerate gives the whole record 8-byte
// alignment, which rounds the size up to 40.
static_assert(sizeof(SourceInfo) == 40, "SourceInfo size");
static_assert(offsetof(SourceInfo, org_width) == 4, "SourceInfo.org_width");
static_assert(offsetof(SourceInfo, org_height) == 8, "SourceInfo.org_height");
// org_height ends at 12, so four padding bytes precede this field. The alignas(8) in the record
// forces them even on 32-bit ABIs that align a 64-bit integer in a struct to 4, where it would
// otherwise land at 12.
static_assert(offsetof(SourceInfo, org_framerate) == 16, "SourceInfo.org_framerate");
static_assert(offsetof(SourceInfo, org_samplerate) == 24, "SourceInfo.org_samplerate");
static_assert(offsetof(SourceInfo, org_channels) == 28, "SourceInfo.org_channels");
static_assert(offsetof(SourceInfo, org_aspect) == 32, "SourceInfo.org_aspect");

// The sum is 36 bytes of leading fields, two 512-byte path buffers and six 32-bit words: 36 + 1024
// + 24 = 1084, with no padding.
static_assert(sizeof(WatermarkDesc) == 1084, "WatermarkDesc size");
static_assert(offsetof(WatermarkDesc, duration) == 4, "WatermarkDesc.duration");
static_assert(offsetof(WatermarkDesc, start) == 8, "WatermarkDesc.start");
static_assert(offsetof(WatermarkDesc, zIndex) == 12, "WatermarkDesc.zIndex");
static_assert(offsetof(WatermarkDesc, loop) == 16, "WatermarkDesc.loop");
// x and y are 16-bit and share the word at 20 to 23, as width and height share 32 to 35. Widening
// one of them shifts everything after it.
static_assert(offsetof(WatermarkDesc, x) == 20, "WatermarkDesc.x");
static_assert(offsetof(WatermarkDesc, y) == 22, "WatermarkDesc.y");
static_assert(offsetof(WatermarkDesc, xAlign) == 24, "WatermarkDesc.xAlign");
static_assert(offsetof(WatermarkDesc, yAlign) == 28, "WatermarkDesc.yAlign");
static_assert(offsetof(WatermarkDesc, width) == 32, "WatermarkDesc.width");
static_assert(offsetof(WatermarkDesc, height) == 34, "WatermarkDesc.height");
static_assert(offsetof(WatermarkDesc, any_shape_watermark_mask_path) == 36, "WatermarkDesc.mask");
// This is 36 + kWatermarkPathSize, and x_end follows at 548 + 512 = 1060, so changing that
// constant breaks the build here and at each later offset.
static_assert(offsetof(WatermarkDesc, any_shape_watermark_mask_ring_path) == 548,
              "WatermarkDesc.ring");
static_assert(offsetof(WatermarkDesc, x_end) == 1060, "WatermarkDesc.x_end");
static_assert(offsetof(WatermarkDesc, y_end) == 1064, "WatermarkDesc.y_end");
static_assert(offsetof(WatermarkDesc, run_start_time) == 1068, "WatermarkDesc.run_start_time");
static_assert(offsetof(WatermarkDesc, run_end_time) == 1072, "WatermarkDesc.run_end_time");
static_assert(offsetof(WatermarkDesc, watermark_transparent_begin) == 1076,
              "WatermarkDesc.transparent_begin");
static_assert(offsetof(WatermarkDesc, watermark_transparent_end) == 1080,
              "WatermarkDesc.transparent_end");

static_assert(sizeof(PlacementBlock) == 16, "PlacementBlock size");

// Records with pointers: the offsets of a 32-bit build.
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
static_assert(sizeof(AVImporterInfo) == 20, "AVImporterInfo size");
// This holds only with 4-byte pointers; with 8-byte ones name would be aligned to 8, hence the
// guard around this block.
static_assert(offsetof(AVImporterInfo, name) == 4, "AVImporterInfo.name");
static_assert(offsetof(AVImporterInfo, word8) == 8, "AVImporterInfo.word8");
static_assert(offsetof(AVImporterInfo, word12) == 12, "AVImporterInfo.word12");
static_assert(offsetof(AVImporterInfo, word16) == 16, "AVImporterInfo.word16");

// Eleven fields of 4 bytes each, counts and pointers alike, leave no room for padding.
static_assert(sizeof(AVMovieInfo) == 44, "AVMovieInfo size");
static_assert(offsetof(AVMovieInfo, movie_id) == 4, "AVMovieInfo.movie_id");
static_assert(offsetof(AVMovieInfo, stream_count) == 8, "AVMovieInfo.stream_count");
static_assert(offsetof(AVMovieInfo, streams) == 12, "AVMovieInfo.streams");
static_assert(offsetof(AVMovieInfo, list2_count) == 16, "AVMovieInfo.list2_count");
static_assert(offsetof(AVMovieInfo, list2) == 20, "AVMovieInfo.list2");
static_assert(offsetof(AVMovieInfo, list3_count) == 24, "AVMovieInfo.list3_count");
static_assert(offsetof(AVMovieInfo, list3) == 28, "AVMovieInfo.list3");
static_assert(offsetof(AVMovieInfo, format_name) == 32, "AVMovieInfo.format_name");
static_assert(offsetof(AVMovieInfo, unused36) == 36, "AVMovieInfo.unused36");
static_assert(offsetof(AVMovieInfo, unused40) == 40, "AVMovieInfo.unused40");
// The sizes of the two list entry types matter because they are the array strides: list2[1] starts
// 8 bytes in, list3[1] 20 bytes in.
static_assert(sizeof(AVTextPair) == 8, "AVTextPair size");
static_assert(sizeof(AVMovieListEntry) == 20, "AVMovieListEntry size");

// unused80 ends at 84 and the 8-byte alignment rounds up to 88, which is also the stride of the
// streams array.
static_assert(sizeof(AVStreamInfo) == 88, "AVStreamInfo size");
static_assert(offsetof(AVStreamInfo, kind) == 4, "AVStreamInfo.kind");
static_assert(offsetof(AVStreamInfo, id) == 8, "AVStreamInfo.id");
static_assert(offsetof(AVStreamInfo, codec_name) == 12, "AVStreamInfo.codec_name");
static_assert(offsetof(AVStreamInfo, unused16) == 16, "AVStreamInfo.unused16");
static_assert(offsetof(AVStreamInfo, text20) == 20, "AVStreamInfo.text20");
static_assert(offsetof(AVStreamInfo, width) == 24, "AVStreamInfo.width");
static_assert(offsetof(AVStreamInfo, height) == 28, "AVStreamInfo.height");
static_assert(offsetof(AVStreamInfo, rate_den) == 32, "AVStreamInfo.rate_den");
static_assert(offsetof(AVStreamInfo, rate_num) == 36, "AVStreamInfo.rate_num");
static_assert(offsetof(AVStreamInfo, aspect) == 40, "AVStreamInfo.aspect");
static_assert(offsetof(AVStreamInfo, sample_rate) == 44, "AVStreamInfo.sample_rate");
static_assert(offsetof(AVStreamInfo, channels) == 48, "AVStreamInfo.channels");
// channels ends at 52, so alignas(8) inserts four bytes here; the same happens between unused64,
// ending at 68, and duration at 72.
static_assert(offsetof(AVStreamInfo, unused56) == 56, "AVStreamInfo.unused56");
static_assert(offsetof(AVStreamInfo, unused64) == 64, "AVStreamInfo.unused64");
static_assert(offsetof(AVStreamInfo, duration) == 72, "AVStreamInfo.duration");
static_assert(offsetof(AVStreamInfo, unused80) == 80, "AVStreamInfo.unused80");

// The record is packed to 4, which lets the 64-bit stream_index sit at 4. With 8-byte alignment it
// would move to 8 and the size would grow to 32.
static_assert(sizeof(AVReadResult) == 24, "AVReadResult size");
static_assert(offsetof(AVReadResult, stream_index) == 4, "AVReadResult.stream_index");
static_assert(offsetof(AVReadResult, data_flag) == 12, "AVReadResult.data_flag");
// data_flag is a single byte at 12; three padding bytes bring this word to 16, since packing to 4
// still aligns 32-bit fields.
static_assert(offsetof(AVReadResult, start_marks) == 16, "AVReadResult.start_marks");
static_assert(offsetof(AVReadResult, kind) == 20, "AVReadResult.kind");

static_assert(sizeof(TimeLineItemDesc) == 68, "TimeLineItemDesc size");
static_assert(offsetof(TimeLineItemDesc, replace_audio_loop) == 16, "TimeLineItemDesc.loop");
static_assert(offsetof(TimeLineItemDesc, trim_start) == 20, "TimeLineItemDesc.trim_start");
// The four crop words fill 28 to 43, up to the next asserted offset at 44. Their order within the
// group is not asserted, so keep it left, top, right, bottom.
static_assert(offsetof(TimeLineItemDesc, crop_left) == 28, "TimeLineItemDesc.crop_left");
static_assert(offsetof(TimeLineItemDesc, trim_start_feture) == 44,
              "TimeLineItemDesc.trim_start_feture");
static_assert(offsetof(TimeLineItemDesc, pad_left) == 52, "TimeLineItemDesc.pad_left");
static_assert(offsetof(TimeLineItemDesc, pad_bottom) == 64, "TimeLineItemDesc.pad_bottom");
#endif

} // namespace layout
} // namespace Zentro
