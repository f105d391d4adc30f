// Probing after a load: the items' source properties through the host's importers, the
// replacement audio formats, the missing-media flags, and that every host object opened is
// released again.
#include <string>

#include <gtest/gtest.h>

#include "project_test_support.h"
#include "timeline/cliprow_timeline.h"
#include "unit/support/scripted_host.h"

namespace Zentro
{
namespace
{

using cliprow_test::ImporterScript;
using cliprow_test::Live;
using cliprow_test::MovieScript;
using cliprow_test::OpenScript;
using cliprow_test::ScriptedHost;
using cliprow_test::SourceScript;
using cliprow_test::StreamScript;

// A movie with one video and one audio stream.
MovieScript AvMovie(int32_t movie_id, uint32_t width, uint32_t height, uint32_t sample_rate,
                    uint32_t channels, double seconds)
{
    MovieScript movie;
    movie.movie_id = movie_id;
    // The audio is half a second longer than the video, so a test can tell which stream a length
    // came from: 12.5 s of video gives 12500 ms, its audio would give 13000.
    movie.streams = {StreamScript::Video(0, width, height, 1001, 30000, seconds),
                     StreamScript::Audio(1, sample_rate, channels, seconds + 0.5)};
    // An arbitrary value that the check of org_aspect can recognise as copied from the video
    // stream.
    movie.streams[0].aspect = 7;
    return movie;
}

// The order of the movies matters: a source that names no movieid plays the first one.
ImporterScript Importer(std::vector<MovieScript> movies)
{
    ImporterScript script;
    script.movies = std::move(movies);
    return script;
}

// A source that plays some audio; the scripted host reports 48000 Hz, 2 channels for it.
SourceScript AudioTrack()
{
    SourceScript source;
    source.AddAudioRun(0, 10, 480);
    return source;
}

// Tests register their importers and sources with host_ before LoadProject, because the probing
// happens inside Load. What the load asked of the host is then read back from
// importer_by_file_calls and open_calls.
class ProjectProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The live counts and the error code are reached through free functions, not through the
        // fixture, so both are put back before a test starts.
        cliprow_test::ResetScriptedWorld();
        test::ClearError();
    }

    void TearDown() override
    {
        // timeline_ is destroyed after TearDown has run, so it must let go of what it holds here.
        // A replacement source still held by it would otherwise be counted below as left open.
        timeline_.Clear();
        EXPECT_EQ(0, Live().importers) << "importers left open";
        EXPECT_EQ(0, Live().sources) << "sources left open";
    }

    // Writes the project as p.crix and loads it into the same timeline_. Repeated calls in a test
    // replace both the file and the timeline's earlier content. An ASSERT that fails in here
    // leaves this helper but not the calling test, which then goes on with whatever was loaded.
    void LoadProject(const std::string& timeline_attributes, const std::string& items)
    {
        const std::string path = dir_.File("p.crix");
        test::WriteText(path, test::Project(timeline_attributes, items));
        timeline_.Load(path.c_str());
        // Media that is missing or does not open must not make the load itself fail, so this check
        // also holds for the tests that name lost files.
        ASSERT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
    }

    // at() throws on an index past the end, so a load that yields too few items ends the test with
    // a failure instead of reading beyond the vector.
    const TimeLineItem& Item(size_t index) { return *timeline_.items.at(index); }

    test::TempDir dir_;
    // host_ is declared before timeline_ because the timeline keeps working with its address:
    // members are destroyed in reverse order, so the host outlives the timeline.
    ScriptedHost host_;
    CCliprowTimeLine timeline_{&host_};
};

