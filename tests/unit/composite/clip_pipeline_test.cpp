// Opening an item's clip for the sequential source (streams switched off, failures that skip
// the item, replacement audio, still images, subtitles, watermarks, video effects, the clip
// reader and crop/pad) and the per-frame video chain.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composite/cliprow_av_source.h"
#include "trim/accurate_trimmed_av_source.h"
#include "trim/trimmed_av_source.h"
#include "unit/composite/composite_test_support.h"
#include "unit/support/log_capture.h"

namespace cliprow_test
{
namespace
{

using Zentro::CCliprowAVSource;
using Zentro::TimeLineItem;

// What the subtitle overlay double saw; the loader hands out one overlay per call.
struct OverlayRecord
{
    // The time each frame carried when it reached the overlay, noted before the double overwrites
    // it.
    std::vector<int32_t> frame_times;
    std::vector<std::string> opened;
    int32_t resets = 0;
    int32_t state = Zentro::kOverlayReady;
    // Counts calls of the loader, including those that return no overlay, since the count goes up
    // before availability is looked at.
    int32_t loads = 0;
    bool available = true;
};
// Held outside the overlay object because the loader is a plain function that cannot carry test
// state, and because the record must outlive an overlay that deletes itself. The fixture's SetUp
// puts it back to defaults; a test that changes it halfway resets it itself.
OverlayRecord g_overlay;

// The object has no data of its own: what it sees and the state it reports live in g_overlay, so a
// test can still check them once the source has released the overlay. Release deletes the object,
// so it must come from new and must not be touched after that call.
class RecordingOverlay final : public Zentro::IAVCaptionOverlay
{
public:
    void Release() override { delete this; }
    int32_t GetState() override { return g_overlay.state; }
    void Open(const char* path) override { g_overlay.opened.push_back(path); }
    void Reserved3() override {}
    void Reserved4() override {}
    void Reset() override { ++g_overlay.resets; }
    Zentro::IRawVideoFrame* Overlay(Zentro::IRawVideoFrame* frame) override
    {
        // The time has to be noted before the next line replaces it with -1, or the tests would
        // lose the value the source handed in.
        g_overlay.frame_times.push_back(frame->GetTime());
        frame->SetTime(-1); // whatever the overlay leaves, the source puts the time back
        return frame;
    }
};

// Matches the loader signature the source's constructor takes. A null return stands for an overlay
// that cannot be made; otherwise the caller owns the new object and gives it back through Release.
Zentro::IAVCaptionOverlay* LoadRecordingOverlay(Zentro::IAVHost*)
{
    ++g_overlay.loads;
    return g_overlay.available ? new RecordingOverlay : nullptr;
}

class ClipPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlaybackWorld();
        g_overlay = OverlayRecord();
        // At 25 frames per second one picture slot is 40 ms, the step behind the frame counts and
        // times in these tests: 400 ms gives 10 frames, 1000 ms gives 25.
        timeline.fps = 25.0;
    }

    // The caller owns the result and puts it in a SourcePtr. The tests finish host and timeline
    // first: replacement audio for the whole timeline is opened during construction, while an
    // item's clip is opened by the first read that needs it.
    CCliprowAVSource* Make()
    {
        return new CCliprowAVSource(&host, timeline, &LoadRecordingOverlay);
    }

    // Registers the source with the host and appends an item that starts at 0 and has no trim end
    // of its own (0xFFFFFFFF). The items are held by pointer, so the returned reference stays good
    // when later items make the list grow, and tests use it to set further fields before Make.
    TimeLineItem& AddItem(const std::string& source, SourceScript script, uint32_t length = 1000)
    {
        host.AddSource(source, script);
        timeline.items.push_back(MakeItem(source, 0, 0xFFFFFFFFu, length));
        return *timeline.items.back();
    }

    // Registers the host's watermark compositor object.
    void AddWatermarkCompositor()
    {
        // An object of kind 1 is taken as a watermark compositor; the same kind is refused when it
        // is named as a video effect, as the effects test shows.
        ObjectScript compositor;
        compositor.kind = 1;
        compositor.compositor = true;
        host.AddObject("VideoComposite", compositor);
    }

    // Reads the item through the source's own timeline, where the results of opening are found
    // (opened clip, reader, missing flags). The cast is unchecked, so the argument must really be
    // a CCliprowAVSource.
    static const TimeLineItem& ItemOf(Zentro::IAVSource* source, size_t index)
    {
        return *static_cast<CCliprowAVSource*>(source)->timeline().items[index];
    }

