// The block form of a watermark (WatermarkDesc) in both directions.
#include <cstring>

#include <gtest/gtest.h>

#include "timeline/timeline_item.h"

namespace cliprow_test
{
namespace
{

using Zentro::ItemWatermark;
using Zentro::WatermarkDesc;

// Builds the sample the tests below start from. The numbers all differ, so two fields swapped by
// FillDesc or ReadDesc give a wrong value instead of passing unnoticed. x is negative and height
// is the largest unsigned 16-bit value, because the two must be widened differently on the way
// back.
ItemWatermark NumberedWatermark()
{
    ItemWatermark w;
    w.watermark_item_offset = 1;
    w.duration = 2;
    w.start = 3;
    w.zIndex = 4;
    w.loop = true;
    w.x = -10;
    w.y = 20;
    w.xAlign = 5;
    w.yAlign = 6;
    w.width = 320;
    w.height = 65535;
    w.any_shape_watermark_mask_path = "mask.png";
    w.any_shape_watermark_mask_ring_path = "ring.png";
    w.x_end = 7;
    w.y_end = 8;
    w.run_start_time = 9;
    w.run_end_time = 10;
    w.watermark_transparent_begin = 11;
    w.watermark_transparent_end = 12;
    return w;
}

TEST(WatermarkDesc, FillThenReadGivesTheSameWatermark)
{
    const ItemWatermark original = NumberedWatermark();
    WatermarkDesc desc;
    // A nonzero pattern goes in first, so that a checked field FillDesc failed to write would hold
    // 0xAB bytes and not a zero or leftover that happens to look right.
    std::memset(&desc, 0xAB, sizeof desc);
    original.FillDesc(&desc);

    EXPECT_EQ(desc.watermark_item_offset, 1);
    EXPECT_EQ(desc.duration, 2);
    EXPECT_EQ(desc.start, 3);
    EXPECT_EQ(desc.zIndex, 4);
    EXPECT_EQ(desc.loop, 1u);
    // The cast compares the raw bits: -10 in 16 bits is 65536 - 10 = 65526, or 0xFFF6.
    EXPECT_EQ(static_cast<uint16_t>(desc.x), 0xFFF6);
    EXPECT_EQ(desc.y, 20);
    EXPECT_EQ(desc.width, 320);
    EXPECT_EQ(desc.height, 0xFFFF);
    EXPECT_STREQ(desc.any_shape_watermark_mask_path, "mask.png");
    EXPECT_STREQ(desc.any_shape_watermark_mask_ring_path, "ring.png");
    EXPECT_EQ(desc.watermark_transparent_end, 12);

    // The way back also covers the fields not looked at in the block above, such as xAlign, x_end
    // and run_start_time.
    ItemWatermark read;
    read.ReadDesc(desc);
    EXPECT_EQ(read.watermark_item_offset, 1);
    EXPECT_EQ(read.duration, 2);
    EXPECT_EQ(read.start, 3);
    EXPECT_EQ(read.zIndex, 4);
    EXPECT_TRUE(read.loop);
    EXPECT_EQ(read.x, -10); // widened with its sign
    EXPECT_EQ(read.y, 20);
    EXPECT_EQ(read.xAlign, 5);
    EXPECT_EQ(read.yAlign, 6);
    EXPECT_EQ(read.width, 320);
    EXPECT_EQ(read.height, 65535); // widened with zeros
    EXPECT_EQ(read.any_shape_watermark_mask_path, "mask.png");
    EXPECT_EQ(read.any_shape_watermark_mask_ring_path, "ring.png");
    EXPECT_EQ(read.x_end, 7);
    EXPECT_EQ(read.y_end, 8);
    EXPECT_EQ(read.run_start_time, 9);
    EXPECT_EQ(read.run_end_time, 10);
    EXPECT_EQ(read.watermark_transparent_begin, 11);
    EXPECT_EQ(read.watermark_transparent_end, 12);
}

TEST(WatermarkDesc, FillKeepsTheLow16BitsOfPositionAndSize)
{
    ItemWatermark w = NumberedWatermark();
    // Values out of range wrap and are not clamped: 70000 - 65536 = 4464 (0x1170), -70000 + 2 *
    // 65536 = 61072 (0xEE90), and 65536 becomes 0 rather than 65535.
    w.x = 70000;      // 0x11170
    w.y = -70000;     // low 16 bits 0xEE90
    w.width = 70000;  // 4464
    w.height = 65536; // 0
    w.loop = false;
    WatermarkDesc desc;
    w.FillDesc(&desc);
    EXPECT_EQ(static_cast<uint16_t>(desc.x), 0x1170);
    EXPECT_EQ(static_cast<uint16_t>(desc.y), 0xEE90);
    EXPECT_EQ(desc.width, 4464);
    EXPECT_EQ(desc.height, 0);
    EXPECT_EQ(desc.loop, 0u);
}

TEST(WatermarkDesc, LongPathsAreCutToFitTheirField)
{
    // A path field has 512 bytes, the last needed for the terminating zero. So 511 characters just
    // fit, 512 is the first length to lose one, and the longer ones must end at the same 511.
    for (size_t length : {511u, 512u, 600u, 5000u})
    {
        ItemWatermark w = NumberedWatermark();
        w.any_shape_watermark_mask_path.assign(length, 'm');
        w.any_shape_watermark_mask_ring_path.assign(length, 'r');
        w.x_end = 77;
        WatermarkDesc desc;
        w.FillDesc(&desc);
        EXPECT_EQ(std::strlen(desc.any_shape_watermark_mask_path), 511u) << length;
        EXPECT_EQ(std::strlen(desc.any_shape_watermark_mask_ring_path), 511u) << length;
        EXPECT_EQ(desc.any_shape_watermark_mask_path[0], 'm');
        // The neighbouring fields are untouched by the paths.
        EXPECT_EQ(desc.height, 0xFFFF) << length;
        EXPECT_EQ(desc.x_end, 77) << length;
    }
}

TEST(WatermarkDesc, ReadStopsAtTheFieldEndWhenTheZeroIsMissing)
{
    WatermarkDesc desc;
    NumberedWatermark().FillDesc(&desc);
    // Overwrites the whole field, terminator included, so only the field's size can end the read.
    std::memset(desc.any_shape_watermark_mask_path, 'p', sizeof desc.any_shape_watermark_mask_path);
    // A zero in the first byte makes the path empty, even though the rest of "ring.png" still lies
    // behind it.
    desc.any_shape_watermark_mask_ring_path[0] = '\0';
    ItemWatermark read;
    read.ReadDesc(desc);
    EXPECT_EQ(read.any_shape_watermark_mask_path, std::string(512, 'p'));
    EXPECT_EQ(read.any_shape_watermark_mask_ring_path, "");
}

} // namespace
} // namespace cliprow_test