TEST_F(ProjectProbe, ItemWithoutPropertiesIsProbed)
{
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 1920, 1080, 44100, 1, 12.5)}));
    // The item names an importer of its own, yet its properties come from the importer that the
    // host finds by file name.
    LoadProject("", "<item source=\"a.mp4\" trim_start=\"500\" source_importer=\"Other\"/>");
    ASSERT_EQ(1u, timeline_.items.size());
    const SourceInfo& info = Item(0).info;
    EXPECT_EQ(1920u, info.org_width);
    EXPECT_EQ(1080u, info.org_height);
    EXPECT_EQ(PackFrameRate(1001, 30000), info.org_framerate);
    EXPECT_EQ(7u, info.org_aspect);
    EXPECT_EQ(12500u, info.org_duration) << "from the video stream";
    EXPECT_EQ(44100u, info.org_samplerate);
    EXPECT_EQ(1u, info.org_channels);
    // The probed 12500 ms less the trim_start of 500.
    EXPECT_EQ(12000u, Item(0).play_duration);
    EXPECT_FALSE(Item(0).source_missing);
    EXPECT_EQ(std::vector<std::string>{"a.mp4"}, host_.importer_by_file_calls);
    // Probing goes through the importer alone; no playable source is opened when the media states
    // its length.
    EXPECT_TRUE(host_.open_calls.empty());
}

TEST_F(ProjectProbe, MissingMediaIsMarkedAndTheRestLoad)
{
    host_.AddImporterForFile("b.mp4", Importer({AvMovie(0, 640, 480, 48000, 2, 4.0)}));
    // The first item carries a duration but neither a picture size nor a sample rate, so it counts
    // as not yet probed. Its trim_end of 3000 would allow 3000 ms of play, but a missing item is
    // given none, and the total is the 4000 ms of the second item.
    LoadProject("", "<item source=\"gone.mp4\" trim_end=\"3000\" org_duration=\"9000\"/>"
                    "<item source=\"b.mp4\"/>");
    ASSERT_EQ(2u, timeline_.items.size());
    EXPECT_TRUE(Item(0).source_missing);
    EXPECT_EQ(0u, Item(0).play_duration);
    EXPECT_EQ(0u, Item(0).info.org_duration) << "the file's properties are reset for probing";
    EXPECT_FALSE(Item(1).source_missing);
    EXPECT_EQ(640u, Item(1).info.org_width);
    EXPECT_EQ(4000u, Item(1).play_duration);
    EXPECT_EQ(4000u, timeline_.GetPlayableDuration());
}

TEST_F(ProjectProbe, ImporterWhoseOpenFailsMeansMissing)
{
    // The host does find an importer for this file, but opening it fails. The item is flagged just
    // as if no importer had been found.
    ImporterScript broken = Importer({AvMovie(0, 640, 480, 48000, 2, 4.0)});
    broken.open_succeeds = false;
    host_.AddImporterForFile("broken.mp4", broken);
    LoadProject("", "<item source=\"broken.mp4\"/>");
    EXPECT_TRUE(Item(0).source_missing);
}

// An item is left alone when the file gives a sample rate, or both a width and a height. One
// dimension without the other, or channels and a duration without a rate, is not enough and leads
// to a probe.
TEST_F(ProjectProbe, WhichItemsAreProbed)
{
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    struct Case
    {
        const char* attributes;
        bool probed;
    } cases[] = {
        {"org_width=\"1920\" org_height=\"1080\"", false},
        {"org_samplerate=\"44100\"", false},
        {"org_width=\"1920\" org_samplerate=\"44100\"", false},
        {"org_width=\"1920\"", true},
        {"org_height=\"1080\" org_channels=\"2\" org_duration=\"5\"", true},
        {"", true},
    };
    std::string items;
    for (const Case& c : cases)
        items += std::string("<item source=\"a.mp4\" ") + c.attributes + "/>";
    LoadProject("", items);
    ASSERT_EQ(std::size(cases), timeline_.items.size());
    // 22050 is the rate of the scripted movie and appears in none of the attribute sets, so
    // finding it in an item proves that the item was probed. The second case, for example, keeps
    // its 44100.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].probed, Item(i).info.org_samplerate == 22050u) << cases[i].attributes;
    EXPECT_EQ(1u, host_.importer_by_file_calls.size()) << "one file, opened once";
}