    // Declared before the timeline, which takes its address: members are built in this order and
    // destroyed in reverse, so the host outlives the timeline.
    ScriptedHost host;
    Zentro::CCliprowTimeLine timeline{&host};
};

struct OpenFailureCase
{
    const char* name;
    // 0 plays both kinds of stream, 1 video without audio, 2 audio without video.
    int32_t mode;
    uint32_t host_code; // left by the host when it cannot open the source
    bool registered;    // the bad item's source is known to the host
    bool audio_only;    // the bad item's source has no video
    bool image;         // opened with the still-image importer (no property interface)
    uint32_t code;
    const char* message;
};

class OpenFailures : public ::testing::TestWithParam<OpenFailureCase>
{
};

// Two items of 1000 ms, a bad one and then a good one. The first read must succeed although the
// first clip cannot be opened: the item is filled with black and silence, the reason stays in the
// thread's error, and the good item still starts at 1000 ms instead of sliding forward to 0.
TEST_P(OpenFailures, AreRecordedAndTheItemKeepsItsShareAsBlackAndSilence)
{
    const OpenFailureCase& c = GetParam();
    ResetScriptedWorld();
    ClearThreadError();
    ScriptedHost host;
    host.unknown_source_code = c.host_code;
    Zentro::CCliprowTimeLine timeline(&host);
    timeline.mode = c.mode;
    timeline.fps = 25.0;
    // An unregistered source fails in the host itself. A registered one opens but lacks the stream
    // the mode asks for: an audio clip in video mode, or a video clip in audio mode.
    if (c.registered)
        host.AddSource("bad.mp4", c.audio_only ? AudioOnlyClip(1000) : VideoOnlyClip(1000));
    timeline.items.push_back(MakeItem("bad.mp4", 0, 0xFFFFFFFFu, 1000));
    if (c.image)
        timeline.items.back()->source_importer = "ImageImporter";
    host.AddSource("good.mp4", AvClip(1000));
    timeline.items.push_back(MakeItem("good.mp4", 0, 0xFFFFFFFFu, 1000));

    SourcePtr source(new CCliprowAVSource(&host, timeline, &LoadRecordingOverlay));
    Delivered first;
    // The clip is opened by this read, so the error is checked right after it. Reading on to the
    // end would replace it with the end-of-timeline error.
    ASSERT_TRUE(ReadOne(source.get(), &first));
    EXPECT_EQ(ThreadErrorCode(), c.code);
    EXPECT_EQ(ThreadErrorMessage(), c.message);
    const auto& items = static_cast<CCliprowAVSource*>(source.get())->timeline().items;
    // The item is not marked missing, since a missing item would give up its time. What shows the
    // failure is the empty opened_clip while the current index still stands on item 0.
    EXPECT_FALSE(items[0]->source_missing);
    EXPECT_EQ(items[0]->opened_clip, nullptr);
    EXPECT_EQ(static_cast<CCliprowAVSource*>(source.get())->current_index(), 0);
    // Its share: black pictures where they play, silence where sound plays.
    std::vector<Delivered> frames = ReadAll(source.get());
    // The first frame was taken before the bulk read and belongs to the bad item's share, so it
    // goes back in front; without it the sums below would come out short.
    frames.insert(frames.begin(), first);
    uint32_t black_slots = 0;
    double silence_ms = 0;
    for (const Delivered& d : frames)
    {
        // One black picture can stand for several slots through its repeat count, so the repeats
        // are added up rather than the frames: 1000 ms at 40 ms a slot must give 25.
        if (d.kind == Zentro::kStreamVideo && d.black)
            black_slots += d.repeat;
        // Timestamps count 100 ns units, 10000 to the millisecond, so the limit is 1000 ms, where
        // the good item begins. Samples divided by the rate give each block's length: 480 samples
        // at 48000 Hz would add 10 ms.
        if (d.kind == Zentro::kStreamAudio && d.timestamp < 1000 * 10000)
            silence_ms += d.samples * 1000.0 / d.rate;
    }
    EXPECT_EQ(black_slots, c.mode == 2 ? 0u : 25u);
    // Block lengths are whole samples, so their sum may miss 1000 ms by a small fraction; hence
    // the tolerance.
    EXPECT_NEAR(silence_ms, c.mode == 1 ? 0.0 : 1000.0, 0.05);
    // The next item plays in its own share, to the end of the timeline.
    const std::vector<Delivered> played =
        OfKind(frames, c.mode == 2 ? Zentro::kStreamAudio : Zentro::kStreamVideo);
    ASSERT_FALSE(played.empty());
    // The good item starts at 1000 ms and its last step begins at 960 ms, which gives 1960. In
    // audio mode there are no pictures to look at, so the audio timestamp is brought down to
    // milliseconds and compared with the same number.
    EXPECT_EQ(c.mode == 2 ? played.back().timestamp / 10000 : played.back().time, 1960);
}

