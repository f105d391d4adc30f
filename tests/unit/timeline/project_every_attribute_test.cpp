// A project that sets every attribute the format has, read and saved again: the saved text is
// fixed byte for byte (attribute order, number forms, what is left out at its default), so a
// change to how one element's attributes are read or written shows here. And elements without
// attributes read as records that were never set: the file's defaults are the records' own.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"

namespace Zentro
{
namespace
{

using test::ProjectReader;

// Every attribute of every element, in another order than the writer's and partly in forms
// the writer never produces: a watermark's read-only source_importer, numbers past 16 bits in
// 16-bit fields, times out of range, a repeated parameter, parameters and effects the reader
// skips, a watermark without a source, markers ahead of the elements the writer puts first.
const char kEveryAttribute[] = R"(<?xml version="1.0"?>
<crix>
  <timeline sampleformat="9" littlendian="0" channels="6" samplerate="48000" pix_fmt="30"
            fps="29.97" height="1080" width="1920" mode="1" replace_audio_loop="1"
            replace_audio_importer="Wav" replace_audio_source="music &amp; more.wav">
    <item extern_subtitle_path="talk.srt" replace_audio_trim_end="9000"
          replace_audio_trim_start="250" org_framerate="128849018881001" org_channels="2"
          org_samplerate="44100" org_duration="60000" org_height="1080" org_width="1920"
          org_aspect="1778" audio_fadeout="800" audio_fadein="500" sound_scale="0.75"
          deinterlace="1" replace_audio_loop="1" replace_audio_importer="Aac"
          source_importer="FFmpeg" pad_bottom="4" pad_right="3" pad_left="1" pad_top="2"
          crop_bottom="8" crop_right="7" crop_top="6" crop_left="5" trim_end_feture="3735928559"
          trim_end="20000" trim_start_feture="17" trim_start="1500"
          replace_audio_source="voice.m4a" source="clip one.mp4">
      <markers>
        <marker comment="focus &lt;soft&gt;" color="RED" duration="500" start="1200"
                name="take &quot;2&quot;"/>
        <marker start="-40" duration="-1" name="point"/>
        <marker/>
      </markers>
      <video_effects>
        <effect duration="2000" start="100" name="blur">
          <param value="3" name="radius"/>
          <param name="radius" value="9"/>
          <param name="alpha"/>
          <param name="beta" value=""/>
        </effect>
        <effect name="grayscale"/>
        <effect start="5"/>
      </video_effects>
      <watermarks>
        <watermark watermark_transparent_end="12" watermark_transparent_begin="11"
                   any_shape_watermark_mask_ring_path="ring.png"
                   any_shape_watermark_mask_path="mask.png" run_end_time="10" run_start_time="9"
                   y_end="8" x_end="7" zIndex="3" yAlign="2" xAlign="1" y="-6" x="-5"
                   height="70000" width="96" watermark_item_offset="-20" duration="4000"
                   start="100" text="caption" loop="0" source_importer="Image"
                   source="http://example.com/logo.png">
          <video_effects>
            <effect name="fade"><param name="k" value="v"/></effect>
            <effect name="spin" start="40" duration="-1"/>
          </video_effects>
        </watermark>
        <watermark text="no source"/>
        <watermark source="logo.png"/>
      </watermarks>
    </item>
    <item source="plain.mp4" trim_end="4294967295" width="70000" crop_left="65541"
          trim_start="3000000000" replace_audio_trim_start="-5" replace_audio_trim_end="-1"
          sound_scale="nan"/>
  </timeline>
</crix>
)";

// What the writer makes of kEveryAttribute.
const char kEveryAttributeSaved[] = R"(<crix>
    <timeline replace_audio_loop="1" mode="1" width="1920" height="1080" fps="29.970000" pix_fmt="30" samplerate="48000" channels="6" littlendian="0" sampleformat="9" replace_audio_source="music &amp; more.wav" replace_audio_importer="Wav">
        <item source="clip one.mp4" replace_audio_source="voice.m4a" trim_start="1500" trim_start_feture="17" trim_end="20000" trim_end_feture="-559038737" crop_left="5" crop_top="6" crop_right="7" crop_bottom="8" pad_left="1" pad_top="2" pad_right="3" pad_bottom="4" source_importer="FFmpeg" replace_audio_importer="Aac" replace_audio_loop="1" deinterlace="1" sound_scale="0.750000" audio_fadein="500" audio_fadeout="800" org_aspect="1778" org_width="1920" org_height="1080" org_duration="60000" org_samplerate="44100" org_channels="2" org_framerate="128849018881001" replace_audio_trim_start="250" replace_audio_trim_end="9000" extern_subtitle_path="talk.srt">
            <video_effects>
                <effect name="blur" start="100" duration="2000">
                    <param name="beta" value=""/>
                    <param name="radius" value="3"/>
                </effect>
                <effect name="grayscale"/>
            </video_effects>
            <watermarks>
                <watermark source="Image://http://example.com/logo.png" text="caption" loop="0" start="100" duration="4000" watermark_item_offset="-20" width="96" height="70000" x="-5" y="-6" xAlign="1" yAlign="2" zIndex="3" x_end="7" y_end="8" run_start_time="9" run_end_time="10" any_shape_watermark_mask_path="mask.png" any_shape_watermark_mask_ring_path="ring.png" watermark_transparent_begin="11" watermark_transparent_end="12">
                    <video_effects>
                        <effect name="fade" start="0" duration="-2">
                            <param name="k" value="v"/>
                        </effect>
                        <effect name="spin" start="40" duration="-1"/>
                    </video_effects>
                </watermark>
                <watermark source="logo.png" text="" loop="1" start="0" duration="-2" watermark_item_offset="0" width="65535" height="65535" x="0" y="0" xAlign="0" yAlign="3" zIndex="-1" x_end="-1" y_end="-1" run_start_time="-1" run_end_time="-1" any_shape_watermark_mask_path="" any_shape_watermark_mask_ring_path="" watermark_transparent_begin="-1" watermark_transparent_end="-1"/>
            </watermarks>
            <markers>
                <marker name="take &quot;2&quot;" start="1200" duration="500" color="RED" comment="focus &lt;soft&gt;"/>
                <marker name="point" start="0" duration="0"/>
                <marker name="" start="0" duration="0"/>
            </markers>
        </item>
        <item source="plain.mp4" replace_audio_source="" trim_start="0" trim_start_feture="0" trim_end="-1" trim_end_feture="0" crop_left="5" crop_top="0" crop_right="0" crop_bottom="0" pad_left="0" pad_top="0" pad_right="0" pad_bottom="0" source_importer="" replace_audio_importer="" replace_audio_loop="0" deinterlace="0" replace_audio_trim_start="0" replace_audio_trim_end="-1" extern_subtitle_path=""/>
    </timeline>
</crix>
)";