TEST_F(ProjectProbe, ItemsSharingAFileOpenItOnce)
{
    const char* const files[] = {"a.mp4", "b.mov", "c.mkv"};
    // Width and sample rate grow with the file's index, so an item that received another file's
    // properties would show: a.mp4 has 100 and 8000, c.mkv has 300 and 24000.
    for (uint32_t f = 0; f < 3; ++f)
        host_.AddImporterForFile(files[f],
                                 Importer({AvMovie(0, 100 * (f + 1), 50, 8000 * (f + 1), 1, 2.0)}));
    // Items interleave the files, name streams of their own and include a file that is gone.
    std::string items;
    const int kItems = 300;
    for (int i = 0; i < kItems; ++i)
    {
        // Every seventh item is the lost file, whatever i % 3 says. Odd items switch their audio
        // off through the query, so one file is named by two different source strings. Item 4 is
        // b.mov without audio, item 8 is c.mkv with it, and item 13 is the lost file with a query.
        const std::string path = i % 7 == 6 ? "gone.mp4" : files[i % 3];
        items += "<item source=\"" + path + (i % 2 ? "?astreamid=-1" : "") + "\"/>";
    }
    LoadProject("", items);
    ASSERT_EQ(static_cast<size_t>(kItems), timeline_.items.size());
    // The 300 items lead to four lookups, in the order of first use. The query is no part of what
    // is compared, and a lookup that failed is not tried again for the next item of the same file.
    EXPECT_EQ((std::vector<std::string>{"a.mp4", "b.mov", "c.mkv", "gone.mp4"}),
              host_.importer_by_file_calls);
    for (int i = 0; i < kItems; ++i)
    {
        SCOPED_TRACE("item " + std::to_string(i));
        const bool gone = i % 7 == 6;
        const uint32_t f = static_cast<uint32_t>(i % 3);
        EXPECT_EQ(gone, Item(i).source_missing);
        EXPECT_EQ(gone ? 0u : 100 * (f + 1), Item(i).info.org_width);
        // The condition groups as (gone || i % 2), so the rate is 0 for a lost file and also for
        // an odd item, whose audio is switched off.
        EXPECT_EQ(gone || i % 2 ? 0u : 8000 * (f + 1), Item(i).info.org_samplerate);
        EXPECT_EQ(gone ? 0u : 2000u, Item(i).play_duration);
    }
}

TEST_F(ProjectProbe, PathWithoutSchemeAndQueryIsOpened)
{
    host_.AddImporterForFile("dir/a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    // The host is asked for the bare path: the scheme in front and everything from the question
    // mark on are cut off. The key k, which selects no stream, does not disturb the probe.
    LoadProject("", "<item source=\"x://dir/a.mp4?vstreamid=0&amp;k=v\"/>");
    EXPECT_EQ(std::vector<std::string>{"dir/a.mp4"}, host_.importer_by_file_calls);
    EXPECT_EQ(320u, Item(0).info.org_width);
}

TEST_F(ProjectProbe, MovieAndStreamChoices)
{
    // Movie 5 ends up with two video streams, 0 (1280 wide, 3 s) and 2 (100 wide, 9 s), and two
    // audio streams, 1 (32000 Hz, 3.5 s) and 4 (8000 Hz, 1 s). They differ in width, rate and
    // length, so the three values show which pair was chosen.
    MovieScript two_video = AvMovie(5, 1280, 720, 32000, 6, 3.0);
    two_video.streams.push_back(StreamScript::Video(2, 100, 50, 1, 25, 9.0));
    two_video.streams.push_back(StreamScript::Audio(4, 8000, 3, 1.0));
    host_.AddImporterForFile("m.ts", Importer({AvMovie(3, 720, 576, 48000, 2, 1.0), two_video}));

    // A stream id that is named must exist in the movie, there is no fallback to another stream:
    // vstreamid=8 leaves the width at 0. The duration then comes from the audio, 3.0 + 0.5 s =
    // 3500 ms, while the item still counts as missing because a video timeline has no pictures to
    // play from it.
    struct Case
    {
        const char* source;
        uint32_t width, samplerate, duration;
        bool missing; // no video to play in a video-and-audio timeline
    } cases[] = {
        {"m.ts", 720, 48000, 1000, false},            // first movie, first streams
        {"m.ts?movieid=5", 1280, 32000, 3000, false}, // movie by id
        {"m.ts?movieid=5&vstreamid=2&astreamid=4", 100, 8000, 9000, false},
        {"m.ts?movieid=5&astreamid=4", 1280, 8000, 3000, false},     // video picked, audio named
        {"m.ts?movieid=9", 0, 0, 0, true},                           // no such movie
        {"m.ts?movieid=5&vstreamid=8", 0, 32000, 3500, true},        // no such stream
        {"m.ts?movieid=5&vstreamid=-1&astreamid=-1", 0, 0, 0, true}, // both switched off
    };
    std::string items;
    for (const Case& c : cases)
        items += std::string("<item source=\"") + c.source + "\"/>";
    // XML wants the ampersands between query keys written as entities. Escaping the finished
    // string in one go works because it holds no entity yet; one already there would be escaped
    // twice.
    std::string escaped;
    for (char ch : items)
        escaped += ch == '&' ? std::string("&amp;") : std::string(1, ch);
    LoadProject("", escaped);
    ASSERT_EQ(std::size(cases), timeline_.items.size());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].source);
        EXPECT_EQ(cases[i].missing, Item(i).source_missing);
        EXPECT_EQ(cases[i].width, Item(i).info.org_width);
        EXPECT_EQ(cases[i].samplerate, Item(i).info.org_samplerate);
        EXPECT_EQ(cases[i].duration, Item(i).info.org_duration);
    }
}