// An error left in the error object before (a refused edit the host never read) is not the
// reason of a host call that fails without recording one: the plug-in names the failure.
TEST(OpenFailureReason, StaleErrorIsNotBlamedForASilentHostFailure)
{
    ResetScriptedWorld();
    ScriptedHost host;
    host.unknown_source_code = 0; // fails without a word
    Zentro::CCliprowTimeLine timeline(&host);
    timeline.fps = 25.0;
    timeline.items.push_back(MakeItem("bad.mp4", 0, 0xFFFFFFFFu, 1000));
    host.AddSource("good.mp4", AvClip(1000));
    timeline.items.push_back(MakeItem("good.mp4", 0, 0xFFFFFFFFu, 1000));

    SourcePtr source(new CCliprowAVSource(&host, timeline, &LoadRecordingOverlay));
    // The stale error is planted between construction and the first read, because that read opens
    // the clip. Set earlier, it could be replaced while the source is made; set later, it would
    // miss the opening altogether.
    GetKeltoException()->SetError(Zentro::kErrBadIndex, "Bad item index", 1, "earlier");
    Delivered first;
    ASSERT_TRUE(ReadOne(source.get(), &first));
    // A wrong result here would be kErrBadIndex with "Bad item index", the planted error handed on
    // as if the host had just reported it.
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrGeneral);
    EXPECT_EQ(ThreadErrorMessage(), "Can't create IAVSource from file");
}

// The three flags in each case are registered, audio_only and image, in that order. The first two
// cases differ in the host's code alone: with 0 the plug-in supplies its own code and message,
// otherwise the host's pass through unchanged. The name becomes part of the test name, so it must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Items, OpenFailures,
    ::testing::Values(OpenFailureCase{"unknown_source", 0, 0, false, false, false,
                                      Zentro::kErrGeneral, "Can't create IAVSource from file"},
                      OpenFailureCase{"host_error_passes", 0, Zentro::kErrHostOpenFailed, false,
                                      false, false, Zentro::kErrHostOpenFailed, "unknown source"},
                      OpenFailureCase{"video_mode_without_video", 1, 0, true, true, false,
                                      Zentro::kErrBadFile, "Source file has no video stream"},
                      OpenFailureCase{"audio_mode_without_audio", 2, 0, true, false, false,
                                      Zentro::kErrBadFile, "Source file has no audio stream"},
                      OpenFailureCase{"image_without_properties", 0, 0, true, false, true,
                                      Zentro::kErrGeneral,
                                      "SetImageImporterProperty faild, maybe not image importer"}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info)
    { return std::string(info.param.name); });

// A stream is switched off by adding an id of -1 to the description the host is asked to open.
// Video mode drops the clip's audio, audio mode drops its video, and replacement audio of either
// sort drops the clip's audio even in mode 0, so that two sound tracks never play together.
TEST_F(ClipPipelineTest, StreamsAreSwitchedOffByModeAndReplacementAudio)
{
    struct Case
    {
        int32_t mode;
        bool item_replacement;
        bool timeline_replacement;
        const char* expected;
    };
    for (const Case& c :
         {Case{0, false, false, "a.mp4"}, Case{1, false, false, "a.mp4?astreamid=-1"},
          Case{2, false, false, "a.mp4?vstreamid=-1"}, Case{0, true, false, "a.mp4?astreamid=-1"},
          Case{0, false, true, "a.mp4?astreamid=-1"}})
    {
        // A local host hides the fixture's one, so that open_calls starts empty for each case and
        // can be compared as a whole.
        ScriptedHost host;
        host.AddSource("a.mp4", AvClip(1000));
        host.AddSource("music.mp3", AudioOnlyClip(5000));
        Zentro::CCliprowTimeLine timeline(&host);
        timeline.mode = c.mode;
        if (c.timeline_replacement)
            timeline.replace_audio_source = "music.mp3";
        timeline.items.push_back(MakeItem("a.mp4", 0, 0xFFFFFFFFu, 1000));
        if (c.item_replacement)
            timeline.items.back()->replace_audio_source = "music.mp3";
        SourcePtr source(new CCliprowAVSource(&host, timeline, &LoadRecordingOverlay));
        Delivered d;
        // Without this read the clip would not have been opened, and the list of calls would hold
        // at most the timeline's replacement audio.
        ASSERT_TRUE(ReadOne(source.get(), &d)) << c.expected;
        std::vector<std::string> descriptions;
        for (const OpenSourceCall& call : host.open_calls)
            descriptions.push_back(call.description);
        // The replacement audio is opened without its video: timeline-wide at construction,
        // per item after the clip.
        std::vector<std::string> expected;
        // The order is part of the check. With timeline audio the list is
        // "music.mp3?vstreamid=-1", "a.mp4?astreamid=-1"; with item audio it is the same two texts
        // the other way round.
        if (c.timeline_replacement)
            expected.push_back("music.mp3?vstreamid=-1");
        expected.push_back(c.expected);
        if (c.item_replacement)
            expected.push_back("music.mp3?vstreamid=-1");
        EXPECT_EQ(descriptions, expected) << c.mode;
        // Replacement audio for the whole timeline does not belong to an item, so this field stays
        // null in that case.
        EXPECT_EQ(ItemOf(source.get(), 0).opened_replace_audio != nullptr, c.item_replacement);
    }
}

