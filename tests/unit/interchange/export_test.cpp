// Exporting: which frames an item names at a rate, the schemas an OpenTimelineIO file may hold,
// the limits of CMX 3600, and round trips that give the project back.
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "interchange/edl_reader.h"
#include "interchange/edl_writer.h"
#include "interchange/fcp7_reader.h"
#include "interchange/fcp7_writer.h"
#include "interchange/gap_picture.h"
#include "interchange/interchange_error.h"
#include "interchange/media_finder.h"
#include "interchange/otio_reader.h"
#include "interchange/otio_writer.h"
#include "otio_text.h"
#include "tests/support/temp_dir.h"
#include "timeline/cliprow_timeline.h"

namespace InterchangeTest
{
namespace
{

using Interchange::Rational;
using Zentro::CCliprowTimeLine;
using Zentro::TimeLineItem;

// Numerator in the high 32 bits, denominator in the low ones: Packed(24, 1) is 103079215105. The
// cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Packed(uint32_t num, uint32_t den)
{
    return (static_cast<uint64_t>(num) << 32) | den;
}

// Adds an item and returns a reference to it for further settings. The item is allocated on its
// own, so the reference stays good while more items are added. Trims and duration are in
// milliseconds, and the default duration of 100 s leaves room for the short trims used here.
TimeLineItem& AddItem(CCliprowTimeLine& t, const std::string& source, uint32_t start, uint32_t end,
                      uint64_t rate = Packed(25, 1), uint32_t duration = 100000)
{
    auto item = std::make_unique<TimeLineItem>();
    item->source = source;
    item->trim_start = start;
    item->trim_end = end;
    item->info.org_framerate = rate;
    item->info.org_duration = duration;
    item->info.org_width = 320;
    item->info.org_height = 240;
    // Comes after the trims and media properties it works from. A test that later changes trims or
    // fingerprints has to call it again.
    item->UpdatePlayDuration();
    t.items.push_back(std::move(item));
    return *t.items.back();
}

// The project as text, so that two timelines can be compared whole, without naming each attribute.
// It leaves the file at the given path, so two projects under comparison need different paths.
std::string ProjectText(const CCliprowTimeLine& t, const std::string& path)
{
    t.WriteProject(path.c_str());
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InterchangeExport, ItemsNameThePlayersFramesAtTheirRate)
{
    CCliprowTimeLine t(nullptr);
    t.fps = 29.97;
    const uint64_t ntsc = Packed(30000, 1001);
    // The end, 62996 ms, is frame 1888 by the same rule, which makes 30 frames.
    AddItem(t, "a.mov", 61995, 62996, ntsc);        // 1857.99 frames: the frame at 61995 ms is 1858
    // The out point follows the same rule: 2010 ms is 48.24 frames, so frame 49 is the first one
    // left out, and 49 - 25 = 24.
    AddItem(t, "b.mov", 1010, 2010, Packed(24, 1)); // the first frame at or after 1010 ms: 25
    TimeLineItem& accurate = AddItem(t, "c.mov", 416, 833, Packed(24, 1));
    // Setting the fingerprints makes the end frame part of the item. Frame 10 starts at 416.67 ms
    // and frame 20 at 833.33 ms, which the trims hold truncated, so 11 frames play instead of 10.
    accurate.trim_start_feture = 1;
    accurate.trim_end_feture = 2;
    accurate.UpdatePlayDuration(); // frames 10 to 20, the end frame counted
    TimeLineItem& missing = AddItem(t, "gone.mov", 0, Zentro::kTrimToEnd, 0, 0);
    missing.source_missing = true;
    // The empty Rational leaves the choice of rate to the timeline, whose 29.97 must become
    // exactly 30000/1001. The clips keep counting in their own media's rate.
    const auto plan = Interchange::PlanExport(t, "", "out.otio", Rational(), nullptr);
    EXPECT_EQ(Rational(30000, 1001), plan.rate);
    ASSERT_EQ(4u, plan.clips.size());
    EXPECT_EQ(1858, plan.clips[0].start);
    EXPECT_EQ(30, plan.clips[0].duration);
    EXPECT_EQ(25, plan.clips[1].start);
    EXPECT_EQ(24, plan.clips[1].duration);
    EXPECT_EQ(10, plan.clips[2].start);
    EXPECT_EQ(11, plan.clips[2].duration);
    // 459 x 29.97 / 1000 is 13.76, rounded to 14. The source count (11 at 24 fps) and the record
    // count are in different rates and must not be mixed.
    EXPECT_EQ(14, plan.clips[2].record_frames); // 459 ms at the timeline's 29.97
    EXPECT_EQ(0, plan.clips[3].duration);
    EXPECT_TRUE(plan.notes.Mentions("item 3 (gone.mov): its length is not known"));
}

// Only the released schemas, and nothing but Effect.1 inside effects: OTIO's own reader
// refuses any other.
TEST(InterchangeExport, OtioHoldsReleasedSchemasOnly)
{
    const TestSupport::TempDir dir;
    {
        // The stream is a temporary that closes at the end of the statement, so the picture is
        // complete on disk before the plan is made.
        std::ofstream(dir.File(Interchange::kGapPictureName), std::ios::binary)
            << Interchange::GapPictureBytes();
    }
    CCliprowTimeLine t(nullptr);
    t.source_dir = dir.Path();
    t.fps = 25;
    TimeLineItem& clip = AddItem(t, "a.mov", 0, 1000);
    // The effect, the marker, the gap and the missing source below are there to bring out the
    // schemas that a plain clip would not.
    clip.effects.push_back({"blur", 0, 500, {{"radius", "3"}}});
    clip.markers.push_back({"look", 400, 0, "RED", "here"});
    Interchange::MakeGapItem(500, &AddItem(t, Interchange::kGapPictureName, 0, 500));
    AddItem(t, "missing:shot", 0, 1000);
    const auto plan =
        Interchange::PlanExport(t, dir.Path(), dir.File("x.otio"), Rational(), nullptr);
    const std::string text = Interchange::WriteOtio(t, plan);

    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    std::set<std::string> schemas;
    // A list of values still to visit takes the place of recursion. The pointers stay valid
    // because the document is not changed during the walk.
    std::vector<const rapidjson::Value*> pending = {&doc};
    while (!pending.empty())
    {
        const rapidjson::Value* v = pending.back();
        pending.pop_back();
        if (v->IsObject())
        {
            if (v->HasMember("OTIO_SCHEMA"))
                schemas.insert((*v)["OTIO_SCHEMA"].GetString());
            // Matches a member of this name at any depth, metadata included. An entry without an
            // OTIO_SCHEMA would break the lookup below, so keep that in mind when adding test data
            // with effects elsewhere.
            if (v->HasMember("effects"))
            {
                for (const auto& effect : (*v)["effects"].GetArray())
                    EXPECT_STREQ("Effect.1", effect["OTIO_SCHEMA"].GetString());
            }
            for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it)
                pending.push_back(&it->value);
        }
        else if (v->IsArray())
            for (const auto& child : v->GetArray())
                pending.push_back(&child);
    }
    // A list of what is allowed, not of what must appear: an entry the file does not use fails
    // nothing.
    const std::set<std::string> released = {
        "Timeline.1",        "Stack.1",  "Track.1",     "Clip.2",         "Gap.1",
        "Effect.1",          "Marker.2", "TimeRange.1", "RationalTime.1", "ExternalReference.1",
        "MissingReference.1"};
    for (const std::string& schema : schemas)
        EXPECT_EQ(1u, released.count(schema)) << schema;
    // Without these two checks, the test would still pass if the gap or the missing item were
    // written as an ordinary clip.
    EXPECT_EQ(1u, schemas.count("Gap.1"));
    EXPECT_EQ(1u, schemas.count("MissingReference.1"));
}

// Every attribute of every item and of the timeline comes back from an .otio export.
TEST(InterchangeExport, OtioRoundTripGivesTheSameProject)
{
    const TestSupport::TempDir dir;
    {
        std::ofstream(dir.File(Interchange::kGapPictureName), std::ios::binary)
            << Interchange::GapPictureBytes();
    }
    CCliprowTimeLine t(nullptr);
    t.source_dir = dir.Path();
    t.mode = Zentro::kModeVideoAudio;
    t.width = 640;
    t.height = 360;
    t.pix_fmt = 0;
    t.fps = 23.976;
    t.samplerate = 48000;
    t.channels = 2;
    t.sampleformat = 3;
    t.replace_audio_source = "music.m4a";
    t.replace_audio_loop = true;
    // Values are set away from the ordinary wherever possible, since an attribute left at its
    // default would compare equal even if the export lost it. A new attribute needs a line here to
    // be covered.
    TimeLineItem& a = AddItem(t, "clips/a.mov?astreamid=1", 417, 3000, Packed(24000, 1001));
    a.source_importer = "FFmpegImporter";
    a.trim_start_feture = 123456;
    a.trim_end_feture = 654321;
    a.crop_left = 2, a.crop_top = 8, a.crop_right = 4, a.crop_bottom = 6;
    a.pad_left = 10, a.pad_bottom = 12;
    a.deinterlace = 1;
    a.sound_scale = 0.75;
    a.audio_fadein = 300;
    a.audio_fadeout = 150;
    a.replace_audio_source = "voice.wav";
    a.replace_audio_importer = "FFmpegImporter";
    a.replace_audio_loop = true;
    a.replace_audio_trim_start = 100;
    a.replace_audio_trim_end = 900;
    a.extern_subtitle_path = "subs/a.srt";
    a.info.org_samplerate = 44100;
    a.info.org_channels = 1;
    a.info.org_aspect = 1778;
    a.effects.push_back({"blur", 100, 500, {{"radius", "3"}}});
    a.effects.push_back({"lavfi", 0, -1, {{"graph", "hflip"}}});
    Zentro::ItemWatermark w;
    w.source = "logo.png";
    w.text = "hello";
    w.x = -5, w.y = 7, w.xAlign = 2, w.yAlign = 0, w.width = 64, w.zIndex = 3;
    w.x_end = 100, w.run_start_time = 0, w.run_end_time = 1000;
    w.watermark_transparent_begin = 10, w.watermark_transparent_end = 90;
    w.any_shape_watermark_mask_path = "mask.png";
    // The parameters come second in a watermark's effect, but last in the item effects above.
    w.effects.push_back({"fadein", {{"duration", "300"}}, 0, -2});
    a.watermarks.push_back(w);
    a.markers.push_back({"fix", 1000, 500, "RED", "grade this"});
    // Repeated because AddItem worked out the play duration before the fingerprints were set.
    a.UpdatePlayDuration();
    // 777 ms is 18.63 frames at 23.976, so whole frames alone could not give this length back.
    Interchange::MakeGapItem(777, &AddItem(t, Interchange::kGapPictureName, 0, 777));
    // An open end has to return as kTrimToEnd and not as the 4000 ms it amounts to.
    AddItem(t, "b.mkv", 0, Zentro::kTrimToEnd, Packed(25, 1), 4000);
    AddItem(t, "missing:lost shot", 0, 2000, 0, 0).source_missing = true;

    const std::string otio = dir.File("cut.otio");
    const auto plan = Interchange::PlanExport(t, dir.Path(), otio, Rational(), nullptr);
    const std::string text = Interchange::WriteOtio(t, plan);
    // The text goes straight from the writer to the reader, and the .otio path serves only as a
    // name. Both sides use the same directory, so that relative sources come out the same.
    const auto back = Interchange::BuildTimeline(Interchange::ReadOtio(text, otio), dir.Path(),
                                                 Interchange::ImportOptions(), nullptr);
    EXPECT_EQ(ProjectText(t, dir.File("before.crix")),
              ProjectText(*back.timeline, dir.File("after.crix")));
    // Equal projects are not enough: this note would mean that the reader took the stored
    // attributes for outdated, and its own export must not look edited.
    EXPECT_FALSE(back.notes.Mentions("changed since crix wrote it"));
}

TEST(InterchangeExport, EdlKeepsCmx3600Limits)
{
    CCliprowTimeLine t(nullptr);
    t.fps = 29.97;
    // At 29.97 the trims fall on whole frames, 1001 ms being 30 frames and 3003 ms being 90, so
    // the timecodes below come out even.
    TimeLineItem& a = AddItem(t, "media/Very Long Clip Name.mov", 1001, 3003, Packed(30000, 1001));
    a.audio_fadein = 100;
    // The marker's time counts from the start of its item: 30 frames after the record start of
    // 01:00:00;00 is 01:00:01;00. Its empty color is written as WHITE.
    a.markers.push_back({"look", 1001, 0, "", ""});
    const TestSupport::TempDir dir;
    {
        std::ofstream(dir.File(Interchange::kGapPictureName), std::ios::binary)
            << Interchange::GapPictureBytes();
    }
    t.source_dir = dir.Path();
    Interchange::MakeGapItem(1001, &AddItem(t, Interchange::kGapPictureName, 0, 1001));
    Interchange::Notes notes;
    const std::string edl = Interchange::WriteEdl(
        Interchange::PlanExport(t, dir.Path(), dir.File("x.edl"), Rational(), nullptr), notes);
    // Compared as a whole, so spacing and line order count too. The reel is the file name cut to
    // eight characters with spaces made underscores, and the full name survives in the comment
    // lines.
    EXPECT_EQ("TITLE: x\nFCM: DROP FRAME\n"
              "001  Very_Lon AA/V  C        00:00:01;00 00:00:03;00 01:00:00;00 01:00:02;00\n"
              "* FROM CLIP NAME: Very Long Clip Name.mov\n"
              "* SOURCE FILE: media/Very Long Clip Name.mov\n"
              "* LOC: 01:00:01;00 WHITE look\n"
              "002  BL       V     C        00:00:00;00 00:00:01;00 01:00:02;00 01:00:03;00\n",
              edl);
    EXPECT_TRUE(notes.Mentions("not in the EDL, which holds only the cut: fades"));

    CCliprowTimeLine many(nullptr);
    many.fps = 25;
    // One event more than fits. Each item is a single frame at 25 fps, which keeps the total
    // length far from the other limit.
    for (int i = 0; i < 1000; ++i)
        AddItem(many, "a.mov", 0, 40);
    std::string message;
    EXPECT_EQ(Interchange::kErrDoesNotFit,
              ErrorOf(
                  [&] {
                      Interchange::WriteEdl(
                          Interchange::PlanExport(many, "", "x.edl", Rational(), nullptr), notes);
                  },
                  &message));
    EXPECT_NE(std::string::npos, message.find("at most 999 events")) << message;
    CCliprowTimeLine day(nullptr);
    day.fps = 25;
    // The record starts at 01:00:00:00, so 23 hours of content already reach 24:00:00:00. The
    // media is given 24 hours so that its own length is not what fails.
    AddItem(day, "a.mov", 0, 23 * 3600 * 1000, Packed(25, 1), 24 * 3600 * 1000);
    EXPECT_EQ(Interchange::kErrDoesNotFit,
              ErrorOf(
                  [&] {
                      Interchange::WriteEdl(
                          Interchange::PlanExport(day, "", "x.edl", Rational(), nullptr), notes);
                  },
                  &message));
    EXPECT_NE(std::string::npos, message.find("passes 24 hours")) << message;
    CCliprowTimeLine odd(nullptr);
    // Timecode needs whole frames per second, which 12.5 does not offer.
    odd.fps = 12.5;
    AddItem(odd, "a.mov", 0, 40);
    EXPECT_EQ(Interchange::kErrDoesNotFit,
              ErrorOf(
                  [&] {
                      Interchange::WriteEdl(
                          Interchange::PlanExport(odd, "", "x.edl", Rational(), nullptr), notes);
                  }));
}

// The cut survives an EDL and an FCP7 XML: the same items at the same frames.
TEST(InterchangeExport, EdlAndFcp7RoundTripsKeepTheCut)
{
    const TestSupport::TempDir dir;
    CCliprowTimeLine t(nullptr);
    t.source_dir = dir.Path();
    t.fps = 24;
    AddItem(t, "a.mov", 125, 1125, Packed(24, 1));
    // A single frame: 41 and 83 are the truncated times of frames 1 and 2 at 24 fps.
    AddItem(t, "b.mov", 41, 83, Packed(24, 1));
    AddItem(t, "c.mov", 0, 2000, Packed(24, 1));
    for (const char* name : {"x.edl", "x.xml"})
    {
        Interchange::Notes notes;
        const auto plan =
            Interchange::PlanExport(t, dir.Path(), dir.File(name), Rational(), nullptr);
        const bool edl = std::string(name) == "x.edl";
        const std::string text =
            edl ? Interchange::WriteEdl(plan, notes) : Interchange::WriteFcp7(t, plan, notes);
        // The EDL reader is handed the rate, while the FCP7 reader has to find it in the text.
        const auto model = edl ? Interchange::ReadEdl(text, name, Rational(24))
                               : Interchange::ReadFcp7(text, name);
        // The first item loses a millisecond, 1124 for 1125. b.mov's first picture is written 41
        // for 41.67, which puts the cut at 999.33 ms, truncated to 999, and 125 + 999 = 1124.
        const auto back =
            Interchange::BuildTimeline(model, dir.Path(), Interchange::ImportOptions(), nullptr);
        // The same first frames; each share within a millisecond of the frames it holds.
        EXPECT_EQ((std::vector<std::string>{"125..1124", "41..83", "0..2000"}), Trims(back))
            << name;
        ASSERT_EQ(3u, back.timeline->items.size());
        // Only the file name is compared, as the directory part of the source is not what this
        // test is about.
        EXPECT_EQ("b.mov", Interchange::FileNameOf(back.timeline->items[1]->source)) << name;
    }
}

} // namespace
} // namespace InterchangeTest