TEST_F(ProjectProbe, AudioOnlySourceGivesTheDuration)
{
    MovieScript audio_only;
    // 61.2345 s is 61234.5 ms, and the checks expect the half millisecond to be dropped.
    audio_only.streams = {StreamScript::Audio(0, 44100, 2, 61.2345)};
    host_.AddImporterForFile("song.mp3", Importer({audio_only}));
    // Mode 2 plays sound alone, so a file without pictures is complete here and its audio supplies
    // the length.
    LoadProject("mode=\"2\"", "<item source=\"song.mp3\"/>");
    EXPECT_EQ(0u, Item(0).info.org_width);
    EXPECT_EQ(44100u, Item(0).info.org_samplerate);
    EXPECT_EQ(61234u, Item(0).info.org_duration);
    EXPECT_EQ(61234u, Item(0).play_duration);
    EXPECT_FALSE(Item(0).source_missing);
    EXPECT_EQ(61234u, timeline_.GetPlayableDuration());

    // Where the timeline plays video, it has nothing to play: it holds no share.
    LoadProject("", "<item source=\"song.mp3\"/>");
    // The probed length is recorded even though the item cannot play, so a nonzero org_duration
    // does not mean that the item adds to the timeline.
    EXPECT_EQ(61234u, Item(0).info.org_duration);
    EXPECT_TRUE(Item(0).source_missing);
    EXPECT_EQ(0u, timeline_.GetPlayableDuration());
}

// The length of an item is that of what the timeline plays of it: its pictures where they
// play, its sound in audio-only play (a clip whose sound outlasts its pictures by 500 ms).
TEST_F(ProjectProbe, LengthIsThatOfWhatPlays)
{
    // One second of video makes 1000 ms of pictures and 1500 ms of sound.
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 1.0)}));
    for (const int mode : {0, 1, 2})
    {
        // The second item asks for an end at 5000, past the media, and is cut to the media's
        // length: 1000 - 200 = 800 ms with pictures, 1500 - 200 = 1300 ms in mode 2.
        LoadProject("mode=\"" + std::to_string(mode) + "\"",
                    "<item source=\"a.mp4\"/><item source=\"a.mp4\" trim_start=\"200\" "
                    "trim_end=\"5000\" trim_end_feture=\"7\"/>");
        const uint32_t length = mode == 2 ? 1500u : 1000u;
        EXPECT_EQ(length, Item(0).info.org_duration) << "mode " << mode;
        EXPECT_EQ(length, Item(0).play_duration) << "mode " << mode;
        EXPECT_EQ(length - 200, Item(1).play_duration) << "mode " << mode;
        // The rate has to be read in mode 2 as well, although that mode leaves the picture size at
        // 0.
        EXPECT_EQ(PackFrameRate(1001, 30000), Item(0).info.org_framerate)
            << "the end frame's duration comes from the video's rate, mode " << mode;
        // Both items together: 1000 + 800 = 1800 ms in modes 0 and 1, 1500 + 1300 = 2800 ms in
        // mode 2.
        EXPECT_EQ(2 * length - 200, timeline_.GetPlayableDuration()) << "mode " << mode;
    }
}