TEST_F(ClipPipelineTest, ReplacementAudioThatCannotBeOpenedIsNotAnError)
{
    TimeLineItem& item = AddItem("a.mp4", AvClip(1000));
    // This name is not registered with the host, so opening it fails while the clip itself opens
    // normally.
    item.replace_audio_source = "nowhere.mp3";
    SourcePtr source(Make());
    const std::vector<Delivered> frames = ReadAll(source.get());
    EXPECT_FALSE(OfKind(frames, Zentro::kStreamAudio).empty());
    EXPECT_EQ(OfKind(frames, Zentro::kStreamVideo).size(), 25u);
    // The failure is noted in a flag of its own, and the item still counts as present and keeps
    // its 25 pictures.
    EXPECT_TRUE(ItemOf(source.get(), 0).replace_audio_missing);
    EXPECT_FALSE(ItemOf(source.get(), 0).source_missing);
    // The last error is the ordinary end of the timeline, what a run without trouble would leave
    // too.
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
}

TEST_F(ClipPipelineTest, MultithreadPairStartsAQueryWhenThereIsNone)
{
    struct Case
    {
        const char* source;
        const char* opened;
    };
    for (const Case& c : {Case{"a.mp4", "a.mp4?usemultithreaddecode=1"},
                          Case{"a.mp4?vstreamid=0", "a.mp4?vstreamid=0&usemultithreaddecode=1"},
                          Case{"x://a.mp4", "x://a.mp4?usemultithreaddecode=1"}})
    {
        ScriptedHost host;
        host.AddSource("a.mp4", AvClip(1000));
        host.AddSource("x://a.mp4", AvClip(1000));
        Zentro::CCliprowTimeLine timeline(&host);
        timeline.items.push_back(MakeItem(c.source, 0, 0xFFFFFFFFu, 1000));
        SourcePtr source(new CCliprowAVSource(&host, timeline, &LoadRecordingOverlay));
        auto* props = static_cast<Zentro::IAVSourcePropertySet*>(
            source->QueryInterface("IAVSourceSetProperty"));
        // Setting property 1 to 1 asks for the pair. It has to be set before the first read, since
        // the description is put together when the clip is opened.
        ASSERT_TRUE(props->SetProperty(1, 1));
        Delivered d;
        ASSERT_TRUE(ReadOne(source.get(), &d));
        ASSERT_EQ(host.open_calls.size(), 1u);
        EXPECT_EQ(host.open_calls[0].description, c.opened);
        // Every full opening appends the pair again to the item's own text.
        ASSERT_TRUE(source->Seek(0));
        // After the seek this read opens the clip a second time, which leaves two copies of the
        // pair in the item's text.
        ASSERT_TRUE(ReadOne(source.get(), &d));
        const std::string text = ItemOf(source.get(), 0).source;
        // Compares the first copy with the last: they must lie exactly one pair and one "&" apart,
        // 23 characters. For "a.mp4" the copies start at 6 and 29, and 29 - 23 = 6. A single copy,
        // or three of them, would break the equality.
        EXPECT_EQ(text.find("usemultithreaddecode=1"),
                  text.rfind("usemultithreaddecode=1") -
                      std::string("usemultithreaddecode=1&").size())
            << text;
    }
}

