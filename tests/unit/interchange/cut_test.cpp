// From an editing program's cut to crix items: exact trims and lengths, gaps, transitions as a
// cut at their middle, tracks flattened top-down, nested compositions, speed changes, markers,
// missing media and crix's own attributes in metadata. Timelines are OpenTimelineIO text; the
// rules are the same for every format.
#include <cmath>

#include <gtest/gtest.h>

#include "interchange/gap_picture.h"
#include "interchange/interchange_error.h"
#include "otio_text.h"

namespace InterchangeTest
{
namespace
{

using Interchange::kErrTimelineRefused;

TEST(InterchangeCut, TrimsNameTheFramesOfTheSourceRange)
{
    const struct
    {
        double start, duration, rate;
        double avail_start;
        const char* trims;
    } cases[] = {
        {3, 3, 24, 0, "125..250"},           // frame 3 starts at 125 ms
        {1, 1, 23.976, 0, "41..82"},         // 23.976 is 24000/1001: frame 1 at 41.708 ms
        {1858, 1, 29.97, 0, "61995..62028"}, // 1857.99 frames would lose one
        {103, 3, 24, 100, "125..250"},       // the available range's start is the timecode
        {86501, 31, 24, 86400, "4208..5499"},
    };
    for (const auto& c : cases)
    {
        const auto result = ImportOtio(
            Timeline({Track({Clip("c", "a.mov", c.start, c.duration, c.rate, c.avail_start, 1e6)})},
                     c.rate));
        EXPECT_EQ(std::vector<std::string>{c.trims}, Trims(result)) << c.start << " @ " << c.rate;
    }
    // A source range before the media's start reads from the start, and says so.
    const auto early = ImportOtio(Timeline({Track({Clip("c", "a.mov", 98, 4, 24, 100, 50)})}));
    EXPECT_EQ(std::vector<std::string>{"0..166"}, Trims(early));
    EXPECT_TRUE(early.notes.Mentions("starts 2 frames before its media"));
}

// Each item ends where the next begins, within a millisecond of the exact record time (where
// its first picture's whole-millisecond time puts it, so that the player's frame times land on
// their slots): a hundred one-frame clips at 23.976 last what a hundred frames last.
TEST(InterchangeCut, LengthsAddUpToTheRecordTime)
{
    std::vector<std::string> clips;
    for (int i = 0; i < 100; ++i)
        clips.push_back(Clip("c" + std::to_string(i), "a.mov", i, 1, 23.976));
    const auto result = ImportOtio(Timeline({Track(clips)}, 23.976));
    ASSERT_EQ(100u, result.timeline->items.size());
    uint32_t at = 0;
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(static_cast<uint32_t>(i * 1001 / 24), at) << i; // frame i's time, truncated
        at += result.timeline->items[i]->play_duration;
    }
    EXPECT_EQ(4170u, at); // 100 x 1001/24 = 4170.83 ms
}

TEST(InterchangeCut, GapPlaysTheGapPictureForItsLength)
{
    const auto result = ImportOtio(
        Timeline({Track({Clip("a", "a.mov", 0, 24), Gap(12), Clip("b", "b.mov", 0, 6)})}));
    ASSERT_EQ(3u, result.timeline->items.size());
    ASSERT_EQ(std::vector<size_t>{1}, result.gap_items);
    const auto& gap = *result.timeline->items[1];
    EXPECT_EQ(Interchange::kGapPictureName, gap.source);
    EXPECT_EQ("ImageImporter", gap.source_importer);
    EXPECT_EQ(500u, gap.trim_end);
    EXPECT_EQ(500u, gap.info.org_duration); // the still lasts as long as the gap
    EXPECT_EQ(500u, gap.play_duration);
    EXPECT_EQ(Interchange::kGapPictureWidth, gap.info.org_width);
}

// Where the cut lands: the first half of the transition (rounded down to whole frames) shows
// the clip before, so each clip gives or takes frames beyond its out or before its in point.
TEST(InterchangeCut, TransitionBecomesACutAtItsMiddle)
{
    const struct
    {
        double in, out;
        const char* first;  // the clip before: 10 frames from frame 20 of a long media
        const char* second; // the clip after: 10 frames from frame 20 (lengths follow the record
                            // time, see LengthsAddUpToTheRecordTime)
        const char* says;
    } cases[] = {
        {2, 3, "833..1249", "833..1250", "at the edit point"},
        {0, 10, "833..1457", "1041..1250", "5 frames after the edit point"},
        {19, 0, "833..833", "416..1249", "10 frames before the edit point"},
        {12, 13, "833..1249", "833..1250", "at the edit point"},
    };
    for (const auto& c : cases)
    {
        const auto result = ImportOtio(
            Timeline({Track({Clip("a", "a.mov", 20, 10, 24, 0, 100), Transition(c.in, c.out),
                             Clip("b", "b.mov", 20, 10, 24, 0, 100)})}));
        const auto trims = Trims(result);
        std::vector<std::string> expected = {c.first, c.second};
        if (std::string(c.first) == "833..833")
            expected.erase(expected.begin()); // the clip before gives all its frames
        EXPECT_EQ(expected, trims) << c.in << "+" << c.out;
        EXPECT_TRUE(result.notes.Mentions(c.says)) << c.says;
    }
    // The clip before has no frames after its out point: the cut stays where its media ends.
    const auto short_media =
        ImportOtio(Timeline({Track({Clip("a", "a.mov", 20, 10, 24, 0, 30), Transition(0, 10),
                                    Clip("b", "b.mov", 20, 10, 24, 0, 100)})}));
    EXPECT_EQ((std::vector<std::string>{"833..1249", "833..1250"}), Trims(short_media));
    EXPECT_TRUE(short_media.notes.Mentions("as far as the media before lasts"));
}

// Upper tracks win where they hold a clip; their gaps and disabled clips show what lies below,
// a generator hides it (black).
TEST(InterchangeCut, TracksFlattenTopDown)
{
    const std::string bottom =
        Track({Clip("A", "A.mov", 0, 10), Gap(10), Clip("B", "B.mov", 0, 10)}, "low");
    const std::string top = Track({Gap(5), Clip("C", "C.mov", 100, 20)}, "high");
    const auto result = ImportOtio(Timeline({bottom, top}));
    EXPECT_EQ((std::vector<std::string>{"0..207", "4166..5000", "208..417"}), Trims(result));
    EXPECT_EQ("B.mov", result.timeline->items[2]->source); // B's last 5 frames, from its frame 5
    EXPECT_TRUE(result.notes.Mentions("2 video tracks flattened top-down"));

    const std::string disabled =
        Track({Gap(5), "{\"OTIO_SCHEMA\": \"Clip.2\", \"name\": \"off\", \"enabled\": false, "
                       "\"source_range\": " +
                           Range(0, 20, 24) + "}"},
              "high");
    const auto shown = ImportOtio(Timeline({bottom, disabled}));
    EXPECT_EQ((std::vector<std::string>{"0..416", "0..417", "0..417"}), Trims(shown));
    EXPECT_EQ(std::vector<size_t>{1}, shown.gap_items);
    const std::string generator =
        Track({Gap(5), "{\"OTIO_SCHEMA\": \"Clip.2\", \"name\": \"slug\", \"source_range\": " +
                           Range(0, 20, 24) +
                           ", \"media_references\": {\"DEFAULT_MEDIA\": {\"OTIO_SCHEMA\": "
                           "\"GeneratorReference.1\", \"generator_kind\": \"Slug\"}}}"},
              "high");
    const auto black = ImportOtio(Timeline({bottom, generator}));
    EXPECT_EQ((std::vector<std::string>{"0..208", "0..833", "208..417"}), Trims(black));
    EXPECT_EQ(std::vector<size_t>{1}, black.gap_items);

    std::string message;
    Interchange::ImportOptions no_flatten;
    no_flatten.flatten.flatten = false;
    EXPECT_EQ(kErrTimelineRefused, ErrorOf(
                                       [&] {
                                           ImportOtio(Timeline({bottom, top}), no_flatten);
                                       },
                                       &message));
    EXPECT_NE(std::string::npos, message.find("track 1 'low', track 2 'high'")) << message;
    // An empty track is nothing to flatten.
    EXPECT_EQ(
        3u, ImportOtio(Timeline({bottom, Track({}, "empty")}), no_flatten).timeline->items.size());
}

TEST(InterchangeCut, NestedCompositionsFlattenTrimmedByTheirRanges)
{
    // A stack showing 31 frames of a 37-frame clip, then one whose range reaches 5 frames past
    // its 24-frame content: black for those.
    const auto result = ImportOtio(
        Timeline({Track({Stack({Clip("in1", "a.mov", 373, 37)}, "one", Range(0, 31, 24)),
                         Stack({Clip("in2", "b.mov", 429, 24)}, "two", Range(0, 29, 24))})}));
    EXPECT_EQ((std::vector<std::string>{"15541..16832", "17875..18875", "0..209"}), Trims(result));
    EXPECT_TRUE(result.notes.Mentions("stack 2 'one': nested stack flattened"));
    EXPECT_TRUE(result.notes.Mentions("its range reaches 5 frames past its content"));
    // A record start written as a negative start of the track's range: the content plays.
    const auto shifted = ImportOtio(
        Timeline({Track({Clip("a", "a.mov", 0, 24)}, "V", "Video", Range(-86243, 24, 24))}));
    EXPECT_EQ(std::vector<std::string>{"0..1000"}, Trims(shifted));
    EXPECT_TRUE(shifted.notes.Mentions("starts 86243 frames before its content"));
}

TEST(InterchangeCut, SpeedChangesAreRefusedOrPlayedAtNormalSpeed)
{
    const std::string warp =
        "\"effects\": [{\"OTIO_SCHEMA\": \"LinearTimeWarp.1\", \"time_scalar\": 2.0}]";
    const std::string freeze = "\"effects\": [{\"OTIO_SCHEMA\": \"FreezeFrame.1\"}]";
    const std::string text = Timeline(
        {Track({Clip("fast", "a.mov", 0, 3, 24, 0, -1, warp),
                Stack({Clip("held", "b.mov", 471, 1)}, "frozen", Range(0, 4, 24), freeze)})});
    std::string message;
    EXPECT_EQ(kErrTimelineRefused, ErrorOf([&] { ImportOtio(text); }, &message));
    EXPECT_NE(std::string::npos, message.find("clip 1 'fast': speed change x2")) << message;
    EXPECT_NE(std::string::npos, message.find("stack 2 'frozen': freeze frame")) << message;
    EXPECT_NE(std::string::npos, message.find("--ignore-speed")) << message;

    Interchange::ImportOptions ignore;
    ignore.flatten.ignore_speed = true;
    const auto result = ImportOtio(text, ignore);
    // The record length stays: 3 frames of the fast clip, the held frame and 3 frames of black.
    EXPECT_EQ((std::vector<std::string>{"0..125", "19625..19666", "0..125"}), Trims(result));
    EXPECT_TRUE(result.notes.Mentions("clip 1 'fast': speed change x2 (LinearTimeWarp.1) ignored"));
    // A warp at normal speed changes nothing.
    const std::string none = "\"effects\": [{\"OTIO_SCHEMA\": \"LinearTimeWarp.1\", "
                             "\"time_scalar\": 1.0}]";
    EXPECT_EQ(1u, ImportOtio(Timeline({Track({Clip("x", "a.mov", 0, 3, 24, 0, -1, none)})}))
                      .timeline->items.size());
}

TEST(InterchangeCut, MarkersStayOnTheItemsTheyFallIn)
{
    const std::string marker =
        "\"markers\": [{\"OTIO_SCHEMA\": \"Marker.2\", \"name\": \"fix\", \"color\": \"RED\", "
        "\"comment\": \"grade\", \"marked_range\": " +
        Range(112, 0, 24) +
        "}, {\"OTIO_SCHEMA\": \"Marker.3\", \"name\": \"early\", \"color\": "
        "{\"OTIO_SCHEMA\": \"Color.1\", \"name\": \"PINK\"}, \"marked_range\": " +
        Range(50, 0, 24) + "}]";
    const auto result = ImportOtio(Timeline(
        {Track({Clip("a", "a.mov", 0, 24), Clip("b", "b.mov", 100, 24, 24, 0, -1, marker)})}));
    const auto& markers = result.timeline->items[1]->markers;
    ASSERT_EQ(2u, markers.size());
    EXPECT_EQ("fix", markers[0].name);
    EXPECT_EQ("RED", markers[0].color);
    EXPECT_EQ("grade", markers[0].comment);
    EXPECT_EQ(500, markers[0].start); // 12 frames into the clip
    EXPECT_EQ("PINK", markers[1].color);
    EXPECT_EQ(0, markers[1].start); // before its clip: kept at its start, and said
    EXPECT_TRUE(
        result.notes.Mentions("marker 'early' (PINK) of clip 2 'b': lies 50 frames before"));
    EXPECT_TRUE(result.timeline->items[0]->markers.empty());
}

TEST(InterchangeCut, MediaTheTimelineCannotNameAreMissingItemsNamedSo)
{
    const std::string missing = "{\"OTIO_SCHEMA\": \"Clip.1\", \"name\": \"shot 1?\", "
                                "\"source_range\": " +
                                Range(0, 24, 24) +
                                ", \"media_reference\": {\"OTIO_SCHEMA\": \"MissingReference.1\"}}";
    const std::string sequence =
        "{\"OTIO_SCHEMA\": \"Clip.1\", \"name\": \"seq\", \"source_range\": " + Range(0, 24, 24) +
        ", \"media_reference\": {\"OTIO_SCHEMA\": \"ImageSequenceReference.1\", "
        "\"target_url_base\": \"frames/\", \"name_prefix\": \"f.\", \"name_suffix\": \".png\", "
        "\"start_frame\": 1, \"frame_zero_padding\": 4}}";
    const auto result = ImportOtio(Timeline({Track({missing, sequence})}));
    ASSERT_EQ(2u, result.timeline->items.size());
    EXPECT_EQ("missing:shot 1_", result.timeline->items[0]->source);
    EXPECT_EQ("missing:frames_f.0001.png", result.timeline->items[1]->source);
    EXPECT_TRUE(result.notes.Mentions("an image sequence (frames/f.0001.png) is not played"));
}

// A clip crix wrote: while its media and source range are those crix wrote, every crix
// attribute comes back exactly; an editor's change wins over them, with a warning.
TEST(InterchangeCut, CliprowMetadataHoldsWhileTheStandardFieldsDo)
{
    auto clip = [](double start, const std::string& url)
    {
        const std::string metadata =
            "\"metadata\": {\"cliprow\": {\"version\": 1, \"item\": {\"source\": "
            "\"a.mov?astreamid=1\", \"trim_start\": 417, \"trim_end\": 833, "
            "\"trim_start_feture\": 123, \"trim_end_feture\": 456, \"crop\": [0, 8, 0, 8], "
            "\"sound_scale\": 0.5, \"audio_fadein\": 200, \"org_framerate\": \"103079215105\", "
            "\"watermarks\": [{\"source\": \"logo.png\", \"x\": 16}]}, \"written\": "
            "{\"target_url\": \"a.mov\", \"start\": 10, \"duration\": 11, \"rate\": 24}}}";
        const std::string effects =
            "\"effects\": [{\"OTIO_SCHEMA\": \"Effect.1\", \"effect_name\": \"blur\", "
            "\"metadata\": {\"cliprow\": {\"name\": \"blur\", \"start\": 100, \"duration\": 500, "
            "\"params\": {\"radius\": \"3\"}}}}, {\"OTIO_SCHEMA\": \"Effect.1\", \"effect_name\": "
            "\"Editor Glow\"}]";
        return Timeline({Track({Clip("a", url, start, 11, 24, 0, -1, metadata + ", " + effects)})});
    };
    const auto exact = ImportOtio(clip(10, "a.mov"));
    const auto& item = *exact.timeline->items[0];
    EXPECT_EQ("a.mov?astreamid=1", item.source);
    EXPECT_EQ(417u, item.trim_start);
    EXPECT_EQ(833u, item.trim_end);
    EXPECT_EQ(123u, item.trim_start_feture);
    EXPECT_EQ(456u, item.trim_end_feture);
    EXPECT_EQ(8, item.crop_top);
    EXPECT_EQ(0.5, item.sound_scale);
    EXPECT_EQ(200, item.audio_fadein);
    ASSERT_EQ(1u, item.watermarks.size());
    EXPECT_EQ(16, item.watermarks[0].x);
    ASSERT_EQ(1u, item.effects.size());
    EXPECT_EQ("blur", item.effects[0].name);
    EXPECT_EQ("3", item.effects[0].params.at("radius"));
    EXPECT_TRUE(exact.notes.Mentions("effect 'Editor Glow' (Effect.1) is not one of crix's"));
    EXPECT_FALSE(exact.notes.Mentions("changed since crix wrote it"));

    // The editor slipped the clip by two frames: its trims follow, the fingerprints go, the
    // rest stays.
    const auto slipped = ImportOtio(clip(12, "a.mov"));
    const auto& moved = *slipped.timeline->items[0];
    EXPECT_EQ("a.mov?astreamid=1", moved.source);
    EXPECT_EQ(500u, moved.trim_start);
    EXPECT_EQ(958u, moved.trim_end);
    EXPECT_EQ(0u, moved.trim_start_feture);
    EXPECT_EQ(8, moved.crop_top);
    EXPECT_EQ(1u, moved.watermarks.size());
    EXPECT_TRUE(slipped.notes.Mentions("changed since crix wrote it"));
    EXPECT_TRUE(slipped.notes.Mentions("its frame fingerprints are dropped"));
    // Relinked to other media: the media's stored properties go too.
    const auto other = ImportOtio(clip(10, "b.mov"));
    EXPECT_EQ("b.mov", other.timeline->items[0]->source);
    EXPECT_EQ(0u, other.timeline->items[0]->info.org_framerate);
}

TEST(InterchangeCut, AudioTracksThatRepeatTheCutAreTheClipsOwnSound)
{
    const std::vector<std::string> clips = {Clip("a", "a.mov", 0, 24), Gap(6),
                                            Clip("b", "b.mov", 3, 9)};
    const auto same = ImportOtio(Timeline({Track(clips), Track(clips, "A1", "Audio")}));
    EXPECT_FALSE(same.notes.Mentions("not played"));
    const auto other =
        ImportOtio(Timeline({Track(clips), Track({Clip("music", "m.wav", 0, 40)}, "A1", "Audio")}));
    EXPECT_TRUE(other.notes.Mentions("track 2 'A1' (audio) not played"));
    EXPECT_EQ(Zentro::kModeVideoAudio, other.timeline->mode);
    // Without a video track the audio tracks are the cut; a gap there cannot play.
    const auto sound =
        ImportOtio(Timeline({Track({Clip("music", "m.wav", 0, 40)}, "A1", "Audio")}));
    EXPECT_EQ(Zentro::kModeAudioOnly, sound.timeline->mode);
    EXPECT_EQ(kErrTimelineRefused,
              ErrorOf([&] { ImportOtio(Timeline({Track(clips, "A1", "Audio")})); }));
}

TEST(InterchangeCut, OutputFollowsTheTimelinesRateOrCrixsSettings)
{
    const auto plain = ImportOtio(Timeline({Track({Clip("a", "a.mov", 0, 24, 23.976)})}, 23.976));
    EXPECT_NEAR(24000.0 / 1001.0, plain.timeline->fps, 1e-9);
    EXPECT_EQ(Zentro::kModeVideoAudio, plain.timeline->mode);
    auto with_settings = [](double rate)
    {
        const std::string settings =
            "\"metadata\": {\"cliprow\": {\"mode\": 1, \"width\": 640, \"height\": 360, "
            "\"fps\": 0.0, \"samplerate\": 44100, \"channels\": 1, \"sampleformat\": 3, "
            "\"written\": {\"rate_num\": 25, \"rate_den\": 1}}}, ";
        std::string text = Timeline({Track({Clip("a", "a.mov", 0, 25, rate)})}, rate);
        text.insert(1, settings);
        return ImportOtio(text);
    };
    const auto crix = with_settings(25);
    EXPECT_EQ(Zentro::kModeVideoOnly, crix.timeline->mode);
    EXPECT_EQ(640, crix.timeline->width);
    EXPECT_EQ(0.0, crix.timeline->fps); // crix's "each clip's own rate" comes back
    EXPECT_EQ(44100, crix.timeline->samplerate);
    const auto retimed = with_settings(30);
    EXPECT_EQ(30.0, retimed.timeline->fps);
    EXPECT_TRUE(retimed.notes.Mentions("the timeline's rate changed since crix wrote it"));
}

} // namespace
} // namespace InterchangeTest
