// The extended (pass-through) composite source: the trim-end rule over the non-subtitle
// selections, retiming of every frame kind, the per-stream grids, the host settings that
// choose the selections handed on, the clip-opening failures and the IAVSourceExt view.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base_exception.h"
#include "composite/cliprow_av_source2.h"
#include "unit/composite/composite_test_support.h"
#include "unit/composite/ext_clip_double.h"

namespace cliprow_test
{
namespace
{

using Zentro::CCliprowAVSource2;

// Brings the four frame types down to one comparable record with times in whole milliseconds, so
// that a run of mixed frames can be checked against a plain list.
struct Got
{
    uint32_t kind;
    bool data;
    int64_t time_ms; // video/subtitle time, audio timestamp / 10000, data start / 10000
    uint32_t repeat;

    bool operator==(const Got& o) const
    {
        return kind == o.kind && data == o.data && time_ms == o.time_ms && repeat == o.repeat;
    }
};

// Lets the test framework print a record readably when a comparison fails: a data frame at 9000 ms
// appears as "{0d 9000 x1}". It must stay in the record's own namespace to be found.
std::ostream& operator<<(std::ostream& out, const Got& g)
{
    return out << "{" << g.kind << (g.data ? "d" : "") << " " << g.time_ms << " x" << g.repeat
               << "}";
}

// Returns false for the end of the timeline as well as for a clip that could not be opened;
// callers tell the two apart by the thread's error or by IsEnd.
bool ReadGot(Zentro::IAVSource* source, Got* got)
{
    Zentro::AVReadResult result;
    Zentro::InitReadResult(&result);
    if (!source->ReadFrame(&result, 0, -1))
        return false;
    EXPECT_EQ(result.start_marks, 0xFFFFFFFFu);
    got->kind = result.kind;
    got->data = result.data_flag != 0;
    // A default for the kinds that carry no repeat count; video replaces it below.
    got->repeat = 1;
    // The data flag must be tested before the kind. A data frame comes with kind 0, so it would
    // otherwise fall through to the last branch and be read as a subtitle.
    if (got->data)
        got->time_ms = static_cast<Zentro::IAVDataFrame*>(result.frame)->GetStartTime() / 10000;
    else if (result.kind == Zentro::kStreamVideo)
    {
        auto* frame = static_cast<Zentro::IRawVideoFrame*>(result.frame);
        got->time_ms = frame->GetTime();
        got->repeat = frame->GetRepeatCount();
    }
    else if (result.kind == Zentro::kStreamAudio)
        got->time_ms = static_cast<Zentro::IRawAudioFrame*>(result.frame)->GetTimestamp() / 10000;
    else
        got->time_ms = static_cast<Zentro::IAVSubtitleFrame*>(result.frame)->GetTime();
    return true;
}

// Stops at the first failed read, so a clip that fails halfway also ends the list. The limit of
// 1000 keeps a source that never ends from hanging the test; the longest run here stays well under
// it.
std::vector<Got> ReadAllGot(Zentro::IAVSource* source)
{
    std::vector<Got> frames;
    Got got;
    while (frames.size() < 1000 && ReadGot(source, &got))
        frames.push_back(got);
    return frames;
}

// The first argument is the position of the selection in the item's query, counted from 0, not the
// stream id written there: with "vstreamid=0&vstreamid=3" the second video is stream 1. A clip
// without selections uses -1.
ExtEvent V(int32_t stream, int64_t ms)
{
    return ExtEvent{Zentro::kStreamVideo, stream, ms, false, 0};
}
ExtEvent A(int32_t stream, int64_t ms)
{
    return ExtEvent{Zentro::kStreamAudio, stream, ms, false, 0};
}
ExtEvent S(int32_t stream, int64_t ms)
{
    return ExtEvent{Zentro::kStreamSubtitle, stream, ms, false, 0};
}
// A data frame has no stream kind of its own but, unlike the other events, carries an end time.
// The flag marks it as data.
ExtEvent D(int32_t stream, int64_t start, int64_t end)
{
    return ExtEvent{Zentro::kStreamNone, stream, start, true, end};
}

class ExtendedSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetPlaybackWorld(); }

    // The importer is registered under the bare path, while the item keeps its query:
    // "a.mkv?vstreamid=0" is registered as "a.mkv". Without a "?" the search finds nothing and the
    // whole text is used.
    void AddItem(const std::string& source, uint32_t trim_start, uint32_t trim_end,
                 ExtImporterScript script, uint32_t length)
    {
        const std::string path = source.substr(0, source.find('?'));
        host.AddExtImporterForFile(path, script);
        timeline.items.push_back(MakeItem(source, trim_start, trim_end, length));
    }