// A nonzero feature at either end of the trim is enough to choose the frame-accurate reader; with
// both at 0 the plain one is used.
TEST_F(ClipPipelineTest, ReaderIsFrameAccurateExactlyWhenTheItemHasAFeature)
{
    struct Case
    {
        uint32_t start_feature;
        uint32_t end_feature;
        bool accurate;
    };
    for (const Case& c : {Case{0, 0, false}, Case{7, 0, true}, Case{0, 9, true}})
    {
        ScriptedHost host;
        host.AddSource("a.mp4", AvClip(1000));
        Zentro::CCliprowTimeLine timeline(&host);
        timeline.items.push_back(MakeItem("a.mp4", 0, 0xFFFFFFFFu, 1000));
        timeline.items.back()->trim_start_feture = c.start_feature;
        timeline.items.back()->trim_end_feture = c.end_feature;
        SourcePtr source(new CCliprowAVSource(&host, timeline, &LoadRecordingOverlay));
        Delivered d;
        // The reader is created when the clip is opened, so one read is needed before trimmed_clip
        // can be looked at. What the read returns does not matter here.
        ReadOne(source.get(), &d);
        Zentro::ITrimedAVSource* reader = ItemOf(source.get(), 0).trimmed_clip;
        ASSERT_NE(reader, nullptr);
        // Both classes are tested so that a reader of some third type would fail too. The pair of
        // checks also relies on neither class deriving from the other.
        EXPECT_EQ(dynamic_cast<Zentro::CAccruateTrimedAVSource*>(reader) != nullptr, c.accurate);
        EXPECT_EQ(dynamic_cast<Zentro::CTrimedAVSource*>(reader) != nullptr, !c.accurate);
    }
}

TEST_F(ClipPipelineTest, SubtitlesSeeTheSourceTimeAndFramesKeepTheTimelineTime)
{
    // The first item is 400 ms long; the second plays its source from 2000.
    AddItem("a.mp4", AvClip(400), 400);
    TimeLineItem& item = AddItem("b.mp4", AvClip(4000, 0, 40, 100), 2000);
    // The source is entered at 2000 ms while the item begins at 400 ms on the timeline, so the two
    // clocks differ by 1600 ms and a mix-up of them cannot go unseen.
    item.trim_start = 2000;
    item.extern_subtitle_path = "b.srt";
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    // 10 frames from the 400 ms item and 50 from the 2000 ms item. The overlay must see the 50
    // alone, because the first item has no subtitle file.
    ASSERT_EQ(video.size(), 60u);
    EXPECT_EQ(g_overlay.loads, 1);
    EXPECT_EQ(g_overlay.opened, std::vector<std::string>({"b.srt"}));
    // The overlay is loaded, opened and reset once for the item, not once per frame.
    EXPECT_EQ(g_overlay.resets, 1);
    ASSERT_EQ(g_overlay.frame_times.size(), 50u);
    for (size_t i = 0; i < 50; ++i)
    {
        // The first subtitled frame reaches the overlay as 2000 and is delivered as 400; the last
        // is 3960 and 2360. As the double leaves -1 in each frame, the delivered times also show
        // that the source restores them after drawing.
        EXPECT_EQ(g_overlay.frame_times[i], 2000 + static_cast<int32_t>(i) * 40) << i;
        EXPECT_EQ(video[10 + i].time, 400 + static_cast<int32_t>(i) * 40) << i;
    }
}

// Two ways for subtitles to fail, neither of which costs a picture: an overlay that is made but
// reports the failed state, and a loader that returns none. The second is also written to the log.
TEST_F(ClipPipelineTest, OverlayThatFailedOrCannotBeMadeDrawsNothing)
{
    {
        g_overlay.state = Zentro::kOverlayFailed;
        TimeLineItem& item = AddItem("a.mp4", AvClip(400), 400);
        item.extern_subtitle_path = "a.srt";
        SourcePtr source(Make());
        EXPECT_EQ(OfKind(ReadAll(source.get()), Zentro::kStreamVideo).size(), 10u);
        EXPECT_TRUE(g_overlay.frame_times.empty());
    }
    // The first source has gone out of scope by now, so the fresh record cannot be touched by its
    // overlay. The item added above is still on the timeline and is played again, hence 10 frames
    // once more.
    g_overlay = OverlayRecord();
    g_overlay.available = false;
    // The capture must be running before the source opens the clip, as the message is written at
    // that moment.
    LogCapture log;
    ASSERT_TRUE(log.ok());
    SourcePtr source(Make());
    EXPECT_EQ(OfKind(ReadAll(source.get()), Zentro::kStreamVideo).size(), 10u);
    EXPECT_NE(log.Text().find("Create Subtitle Overlay failed"), std::string::npos);
}