// Two passes go through separate timelines: the hand-written text is loaded and saved, then that
// result is loaded and saved again. The first pass shows what reading and writing make of odd
// input, the second that their output is stable. A deliberate change to the format therefore needs
// kEveryAttributeSaved updated, and the new text must itself survive being read again.
TEST_F(ProjectReader, EveryAttributeSavesAsTheWriterAlwaysHas)
{
    // Numbers out of range do not all end the same way. By the time they are saved,
    // trim_end_feture 3735928559 has wrapped to -559038737 (less 2^32) and crop_left 65541 to 5
    // (less 65536), while trim_start 3000000000 and the marker start -40 have become 0. A
    // watermark's height of 70000 is kept whole.
    LoadText(kEveryAttribute);
    ExpectLoaded();
    const std::string saved = dir_.File("saved.crix");
    timeline_.Save(saved.c_str());
    ExpectLoaded();
    EXPECT_EQ(kEveryAttributeSaved, test::ReadText(saved));

    // And the saved text is a fixed point: read and saved again it stays the same.
    CCliprowTimeLine reread(nullptr);
    // A fresh timeline makes the second pass depend on the saved file alone, with nothing carried
    // over from timeline_.
    reread.Load(saved.c_str());
    // The second save gets its own file name. Written over the first, a save that did nothing
    // would leave the old text in place and the comparison below would still pass.
    const std::string again = dir_.File("again.crix");
    reread.Save(again.c_str());
    ExpectLoaded();
    EXPECT_EQ(kEveryAttributeSaved, test::ReadText(again));
    // The timelines must agree as well as their files, although they were read from different
    // text. The second item's sound_scale, for one, was nan in the first reading and is absent in
    // the second.
    EXPECT_EQ(test::Describe(timeline_), test::Describe(reread));
}

// One timeline comes from nearly bare XML, the other is built by hand without the reader, and
// their descriptions must match. A default changed in a record but not in the reader, or the other
// way round, is meant to show up as a difference.
TEST_F(ProjectReader, ElementsWithoutAttributesReadAsNewRecords)
{
    // The effect names and the watermark source are the only attributes given, because the reader
    // skips those elements without them. A marker needs none. Effects appear under both the item
    // and the watermark, since the two places are saved differently.
    LoadText("<crix><timeline><item><video_effects><effect name=\"e\"/></video_effects>"
             "<watermarks><watermark source=\"w\"><video_effects><effect name=\"f\"/>"
             "</video_effects></watermark></watermarks><markers><marker/></markers></item>"
             "</timeline></crix>");
    ExpectLoaded();

    CCliprowTimeLine expected(nullptr);
    auto item = std::make_unique<TimeLineItem>();
    // Default construction supplies each field, and only what the XML names is then assigned.
    // Setting anything more here would hide a difference in defaults.
    item->effects.emplace_back();
    item->effects[0].name = "e";
    item->watermarks.emplace_back();
    item->watermarks[0].source = "w";
    item->watermarks[0].effects.emplace_back();
    item->watermarks[0].effects[0].name = "f";
    item->markers.emplace_back();
    // The item must be filled before this line: the move hands it to the timeline and leaves the
    // local pointer null.
    expected.items.push_back(std::move(item));
    // Defaults are not all zero: a watermark with only a source saves with width 65535, yAlign 3
    // and duration -2 in the text above, so reading absent attributes as 0 would not equal leaving
    // the record alone.
    EXPECT_EQ(test::Describe(expected), test::Describe(timeline_));
}

} // namespace
} // namespace Zentro