    ExtImporterScript Clip(std::vector<ExtEvent> events, uint32_t duration = 0)
    {
        ExtImporterScript script;
        script.events = std::move(events);
        script.duration = duration;
        return script;
    }

    // Must come before the timeline, which holds its address.
    ExtHost host;
    Zentro::CCliprowTimeLine timeline{&host};
};

struct TrimEndCase
{
    const char* name;
    const char* source;
    const char* importer_name;
    std::vector<ExtEvent> events;
    std::vector<Got> expected; // the first item's frames, before the next item's first
};

// The parameter comes in through WithParamInterface because the fixture is already a gtest Test;
// TestWithParam would bring in a second Test base.
class TrimEndRule : public ExtendedSourceTest, public ::testing::WithParamInterface<TrimEndCase>
{
};

// The first item is trimmed to 0-10000 ms and followed by an item with a single frame. That frame
// must appear at 10000 exactly, however many frames beyond the trim end were delivered or dropped
// before it.
TEST_P(TrimEndRule, ClipEndsWhenEveryNonSubtitleStreamPassedItsTrimEnd)
{
    const TrimEndCase& c = GetParam();
    ExtImporterScript first = Clip(c.events);
    first.name = c.importer_name;
    AddItem(c.source, 0, 10000, first, 10000);
    AddItem("next.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0)}, 40), 40);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    std::vector<Got> expected = c.expected;
    expected.push_back(Got{Zentro::kStreamVideo, false, 10000, 1}); // next item at its start
    EXPECT_EQ(ReadAllGot(source.get()), expected);
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
    EXPECT_TRUE(source->IsEnd());
}

// In the expected lists kind 1 is video, 2 audio, 3 subtitle and 0 data. In the first case the
// video at 10000 has reached the trim end but the audio has not, so 10000 and 10040 are still
// delivered; the audio at 10020 completes the set and is dropped, and the video at 10080 never
// comes out.
INSTANTIATE_TEST_SUITE_P(
    Clips, TrimEndRule,
    ::testing::Values(
        // Video passes first and keeps coming until the audio has passed too; the frame that
        // completes the set is not delivered.
        TrimEndCase{
            "video_waits_for_audio",
            "a.mkv?vstreamid=0&astreamid=1",
            "FFmpegImporter",
            {V(0, 9960), A(1, 9980), V(0, 10000), V(0, 10040), A(1, 10020), V(0, 10080)},
            {{1, false, 9960, 1}, {2, false, 9980, 1}, {1, false, 10000, 1}, {1, false, 10040, 1}}},
        // A nested project has no selections: its first frame at the trim end ends it.
        TrimEndCase{"nested_project_first_frame",
                    "inner.crix",
                    "CliprowImporter",
                    {V(-1, 9960), A(-1, 9990), V(-1, 10000), A(-1, 10010)},
                    {{1, false, 9960, 1}, {2, false, 9990, 1}}},
        // A subtitle selection never holds the clip open.
        TrimEndCase{"subtitle_does_not_hold",
                    "a.mkv?vstreamid=0&subtitleid=2",
                    "FFmpegImporter",
                    {V(0, 9960), S(1, 9970), V(0, 10000), S(1, 10100)},
                    {{1, false, 9960, 1}, {3, false, 9970, 1}}},
        // Data frames count by their start time on their stream.
        TrimEndCase{"data_frames_by_start",
                    "a.mkv?astreamid=1",
                    "FFmpegImporter",
                    {D(0, 9000, 9500), D(0, 10000, 10500)},
                    {{0, true, 9000, 1}}}),
    [](const ::testing::TestParamInfo<TrimEndCase>& info) { return std::string(info.param.name); });

// A frame's new time is its source time less the item's trim start plus the item's start on the
// timeline: 21000 - 20000 + 10000 = 11000. Each of the four frame types stores its time in its own
// way, so each is tried once.
TEST_F(ExtendedSourceTest, EveryKindIsMovedOntoTheTimeline)
{
    AddItem("a.mkv?vstreamid=0", 0, 10000, Clip({V(0, 0), V(0, 9960)}), 10000);
    AddItem("b.mkv?vstreamid=0&astreamid=1&subtitleid=2", 20000, 25000,
            Clip({V(0, 21000), A(1, 21000), S(2, 21000), D(1, 21000, 21500)}), 5000);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    const std::vector<Got> expected = {{1, false, 0, 1},     {1, false, 9960, 1},
                                       {1, false, 11000, 1}, {2, false, 11000, 1},
                                       {3, false, 11000, 1}, {0, true, 11000, 1}};
    EXPECT_EQ(ReadAllGot(source.get()), expected);
    // The second clip was opened at its trim start.
    ASSERT_EQ(host.ext_importers.size(), 2u);
    EXPECT_EQ(host.ext_importers[1]->clips[0]->seeks, std::vector<uint32_t>({20000}));
    // A clip that starts at 0 is not sought at all.
    EXPECT_EQ(host.ext_importers[0]->clips[0]->seeks, std::vector<uint32_t>());
}

// An item whose trim end lies before its trim start holds nothing, as the timeline counts it:
// the next item starts where it would have without it, never before.
TEST_F(ExtendedSourceTest, ItemEndingBeforeItStartsTakesNoTime)
{
    // Taken as it stands, the length would be 200 - 500 = -300 ms and would pull the next item
    // back before 0. It counts as 0 instead, and neither of this clip's frames is delivered.
    AddItem("a.mkv?vstreamid=0", 500, 200, Clip({V(0, 500), V(0, 540)}), 0);
    AddItem("b.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0), V(0, 40)}, 80), 80);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    const std::vector<Got> expected = {{1, false, 0, 1}, {1, false, 40, 1}};
    EXPECT_EQ(ReadAllGot(source.get()), expected);
}

// A still between two clips, as the host gives one: pictures for as long as it is read (8 s
// here), GetDuration answering the default length of a still (5 s). An item to its end plays
// the share the timeline counted (which the source reports) and no more, whatever its source
// says or delivers; one that holds no share plays nothing. The next item meets it.
TEST_F(ExtendedSourceTest, ItemToItsEndPlaysTheShareTheTimelineCounted)
{
    // 200 pictures, more than any of the shares tried below, so it is always the share that ends
    // the item and never the clip running dry.
    std::vector<ExtEvent> still;
    for (int64_t t = 0; t < 8000; t += 40)
        still.push_back(V(0, t));
    // One share equal to the duration the clip reports, one shorter than it, and none at all.
    for (const uint32_t share : {5000u, 2000u, 0u})
    {
        SCOPED_TRACE("share " + std::to_string(share));
        ResetPlaybackWorld();
        // The fixture's timeline serves every pass of the loop, so the items of the previous share
        // have to go first.
        timeline.items.clear();
        AddItem("a.mkv?vstreamid=0", 0, 1000, Clip({V(0, 0), V(0, 960)}), 1000);
        AddItem("still.png?vstreamid=0", 0, 0xFFFFFFFFu, Clip(still, 5000), share);
        timeline.items.back()->info.org_duration = 0; // a still has no length of its own
        AddItem("b.mkv?vstreamid=0", 0, 1000, Clip({V(0, 0), V(0, 960)}), 1000);
        SourcePtr source(new CCliprowAVSource2(&host, timeline));
        // The two outer clips give 1000 ms each; the still adds its share and not the 5000 ms its
        // clip reports.
        EXPECT_EQ(source->GetDuration(), 2000 + share);
        std::vector<Got> expected = {{1, false, 0, 1}, {1, false, 960, 1}};
        // A share of 2000 gives 50 pictures, from 1000 to 2960, and the last clip then begins at
        // 3000. With a share of 0 the loop adds nothing, and the last clip follows at 1000.
        for (uint32_t t = 0; t < share; t += 40)
            expected.push_back({1, false, 1000 + t, 1});
        expected.push_back({1, false, 1000 + share, 1});
        expected.push_back({1, false, 1960 + share, 1});
        EXPECT_EQ(ReadAllGot(source.get()), expected);
        EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
    }
}

// Each video stream has its own grid of 40 ms slots. The second stream's first frame ends at 144
// ms, 3.6 steps, which rounds to 4: it is placed at 0 and repeated four times to fill the gap. The
// early frame of the first stream falls on slots already filled and is dropped, so the frame at 40
// takes the next slot.
TEST_F(ExtendedSourceTest, VideoIsPlacedOnItsStreamsGrid)
{
    timeline.fps = 25.0;
    // 104 ms is 3.6 steps ahead (frame end 144 ms); -128 ms lies 2.2 steps early.
    AddItem("a.mkv?vstreamid=0&vstreamid=3", 0, 0xFFFFFFFFu,
            Clip({V(0, 0), V(1, 104), V(0, -128), V(0, 40)}, 1000), 1000);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    const std::vector<Got> expected = {{1, false, 0, 1}, {1, false, 0, 4}, {1, false, 40, 1}};
    EXPECT_EQ(ReadAllGot(source.get()), expected);
    const auto* self = static_cast<CCliprowAVSource2*>(source.get());
    // The counter holds the slots filled so far: two single frames on the first stream, one frame
    // repeated four times on the second.
    EXPECT_EQ(self->grid().counter(0), 2);
    EXPECT_EQ(self->grid().counter(1), 4);
}

// With UsePreReadSubtitle at "TRUE" the subtitle selection is left out; with ReadSubtitleOnly at
// "TRUE" as well, it is the one selection kept. The second setting has no effect without the
// first, and the comparison is case-sensitive, so "true" counts as not set.
TEST_F(ExtendedSourceTest, SettingsChooseTheSelectionsHandedToTheClip)
{
    struct Case
    {
        const char* pre_read;
        const char* subtitle_only;
        std::vector<uint32_t> kinds;
    };
    for (const Case& c :
         {Case{"", "", {1, 2, 3}}, Case{"TRUE", "", {1, 2}}, Case{"TRUE", "TRUE", {3}},
          Case{"true", "TRUE", {1, 2, 3}}, Case{"FALSE", "TRUE", {1, 2, 3}}})
    {
        ExtHost host;
        if (*c.pre_read)
            host.SetSetting("UsePreReadSubtitle", c.pre_read);
        if (*c.subtitle_only)
            host.SetSetting("ReadSubtitleOnly", c.subtitle_only);
        host.AddExtImporterForFile("a.mkv", Clip({V(0, 0)}));
        Zentro::CCliprowTimeLine timeline(&host);
        timeline.items.push_back(
            MakeItem("a.mkv?movieid=4&vstreamid=0&astreamid=1&subtitleid=2", 0, 0xFFFFFFFFu, 40));
        // The clip is opened while the source is made, so the request can be checked without
        // reading a frame.
        SourcePtr source(new CCliprowAVSource2(&host, timeline));
        ASSERT_EQ(host.ext_importers.size(), 1u);
        const ExtImporterLog& log = *host.ext_importers[0];
        // The movie id is read from the same query but goes to the importer on its own; it does
        // not appear among the selections.
        EXPECT_EQ(log.movie_id, 4);
        ASSERT_EQ(log.requests.size(), 1u);
        std::vector<uint32_t> kinds;
        // The kinds are compared in order, so this also shows that the selections keep the order
        // of the query.
        for (const Zentro::AVStreamSelection& s : log.requests[0])
            kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds) << c.pre_read << "/" << c.subtitle_only;
    }
}

struct OpenFailureCase
{
    const char* name;
    const char* source;
    const char* importer; // item's source_importer
    bool registered;
    bool open_succeeds;
    bool create_fails;
    const char* message;
};

class ExtOpenFailures : public ExtendedSourceTest,
                        public ::testing::WithParamInterface<OpenFailureCase>
{
};

// Unlike a failure met while playing, one at the first item is passed over during construction.
// The bad item is marked missing and gives up its time, the source stands on index 1, and the
// error remains for the caller to read.
TEST_P(ExtOpenFailures, AreRecordedAndTheNextItemPlays)
{
    const OpenFailureCase& c = GetParam();
    ExtImporterScript bad = Clip({V(0, 0)}, 40);
    bad.open_succeeds = c.open_succeeds;
    bad.create_fails = c.create_fails;
    if (c.registered)
    {
        // An item that names an importer gets it by that name; otherwise the importer is looked up
        // by the file's path. The double has to be registered on the route the item will take.
        if (*c.importer)
            host.AddExtImporterByName(c.importer, bad);
        else
            host.AddExtImporterForFile("bad.mkv", bad);
    }
    // Added by hand because AddItem would register an importer for the path, which the cases
    // without an importer must not have.
    timeline.items.push_back(MakeItem(c.source, 0, 0xFFFFFFFFu, 40));
    timeline.items.back()->source_importer = c.importer;
    AddItem("good.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0)}, 40), 40);
    // As the first item: skipped while the source is made, its error left recorded.
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    // Checked before any frame is read, as a read could leave another error in its place.
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrGeneral);
    EXPECT_EQ(ThreadErrorMessage(), c.message);
    EXPECT_EQ(static_cast<CCliprowAVSource2*>(source.get())->current_index(), 1);
    Got got;
    EXPECT_TRUE(ReadGot(source.get(), &got));
    EXPECT_TRUE(static_cast<CCliprowAVSource2*>(source.get())->timeline().items[0]->source_missing);
}

// The cases follow the steps of opening: find an importer, open the path, take the selections from
// the query, create the clip. Each failure has its own message under the same general code; an
// item without a query stops at "Bad Params".
INSTANTIATE_TEST_SUITE_P(
    Items, ExtOpenFailures,
    ::testing::Values(OpenFailureCase{"no_importer_by_file", "bad.mkv?vstreamid=0", "", false, true,
                                      false, "Create Importer By File error."},
                      OpenFailureCase{"no_importer_by_name", "bad.mkv?vstreamid=0", "Nobody", false,
                                      true, false, "Create Importer By ImpName error."},
                      OpenFailureCase{"importer_refuses_path", "bad.mkv?vstreamid=0", "Picky", true,
                                      false, false, "Open Importer error"},
                      OpenFailureCase{"no_selections", "bad.mkv", "", true, true, false,
                                      "Bad Params"},
                      OpenFailureCase{"no_clip", "bad.mkv?vstreamid=0", "", true, true, true,
                                      "Can't create IAVSource from file"}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info)
    { return std::string(info.param.name); });

// A false return here does not mean the end. The second read finds the first clip finished, fails
// to open the next and reports that, while IsEnd stays false. A caller that stopped there would
// lose the third item.
TEST_F(ExtendedSourceTest, ClipFailingWhileAdvancingEndsThatReadAndIsSkippedByTheNext)
{
    AddItem("a.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0)}, 40), 40);
    timeline.items.push_back(MakeItem("missing.mkv?vstreamid=0", 0, 0xFFFFFFFFu, 40));
    AddItem("c.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0)}, 40), 40);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    Got got;
    ASSERT_TRUE(ReadGot(source.get(), &got));
    EXPECT_EQ(got.time_ms, 0);
    EXPECT_FALSE(ReadGot(source.get(), &got));
    EXPECT_EQ(ThreadErrorMessage(), "Create Importer By File error.");
    EXPECT_FALSE(source->IsEnd());
    ASSERT_TRUE(ReadGot(source.get(), &got));
    // The third item starts at 40, right after the first: the failed item's 40 ms are not counted.
    EXPECT_EQ(got.time_ms, 40);
    EXPECT_EQ(static_cast<CCliprowAVSource2*>(source.get())->current_index(), 2);
    // Now the items are used up, and the error code says so, which is what sets this failure apart
    // from the earlier one.
    EXPECT_FALSE(ReadGot(source.get(), &got));
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrEndOfTimeline);
}

// With nothing left to skip to, the constructor throws rather than handing out a source that
// cannot play. No importer may be left alive after that, since there is no source object whose
// release could close it.
TEST_F(ExtendedSourceTest, NoPlayableItemFailsConstruction)
{
    timeline.items.push_back(MakeItem("missing.mkv?vstreamid=0", 0, 0xFFFFFFFFu, 40));
    EXPECT_THROW(CCliprowAVSource2(&host, timeline), Zentro::CBaseException);
    EXPECT_EQ(Live().importers, 0);
}

TEST_F(ExtendedSourceTest, InterfaceNamesSeekAndPosition)
{
    AddItem("a.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0), V(0, 40)}, 80), 80);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    auto* self = static_cast<CCliprowAVSource2*>(source.get());
    // Callers cast the result straight to IAVSourceExt, so the pointer must be that base's address
    // within the object, which need not equal the address of the object itself.
    EXPECT_EQ(source->QueryInterface("avsourceextinterface"),
              static_cast<Zentro::IAVSourceExt*>(self));
    // The lookup is case-sensitive: the same name in mixed case is refused like a foreign one,
    // with the requested name in the message.
    for (const char* other : {"IAVSource", "AVSourceExtInterface", "IAVSourceSetProperty"})
    {
        ClearThreadError();
        EXPECT_EQ(source->QueryInterface(other), nullptr);
        EXPECT_EQ(ThreadErrorCode(), Zentro::kErrGeneral);
        EXPECT_EQ(ThreadErrorMessage(), std::string("No the interface=") + other);
    }
    EXPECT_FALSE(source->IsSeekable());
    Got got;
    ASSERT_TRUE(ReadGot(source.get(), &got));
    // The refused seek must leave the clip alone; had it moved or reopened anything, the next
    // frame would not be the one at 40.
    EXPECT_FALSE(source->Seek(5000));
    ASSERT_TRUE(ReadGot(source.get(), &got));
    EXPECT_EQ(got.time_ms, 40); // reading went on where it stood
    // The position stays 0 even after two frames have been read, so it cannot be used to follow
    // playback.
    EXPECT_EQ(source->GetPosition(), 0u);
    EXPECT_EQ(source->GetDuration(), 80u);
    // Filled with 7 beforehand to show that GetStreams leaves both values as they were.
    uint32_t video = 7, audio = 7;
    source->GetStreams(&video, &audio);
    EXPECT_EQ(video, 7u);
    EXPECT_EQ(audio, 7u);
}

// The calls go to the clip now open, with the index unchanged and the clip's answers handed back.
// The double returns fixed numbers, so a value mixed up between methods would show.
TEST_F(ExtendedSourceTest, ExtViewForwardsToTheCurrentClip)
{
    AddItem("a.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0)}, 40), 40);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    auto* ext = static_cast<Zentro::IAVSourceExt*>(source->QueryInterface("avsourceextinterface"));
    int32_t out = 0;
    EXPECT_EQ(ext->GetSelectedStreamId(2, &out), 1u);
    EXPECT_EQ(out, 42);
    EXPECT_TRUE(ext->GetSelectionKind(1, &out));
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(ext->GetSelectionPosition(0, &out));
    EXPECT_EQ(out, 1234);
    EXPECT_EQ(ext->GetSelectionCount(9, &out), 3u);
    // The first number of each pair tells which method was called, 0 to 3, and the second is the
    // index it was given; GetSelectionCount(9) is recorded as {3, 9}.
    const std::vector<std::pair<uint32_t, int32_t>> calls = {{0, 2}, {1, 1}, {2, 0}, {3, 9}};
    EXPECT_EQ(host.ext_importers[0]->clips[0]->ext_calls, calls);

    ClearThreadError();
    // A null out pointer is refused with an error instead of being written through.
    EXPECT_FALSE(ext->GetSelectionKind(0, nullptr));
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrBadPointer);
}

TEST_F(ExtendedSourceTest, ClipWithoutTheExtInterfaceIsABadPointer)
{
    ExtImporterScript plain = Clip({V(0, 0)}, 40);
    // The clip itself plays normally; it just does not answer when asked for the extended
    // interface.
    plain.answers_ext = false;
    AddItem("a.mkv?vstreamid=0", 0, 0xFFFFFFFFu, plain, 40);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    auto* ext = static_cast<Zentro::IAVSourceExt*>(source->QueryInterface("avsourceextinterface"));
    int32_t out = 5;
    // QueryInterface on the composite source has succeeded all the same, so the lack shows up on
    // the call: the result is 0 and the thread's error is set.
    EXPECT_EQ(ext->GetSelectionCount(0, &out), 0u);
    EXPECT_EQ(ThreadErrorCode(), Zentro::kErrBadPointer);
    EXPECT_FALSE(ext->GetSelectionPosition(0, &out));

    // After the last clip there is no clip to ask: the out value is cleared.
    ReadAllGot(source.get());
    EXPECT_FALSE(ext->GetSelectionPosition(0, &out));
}

// The second read moves from the first clip to the second, so one importer is closed while
// advancing and the other when the source is released. Both ways have to close and release it.
TEST_F(ExtendedSourceTest, ReleaseClosesTheImporterAndReleasesTheClips)
{
    AddItem("a.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0)}, 40), 40);
    AddItem("b.mkv?vstreamid=0", 0, 0xFFFFFFFFu, Clip({V(0, 0), V(0, 40)}, 80), 80);
    SourcePtr source(new CCliprowAVSource2(&host, timeline));
    Got got;
    ASSERT_TRUE(ReadGot(source.get(), &got));
    ASSERT_TRUE(ReadGot(source.get(), &got));
    source.reset();
    EXPECT_EQ(Live().sources, 0);
    EXPECT_EQ(Live().importers, 0);
    // The logs belong to the host and outlive the importers and clips they describe, so they can
    // still be read here. They also check each object by itself, where the live counters give no
    // more than a total.
    for (const auto& log : host.ext_importers)
    {
        EXPECT_TRUE(log->closed);
        EXPECT_TRUE(log->released);
        for (const auto& clip : log->clips)
            EXPECT_TRUE(clip->released);
    }
}

} // namespace
} // namespace cliprow_test