// The first item needs three steps: its foreign format is converted so that crop/pad can work on
// it, the margins are applied, and the result is converted to the 32 x 24 output. The second item
// has no margins, so a single conversion does the whole job.
TEST_F(ClipPipelineTest, OutputConversionRunsAfterCropAndPadInSourcePixels)
{
    timeline.pix_fmt = Zentro::kPixYUV420P;
    timeline.width = 32;
    timeline.height = 24;
    SourceScript script = VideoOnlyClip(200);
    for (ScriptEvent& e : script.events)
        e.video.pixel_format = Zentro::kPixYUYV422; // not handled by the chain as it is
    TimeLineItem& cropped = AddItem("a.mp4", script, 200);
    cropped.crop_left = 8;
    cropped.crop_right = 8;
    cropped.pad_top = 4;
    AddItem("b.mp4", VideoOnlyClip(200), 200);
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    ASSERT_EQ(video.size(), 10u);
    for (size_t i = 0; i < video.size(); ++i)
    {
        EXPECT_EQ(video[i].width, 32u) << i;
        EXPECT_EQ(video[i].height, 24u) << i;
        const std::vector<std::string> expected =
            i < 5 ? std::vector<std::string>{"convert", "croppan", "convert"}
                  : std::vector<std::string>{"convert"};
        EXPECT_EQ(video[i].stages, expected) << i;
    }
    const CropPanLog* crop = FakeZentro().LastCropPan();
    ASSERT_NE(crop, nullptr);
    // The crop of 8 left and 8 right sits at indexes 0 and 2, the top padding of 4 at index 5. The
    // values arrive as the item holds them, not scaled to the output size, because the output
    // conversion comes later.
    const uint16_t margins[8] = {8, 0, 8, 0, 0, 4, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(crop->margins[i], margins[i]) << i;
    // Two converters serve all 15 conversions, 5 frames with two and 5 with one. The one for the
    // output format is created first, even though in the cropped item it runs last; the plain one
    // prepares foreign frames for the crop.
    ASSERT_EQ(FakeZentro().converters.size(), 2u);
    EXPECT_TRUE(FakeZentro().converters[0]->ex);
    EXPECT_EQ(FakeZentro().converters[0]->pixel_format, Zentro::kPixYUV420P);
    EXPECT_FALSE(FakeZentro().converters[1]->ex);
}

// The first frame passes untouched because the chain handles its format. The second starts the
// converter, and from then on each frame goes through it: the third is converted although it has
// the same format as the first.
TEST_F(ClipPipelineTest, WithoutOutputFormatOnlyForeignFormatsStartTheConverter)
{
    SourceScript script = VideoOnlyClip(160);
    const int32_t formats[4] = {Zentro::kPixYUVJ420P, Zentro::kPixYUYV422, Zentro::kPixYUVJ420P,
                                Zentro::kPixBGRA};
    for (size_t i = 0; i < 4; ++i)
        script.events[i].video.pixel_format = formats[i];
    AddItem("a.mp4", script, 160);
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    ASSERT_EQ(video.size(), 4u);
    EXPECT_TRUE(video[0].stages.empty());
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(video[i].stages, std::vector<std::string>({"convert"})) << i;
    ASSERT_EQ(FakeZentro().converters.size(), 1u);
    // Three inputs for four frames: the converter did not exist yet when the first one passed.
    EXPECT_EQ(FakeZentro().converters[0]->input_formats,
              std::vector<int32_t>({Zentro::kPixYUYV422, Zentro::kPixYUVJ420P, Zentro::kPixBGRA}));
    // No margins: no crop/pad object.
    EXPECT_TRUE(FakeZentro().crop_pans.empty());
}

// Frames 0 and 2 may be written to and are changed in place; frames 1 and 3 may not, so their
// result goes into a new frame. Either way the frame shows the same stage, which is why the two
// counters are needed to tell the paths apart.
TEST_F(ClipPipelineTest, DeinterlacingInPlaceOrIntoANewFrame)
{
    SourceScript script = VideoOnlyClip(160);
    script.events[1].video.writable = false;
    script.events[3].video.writable = false;
    TimeLineItem& item = AddItem("a.mp4", script, 160);
    item.deinterlace = 1;
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    ASSERT_EQ(video.size(), 4u);
    for (const Delivered& d : video)
        EXPECT_EQ(d.stages, std::vector<std::string>({"deinterlace"}));
    const DeinterlaceLog* log = FakeZentro().LastDeinterlace();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->in_place, 2u);
    EXPECT_EQ(log->deinterlaced, 2u);
}