// An item whose file gives its source properties is not probed, yet it is missing exactly
// where a probe would find it missing: its file is gone, or it lacks the stream the timeline
// plays. It keeps the properties the file gives.
TEST_F(ProjectProbe, ItemWithStoredPropertiesIsMissingWhereItCannotPlay)
{
    // The file lies beside the p.crix that refers to it by its bare name. It holds plain text and
    // the host has no importer for it, so an item that were probed after all would come out as
    // missing.
    const std::string on_disk = dir_.File("here.mp4");
    test::WriteText(on_disk, "not probed, only looked for");
    host_.AddImporterForFile("known.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    const std::string length = " org_duration=\"2000\"";
    const std::string video = "org_width=\"320\" org_height=\"240\"" + length;
    const std::string sound = "org_samplerate=\"48000\" org_channels=\"2\"" + length;
    // sound already ends with the duration. Adding length here too would write org_duration twice
    // in one element, which XML forbids.
    const std::string both = "org_width=\"320\" org_height=\"240\" " + sound;
    struct Case
    {
        const char* what;
        int mode;
        std::string item;
        bool missing;
        bool asks_host; // the file test does not answer: the host's importer is tried
    };
    // Two questions decide: do the stored properties and the query leave the stream that the mode
    // plays, and can the file be found. A no to the first settles it without the host. A URL
    // counts as present without being looked up, and a name that is not on disk is put to the
    // host's importers.
    const Case cases[] = {
        {"on disk", 0, "source=\"here.mp4\" " + both, false, false},
        {"on disk, audio only", 2, "source=\"here.mp4\" " + both, false, false},
        {"a name the host opens", 0, "source=\"known.mp4\" " + both, false, true},
        {"a URL", 0, "source=\"http://example.org/x.mp4\" " + video, false, false},
        {"gone", 0, "source=\"gone.mp4\" " + both, true, true},
        {"gone, audio only", 2, "source=\"gone.mp4\" " + sound, true, true},
        {"sound only in a video timeline", 0, "source=\"here.mp4\" " + sound, true, false},
        {"sound only in a picture timeline", 1, "source=\"here.mp4\" " + sound, true, false},
        {"pictures only in an audio timeline", 2, "source=\"here.mp4\" " + video, true, false},
        {"video switched off", 0, "source=\"here.mp4?vstreamid=-1\" " + both, true, false},
        {"sound switched off", 2, "source=\"here.mp4?astreamid=-1\" " + both, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The calls pile up over the loop, and asks_host is judged for one case at a time.
        host_.importer_by_file_calls.clear();
        // The neighbour is on disk and has both kinds of stream, so it plays in all three modes
        // and never needs the host. A call to the host can then come from the item under test
        // alone, and the total shows that a missing item leaves its neighbour's 2000 ms untouched.
        const std::string next = "<item source=\"here.mp4\" " + both + "/>";
        LoadProject("mode=\"" + std::to_string(c.mode) + "\"", "<item " + c.item + "/>" + next);
        ASSERT_EQ(2u, timeline_.items.size());
        EXPECT_EQ(c.missing, Item(0).source_missing);
        EXPECT_EQ(c.missing ? 0u : 2000u, Item(0).play_duration);
        EXPECT_EQ(2000u, Item(0).info.org_duration) << "what the file gives is kept";
        EXPECT_EQ(c.missing ? 2000u : 4000u, timeline_.GetPlayableDuration());
        EXPECT_EQ(c.asks_host, !host_.importer_by_file_calls.empty());
        EXPECT_EQ(0u, test::ErrorCode()) << test::ErrorMessage();
    }
}

// A still has no length of its own (its movie says 0); the host's source of one goes on for as
// long as it is read and answers a default length. An item of it to its end counts what its
// source answers once opened as playing opens it (so it plays what the timeline counts),
// whether the file gives its properties or not; a trimmed one counts its trim, however long.
TEST_F(ProjectProbe, ItemToItsEndOfMediaWithoutALengthCountsWhatItsSourceAnswers)
{
    // The movie states 0 s while the source scripted below answers 5000 ms, so the two places a
    // length may come from can be told apart.
    MovieScript picture;
    picture.streams = {StreamScript::Video(0, 320, 240, 40, 1000, 0.0)};
    host_.AddImporterForFile("still.png", Importer({picture}));
    SourceScript still;
    still.AddVideoRun(0, 200);
    still.duration = 5000;
    host_.AddSource("still.png", still);
    host_.AddSource("voice.wav", AudioTrack());
    const std::string stored = " org_width=\"320\" org_height=\"240\"";
    struct Case
    {
        const char* what;
        std::string timeline;
        std::string item;
        uint32_t length;
        const char* opened; // the description the length was asked with ("": not opened)
        const char* importer;
    };
    // The length is the source's 5000 less the trim start. A start at 6000 must give 0, where an
    // unsigned subtraction would wrap round to a huge length. The source is opened with its audio
    // switched off when that audio will not be heard, because it is replaced or because the mode
    // plays pictures alone. With an explicit trim_end the length is known and nothing is opened.
    const Case cases[] = {
        {"to its end", "", "source=\"still.png\"", 5000, "still.png", ""},
        {"to its end, saved again", "", "source=\"still.png\"" + stored, 5000, "still.png", ""},
        {"from 1000 to its end", "", "source=\"still.png\" trim_start=\"1000\"", 4000, "still.png",
         ""},
        {"starting past that length", "", "source=\"still.png\" trim_start=\"6000\"" + stored, 0,
         "still.png", ""},
        {"with the still importer", "", "source=\"still.png\" source_importer=\"ImageImporter\"",
         5000, "still.png", "ImageImporter"},
        {"its own sound replaced", "",
         "source=\"still.png\" replace_audio_source=\"voice.wav\"" + stored, 5000,
         "still.png?astreamid=-1", ""},
        {"in pictures-only play", "mode=\"1\"", "source=\"still.png\"", 5000,
         "still.png?astreamid=-1", ""},
        {"trimmed past that length", "", "source=\"still.png\" trim_end=\"7000\"" + stored, 7000,
         "", ""},
        // The host's reason is left for the item's turn, not recorded by the load.
        {"a source that does not open", "", "source=\"broken.png\"", 0, "broken.png", ""},
    };
    // broken.png has an importer but no source, so it passes the probe as present and fails when
    // it is opened for its length. It then counts 0 ms without being flagged as missing.
    host_.AddImporterForFile("broken.png", Importer({picture}));
    // Gives the failed open a code of its own, so that the check for error 0 in LoadProject would
    // notice if the load recorded it.
    host_.unknown_source_code = 10021008;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        host_.open_calls.clear();
        LoadProject(c.timeline, "<item " + c.item + "/>");
        EXPECT_FALSE(Item(0).source_missing);
        EXPECT_EQ(0u, Item(0).info.org_duration) << "nothing is saved of it";
        EXPECT_EQ(c.length, Item(0).play_duration);
        EXPECT_EQ(c.length, timeline_.GetPlayableDuration());
        // Opens of voice.wav are left out: the case with replaced sound opens that file as well,
        // and the question here is how the still was opened.
        std::vector<std::string> opened;
        for (const cliprow_test::OpenSourceCall& call : host_.open_calls)
            if (call.description.find(".png") != std::string::npos)
            {
                opened.push_back(call.description);
                EXPECT_EQ(c.importer, call.importer);
            }
        // An empty text stands for no open at all, so it must become an empty list and not a list
        // holding one empty string. Comparing whole lists also shows that the still was opened no
        // more than once.
        EXPECT_EQ(*c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{},
                  opened);
    }

    // Trimmed through the editing interface and back to its end, it counts the same again.
    LoadProject("", "<item source=\"still.png\"/>");
    ASSERT_TRUE(timeline_.SetItemTrim(0, 0, 7000, 0, 0));
    EXPECT_EQ(7000u, Item(0).play_duration);
    // Back at the end of the media, the length is the source's 5000 less the new start of 500.
    // Nothing of the earlier 7000 remains.
    ASSERT_TRUE(timeline_.SetItemTrim(0, 500, kTrimToEnd, 0, 0));
    EXPECT_EQ(4500u, Item(0).play_duration);
}

TEST_F(ProjectProbe, ModeSwitchesAKindOff)
{
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    // Mode 0 reads both kinds, mode 1 the pictures alone and mode 2 the sound alone. The kind that
    // does not play is left at 0, although the file has it.
    struct Case
    {
        int mode;
        uint32_t width, samplerate;
    } cases[] = {{0, 320, 22050}, {1, 320, 0}, {2, 0, 22050}};
    for (const Case& c : cases)
    {
        LoadProject("mode=\"" + std::to_string(c.mode) + "\"", "<item source=\"a.mp4\"/>");
        EXPECT_EQ(c.width, Item(0).info.org_width) << "mode " << c.mode;
        EXPECT_EQ(c.samplerate, Item(0).info.org_samplerate) << "mode " << c.mode;
    }
}

TEST_F(ProjectProbe, SharedReplacementAudioGivesSampleRateAndChannels)
{
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    host_.AddSource("music.wav", AudioTrack());
    host_.AddSource("voice.wav", AudioTrack());
    // The timeline's replacement takes the place of all item sound, so voice.wav is not opened.
    // The second item brings its own size and is therefore not probed.
    LoadProject("replace_audio_source=\"music.wav\" replace_audio_importer=\"Wav\"",
                "<item source=\"a.mp4\" replace_audio_source=\"voice.wav\"/>"
                "<item source=\"a.mp4\" org_width=\"1\" org_height=\"1\" "
                "org_duration=\"2000\"/>");
    ASSERT_EQ(1u, host_.open_calls.size()) << "item replacement audio is not probed then";
    // The video of a replacement is switched off in the description, since nothing but its sound
    // is wanted.
    EXPECT_EQ("music.wav?vstreamid=-1", host_.open_calls[0].description);
    EXPECT_EQ("Wav", host_.open_calls[0].importer);
    EXPECT_TRUE(host_.open_calls[0].movie_requested);
    // These are the replacement's values; the clip itself has 22050 Hz and one channel.
    EXPECT_EQ(48000u, Item(0).info.org_samplerate);
    EXPECT_EQ(2u, Item(0).info.org_channels);
    EXPECT_EQ(320u, Item(0).info.org_width);
    EXPECT_EQ(0u, Item(1).info.org_samplerate) << "items that are not probed keep their own";
    EXPECT_EQ(nullptr, timeline_.shared_replace_audio) << "probing keeps nothing open";
}

TEST_F(ProjectProbe, SharedReplacementAudioThatCannotBeOpened)
{
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    LoadProject("replace_audio_source=\"lost.wav\"", "<item source=\"a.mp4\"/>");
    EXPECT_EQ(1u, host_.open_calls.size());
    // The clip's own 22050 Hz is not used as a substitute when the shared replacement fails. A
    // failed replacement of a single item behaves differently and keeps the clip's audio.
    EXPECT_EQ(0u, Item(0).info.org_samplerate);
    EXPECT_EQ(0u, Item(0).info.org_channels);
    EXPECT_EQ(320u, Item(0).info.org_width);
    EXPECT_FALSE(Item(0).source_missing);
}

TEST_F(ProjectProbe, SharedReplacementAudioOnlyInModeZero)
{
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    host_.AddSource("music.wav", AudioTrack());
    host_.AddSource("voice.wav", AudioTrack());
    // Mode 1 plays no sound, so neither the shared replacement nor the item's own is opened, and
    // the clip's rate stays 0 too.
    LoadProject("mode=\"1\" replace_audio_source=\"music.wav\"",
                "<item source=\"a.mp4\" replace_audio_source=\"voice.wav\"/>");
    EXPECT_TRUE(host_.open_calls.empty());
    EXPECT_EQ(0u, Item(0).info.org_samplerate);
}

TEST_F(ProjectProbe, ItemReplacementAudio)
{
    host_.AddImporterForFile("a.mp4", Importer({AvMovie(0, 320, 240, 22050, 1, 2.0)}));
    host_.AddSource("voice.wav", AudioTrack());
    OpenScript silent;
    silent.source.AddVideoRun(0, 3); // opens, but has no audio stream
    host_.AddSource("picture.mp4", silent);
    // The five items are a replacement with a query of its own, one on an item with stored
    // properties, a lost one, one without audio, and one on a clip that is itself lost. The first
    // four are opened, in item order.
    LoadProject("", "<item source=\"a.mp4\" replace_audio_source=\"voice.wav?movieid=2\" "
                    "replace_audio_importer=\"Wav\"/>"
                    "<item source=\"a.mp4\" org_width=\"9\" org_height=\"9\" "
                    "org_duration=\"2000\" replace_audio_source=\"voice.wav\"/>"
                    "<item source=\"a.mp4\" replace_audio_source=\"lost.wav\"/>"
                    "<item source=\"a.mp4\" replace_audio_source=\"picture.mp4\"/>"
                    "<item source=\"gone.mp4\" replace_audio_source=\"voice.wav\"/>");
    ASSERT_EQ(5u, timeline_.items.size());
    ASSERT_EQ(4u, host_.open_calls.size()) << "a missing item's replacement is not opened";
    // The replacement already has a query, so the switch is appended with an ampersand; a plain
    // name gets a question mark.
    EXPECT_EQ("voice.wav?movieid=2&vstreamid=-1", host_.open_calls[0].description);
    EXPECT_EQ("Wav", host_.open_calls[0].importer);

    EXPECT_EQ(48000u, Item(0).info.org_samplerate);
    EXPECT_EQ(2u, Item(0).info.org_channels);
    EXPECT_FALSE(Item(0).replace_audio_missing);
    EXPECT_EQ(48000u, Item(1).info.org_samplerate) << "also for items that are not probed";
    EXPECT_EQ(9u, Item(1).info.org_width);
    EXPECT_TRUE(Item(2).replace_audio_missing);
    EXPECT_EQ(22050u, Item(2).info.org_samplerate) << "the clip's own audio stays";
    // Missing means that the replacement could not be opened. One that opens but has no audio is
    // not flagged.
    EXPECT_FALSE(Item(3).replace_audio_missing);
    EXPECT_EQ(22050u, Item(3).info.org_samplerate) << "no audio stream: nothing taken";
    EXPECT_TRUE(Item(4).source_missing);
    EXPECT_FALSE(Item(4).replace_audio_missing);
}

// Calls the opening step directly, without loading a project. Unlike a probe, it leaves the source
// open in the timeline, which the live count shows.
TEST_F(ProjectProbe, OpenSharedReplaceAudio)
{
    host_.AddSource("music.wav", AudioTrack());
    timeline_.replace_audio_source = "music.wav?astreamid=1";
    timeline_.replace_audio_importer = "Wav";
    timeline_.OpenSharedReplaceAudio();
    ASSERT_NE(nullptr, timeline_.shared_replace_audio);
    ASSERT_EQ(1u, host_.open_calls.size());
    EXPECT_EQ("music.wav?astreamid=1&vstreamid=-1", host_.open_calls[0].description);
    EXPECT_EQ("Wav", host_.open_calls[0].importer);
    EXPECT_EQ(1, Live().sources);

    timeline_.OpenSharedReplaceAudio(); // the earlier one is released first
    EXPECT_NE(nullptr, timeline_.shared_replace_audio);
    EXPECT_EQ(1, Live().sources);

    // A failed open does not leave the former replacement in place: the pointer becomes null and
    // the old source is released.
    timeline_.replace_audio_source = "lost.wav";
    timeline_.OpenSharedReplaceAudio();
    EXPECT_EQ(nullptr, timeline_.shared_replace_audio);
    EXPECT_EQ(0, Live().sources);
    EXPECT_EQ(0u, test::ErrorCode()) << "no error of its own";

    timeline_.replace_audio_source.clear();
    timeline_.OpenSharedReplaceAudio();
    EXPECT_EQ(nullptr, timeline_.shared_replace_audio);
    // Two opens of music.wav and one attempt at lost.wav; the empty name adds none.
    EXPECT_EQ(3u, host_.open_calls.size()) << "nothing to open";
}

} // namespace
} // namespace Zentro