// Times here count from the clip's start. The object of the wrong kind and the name the host does
// not know are passed over without failing the item or disturbing the effects beside them.
TEST_F(ClipPipelineTest, VideoEffectsApplyWithinTheirWindowsAndOnlyOfKindTwo)
{
    TimeLineItem& item = AddItem("a.mp4", VideoOnlyClip(400), 400);
    host.AddObject("blur");
    host.AddObject("late");
    ObjectScript not_an_effect;
    not_an_effect.kind = 1;
    host.AddObject("composite_like", not_an_effect);
    Zentro::ItemEffect blur;
    blur.name = "blur";
    blur.start = 100;
    blur.duration = -1; // to the clip's end
    blur.params = {{"radius", "3"}, {"amount", "2"}};
    Zentro::ItemEffect window;
    window.name = "late";
    window.start = 40;
    window.duration = 80;
    Zentro::ItemEffect wrong;
    wrong.name = "composite_like";
    Zentro::ItemEffect unknown;
    unknown.name = "no_such_effect";
    item.effects = {blur, window, wrong, unknown};
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    ASSERT_EQ(video.size(), 10u);
    for (size_t i = 0; i < video.size(); ++i)
    {
        const int32_t clip_ms = static_cast<int32_t>(i) * 40;
        std::vector<std::string> expected;
        // Of the frames at 0, 40, 80, 120 and so on, the first at or after 100 is 120, so "blur"
        // is on seven frames, 120 to 360.
        if (clip_ms >= 100)
            expected.push_back("blur");
        // Both ends of the window belong to it: start 40 and duration 80 cover 40, 80 and 120. At
        // 120 both effects apply, in the order the item lists them.
        if (clip_ms >= 40 && clip_ms <= 120)
            expected.push_back("late");
        EXPECT_EQ(video[i].stages, expected) << clip_ms;
    }
    const ObjectLog* log = host.LastObject("blur");
    ASSERT_NE(log, nullptr);
    // The window's start goes with the duration: the effect is applied with clip times.
    const std::vector<std::pair<std::string, std::string>> params = {
        {"duration", "-1"}, {"start", "100"}, {"amount", "2"}, {"radius", "3"}};
    EXPECT_EQ(log->params, params);
    EXPECT_EQ(log->positions, std::vector<int32_t>({0}));
    ASSERT_FALSE(log->applies.empty());
    EXPECT_EQ(log->applies.front().time_ms, 120);
    // The object had to be created before its kind could be seen; once refused it must be given
    // back, or it would leak.
    EXPECT_TRUE(host.LastObject("composite_like")->destroyed);
    EXPECT_EQ(ItemOf(source.get(), 0).clip_effects.size(), 0u); // released with the clip
}

TEST_F(ClipPipelineTest, WatermarksAreAddedWithTextAndEffectsAndDrawnWithTheirBlock)
{
    TimeLineItem& item = AddItem("a.mp4", VideoOnlyClip(200), 200);
    AddWatermarkCompositor();
    Zentro::ItemWatermark mark;
    mark.source = "logo.png";
    mark.text = "hello";
    mark.x = -5;
    // Chosen to be larger than the 16-bit field of the descriptor: 70000 - 65536 leaves 4464, the
    // value the compositor receives. The negative x, in contrast, arrives as it is.
    mark.width = 70000;
    mark.any_shape_watermark_mask_path = "mask.png";
    Zentro::WatermarkEffect fade;
    fade.name = "fade";
    fade.start = 10;
    fade.duration = 20;
    fade.params = {{"to", "0"}, {"from", "1"}};
    mark.effects.push_back(fade);
    item.watermarks.push_back(mark);
    SourcePtr source(Make());
    ReadAll(source.get());

    const ObjectLog* log = host.LastObject("VideoComposite");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->watermarks.size(), 1u);
    EXPECT_EQ(log->watermarks[0].source, "logo.png");
    EXPECT_EQ(log->watermarks[0].desc.x, -5);
    EXPECT_EQ(log->watermarks[0].desc.width, static_cast<uint16_t>(70000 & 0xFFFF));
    EXPECT_STREQ(log->watermarks[0].desc.any_shape_watermark_mask_path, "mask.png");
    // The text refers to its watermark by index, 0 for the first one added.
    EXPECT_EQ(log->texts, (std::vector<std::pair<int32_t, std::string>>{{0, "hello"}}));
    ASSERT_EQ(log->effects.size(), 1u);
    EXPECT_EQ(log->effects[0].name, "fade");
    EXPECT_EQ(log->effects[0].start, 10);
    EXPECT_EQ(log->effects[0].duration, 20);
    ASSERT_EQ(log->effect_params.size(), 2u);
    // As with video effects, the parameters are passed in order of name, so "from" comes before
    // "to" in spite of the order given above.
    EXPECT_EQ(log->effect_params[0].name, "from");
    EXPECT_EQ(log->effect_params[1].name, "to");
    // 200 ms at 40 ms a frame: the compositor is applied once to each of the five frames, with
    // times counted from 0.
    ASSERT_EQ(log->applies.size(), 5u);
    // The last two entries stay 0 because this item has no margins; the next test shows them
    // holding the picture size when it has.
    const uint16_t block[8] = {0, 0, 0, 0, 3, 0, 0, 0};
    for (size_t i = 0; i < log->applies.size(); ++i)
    {
        EXPECT_EQ(log->applies[i].time_ms, static_cast<int32_t>(i) * 40);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(log->applies[i].block.value[k], block[k]) << k;
    }
    EXPECT_TRUE(log->destroyed); // released when the clip closed at the end
}

// The margins take 16 off the width and add 8 to the height (4 + 6 - 2). The compositor must be
// told the size after that change; margins counted twice would be off by another 16 and 8, and
// marks would land in the wrong place.
TEST_F(ClipPipelineTest, WatermarksOfACroppedClipArePlacedOnTheCroppedAndPaddedPicture)
{
    TimeLineItem& item = AddItem("a.mp4", VideoOnlyClip(120), 120);
    item.crop_left = 8;
    item.crop_right = 8;
    item.crop_top = 2;
    item.pad_top = 4;
    item.pad_bottom = 6;
    AddWatermarkCompositor();
    Zentro::ItemWatermark mark;
    mark.source = "logo.png";
    item.watermarks.push_back(mark);
    SourcePtr source(Make());
    const std::vector<Delivered> video = OfKind(ReadAll(source.get()), Zentro::kStreamVideo);
    ASSERT_FALSE(video.empty());

    const ObjectLog* log = host.LastObject("VideoComposite");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->applies.size(), video.size());
    for (size_t i = 0; i < video.size(); ++i)
    {
        // The canvas is the picture the watermark lands on, margins applied once.
        EXPECT_EQ(log->applies[i].block.value[6], video[i].width) << i;
        EXPECT_EQ(log->applies[i].block.value[7], video[i].height) << i;
    }
}

TEST_F(ClipPipelineTest, StillImagesGetTheirLengthAndTheTitlePicturesFrameRate)
{
    // The host's source has to answer the property interface, otherwise an item opened with the
    // image importer fails, as the image case among the open failures shows.
    SourceScript still = VideoOnlyClip(3000, 1000);
    still.answers_property_set = true;
    TimeLineItem& item = AddItem("still.png", still, 3000);
    item.source_importer = "ImageImporter";
    // AddItem leaves the trim end open; this gives the still the fixed end from which its length
    // of 3000 ms follows.
    item.trim_end = 3000;
    Zentro::ItemEffect title;
    title.name = "title";
    title.params = {{"titlePath", "title.png"}};
    item.effects.push_back(title);
    ImporterScript picture;
    picture.movies.push_back(MovieScript{0, {StreamScript::Video(0, 64, 48, 1, 25, 1.0)}});
    host.AddImporterForFile("title.png", picture);
    SourcePtr source(Make());
    Delivered d;
    ASSERT_TRUE(ReadOne(source.get(), &d));
    // Property 2 receives the length in milliseconds, property 3 the time of one frame of the
    // title picture: 1000 / 25 = 40.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{2, 3000}, {3, 40}};
    EXPECT_EQ(host.open_calls[0].log->properties, expected);
    ASSERT_EQ(host.importers.size(), 1u);
    // The importer is needed just to read the title picture's frame rate and must not stay open
    // with the clip.
    EXPECT_TRUE(host.importers[0]->destroyed);

    // A title picture that cannot be opened fails the item: its share is black.
    ScriptedHost other;
    // This host has the still but no importer for "title.png", so it is the title that makes the
    // opening fail, not the image.
    other.AddSource("still.png", still);
    Zentro::CCliprowTimeLine missing(&other);
    missing.fps = 25.0;
    missing.items.push_back(MakeItem("still.png", 0, 3000, 3000));
    missing.items.back()->source_importer = "ImageImporter";
    missing.items.back()->effects.push_back(title);
    SourcePtr failed(new CCliprowAVSource(&other, missing, &LoadRecordingOverlay));
    const std::vector<Delivered> video = OfKind(ReadAll(failed.get()), Zentro::kStreamVideo);
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_TRUE(video[0].black);
    // The whole share comes as one black picture: 3000 ms at 25 frames per second is 75 slots.
    EXPECT_EQ(video[0].repeat, 75u);
}

} // namespace
} // namespace cliprow_test
