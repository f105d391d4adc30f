// Timelines a host changes through the editing interface after the project was read, played
// through a source made afterwards (Update, or the pass-through source), as a host that edits
// without saving and reading the project again plays them. An item added, or a still whose trim
// now runs to its end, plays the length its source gives; every item plays where that source's
// timeline puts it, and the source's length counts exactly what plays.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{
namespace
{

constexpr const char* kTimeline =
    "mode=\"0\" width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" samplerate=\"48000\" "
    "channels=\"2\" sampleformat=\"3\"";

// One item's share of the played movie: the position clip's frames and samples from a place in
// it, or the still (its picture, and silence in the sequential source).
struct Share
{
    bool still;
    int32_t first_frame; // of the position clip (25 fps)
    uint32_t length;     // ms
};

// The edits a host makes on the project read, through the editing interface.
struct EditCase
{
    const char* name;
    std::vector<std::string> loaded; // the project's items' attributes, without their source
    void (*edit)(Zentro::ICliprowTimeLine* timeline, const std::string& clip,
                 const std::string& still);
    std::vector<Share> played;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string ClipSource(bool pass_through)
{
    // The pass-through source opens each clip with the streams its source names.
    return IntegrationSupport::MediaFile(TestMedia::kPcmPositionMov.file) +
           (pass_through ? "?vstreamid=0&astreamid=1" : "");
}

std::string StillSource(bool pass_through)
{
    return IntegrationSupport::MediaFile(TestMedia::kStillPng) +
           (pass_through ? "?vstreamid=0" : "");
}

std::string Escaped(std::string text)
{
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 5))
        text.replace(at, 1, "&amp;");
    return text;
}

// Each loaded item's attributes name "clip" or "still" for its source.
std::string LoadedProject(const EditCase& c, bool pass_through)
{
    std::string items;
    for (const std::string& loaded : c.loaded)
    {
        const bool still = loaded.rfind("still ", 0) == 0;
        const std::string source = still ? StillSource(pass_through) : ClipSource(pass_through);
        items += Item("source=\"" + Escaped(source) + "\" " + loaded.substr(loaded.find(' ') + 1));
    }
    return Project(kTimeline, items);
}

// The source the host plays after its edits: the sequential one through Update (which takes
// back the one made before the edits), or the pass-through one made afterwards.
IntegrationSupport::SourcePtr EditAndMakeSource(CPlayer& player, const EditCase& c,
                                                bool pass_through)
{
    auto* timeline = static_cast<Zentro::ICliprowTimeLine*>(
        player.importer()->QueryInterface("ICliprowTimeLine"));
    auto* update = static_cast<Zentro::IUpdateCRAVSource*>(
        player.importer()->QueryInterface("IUpdateCRAVSource"));
    if (!timeline || !update)
        return nullptr;
    IntegrationSupport::SourcePtr before = player.CreateSource();
    if (!before)
        return nullptr;
    c.edit(timeline, ClipSource(pass_through), StillSource(pass_through));
    if (pass_through)
        return player.CreateSourceExt();
    // Update destroys the source made before; the caller does not release it.
    before.release();
    return IntegrationSupport::SourcePtr(update->Update());
}

void ExpectSequentialPlay(const std::vector<Played>& frames, const std::vector<Share>& played)
{
    std::vector<int32_t> slots;
    for (const Played& p : OfKind(frames, Zentro::kStreamVideo))
        slots.insert(slots.end(), p.repeat, p.number);
    std::vector<int32_t> expected_slots;
    // Where each millisecond's first sample comes from in the clip (-1: silence).
    std::vector<int64_t> expected_positions;
    for (const Share& share : played)
        for (uint32_t ms = 0; ms < share.length; ++ms)
        {
            if (ms % 40 == 0)
                expected_slots.push_back(share.still
                                             ? TestMedia::kStillFrameNumber
                                             : share.first_frame + static_cast<int32_t>(ms / 40));
            expected_positions.push_back(share.still ? -1
                                                     : (int64_t{share.first_frame} * 40 + ms) * 48);
        }
    EXPECT_EQ(slots, expected_slots);

    std::vector<int64_t> positions;
    uint64_t samples = 0;
    for (const Played& p : OfKind(frames, Zentro::kStreamAudio))
    {
        ASSERT_EQ(p.timestamp, static_cast<int64_t>(samples * 10000000 / 48000))
            << "audio frame after " << samples << " samples";
        for (uint64_t s = samples; s < samples + p.samples; ++s)
            if (s % 48 == 0)
                positions.push_back(
                    p.rms == 0.0 ? -1 : p.first_position + static_cast<int64_t>(s - samples));
        samples += p.samples;
    }
    ASSERT_EQ(positions.size(), expected_positions.size());
    for (size_t ms = 0; ms < positions.size(); ++ms)
        ASSERT_EQ(positions[ms], expected_positions[ms]) << ms << " ms";
}

// This source passes each clip's pictures and sound on as they come (a clip ends once all its
// streams passed its end), placed where the timeline puts its item: the still's pictures are
// counted in its share (the clips' own picture 42 comes later), every clip's sound starts at its
// item's place with the sample its trim gives, and no sound fills the still's share.
void ExpectPassThroughPlay(const std::vector<Played>& frames, const std::vector<Share>& played)
{
    uint32_t start = 0;
    for (const Share& share : played)
    {
        if (share.still)
        {
            size_t stills = 0;
            for (const Played& p : OfKind(frames, Zentro::kStreamVideo))
                stills += p.number == TestMedia::kStillFrameNumber &&
                          p.time >= static_cast<int32_t>(start) &&
                          p.time < static_cast<int32_t>(start + share.length + 320);
            EXPECT_EQ(stills, share.length / 40) << "the still's share at " << start << " ms";
        }
        start += share.length;
    }

    const std::vector<Played> sound = OfKind(frames, Zentro::kStreamAudio);
    size_t next = 0;
    start = 0;
    for (const Share& share : played)
    {
        if (!share.still)
        {
            SCOPED_TRACE("the clip's share at " + std::to_string(start) + " ms");
            ASSERT_LT(next, sound.size());
            EXPECT_EQ(sound[next].timestamp, int64_t{start} * 10000);
            int64_t position = int64_t{share.first_frame} * 40 * 48;
            const int64_t end = position + int64_t{share.length} * 48;
            for (; next < sound.size() && position < end; ++next)
            {
                ASSERT_EQ(sound[next].first_position, position);
                position += sound[next].samples;
            }
            EXPECT_EQ(position, end);
        }
        start += share.length;
    }
    EXPECT_EQ(next, sound.size());
}

class EditedTimeline : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(EditedTimeline, PlaysWhatTheSourceMadeAfterTheEditsCounts)
{
    const EditCase& c = GetParam();
    uint32_t total = 0;
    for (const Share& share : c.played)
        total += share.length;
    for (const bool pass_through : {false, true})
    {
        SCOPED_TRACE(pass_through ? "pass-through source" : "sequential source, Update");
        CPlayer player;
        ASSERT_TRUE(player.ok());
        ASSERT_TRUE(player.Open(LoadedProject(c, pass_through)))
            << IntegrationSupport::ErrorMessage();
        IntegrationSupport::SourcePtr source = EditAndMakeSource(player, c, pass_through);
        ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
        EXPECT_EQ(source->GetDuration(), total);
        // Far more than the movie holds: a still that never ends shows here.
        const std::vector<Played> frames = PlayAll(source.get(), 4 * total);
        EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline)
            << IntegrationSupport::ErrorMessage();
        if (pass_through)
            ExpectPassThroughPlay(frames, c.played);
        else
            ExpectSequentialPlay(frames, c.played);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EditedTimelines, EditedTimeline,
    ::testing::Values(
        // An untrimmed still and an untrimmed clip inserted between two seconds of the clip:
        // the still plays the host's 5 s, the clip its 4 s, and the last second follows them.
        EditCase{"UntrimmedItemsAdded",
                 {"clip trim_start=\"0\" trim_end=\"1000\"",
                  "clip trim_start=\"1000\" trim_end=\"2000\""},
                 [](Zentro::ICliprowTimeLine* timeline, const std::string& clip,
                    const std::string& still)
                 {
                     EXPECT_EQ(
                         timeline->InsertItem(1, still.c_str(), nullptr, 0, 0xFFFFFFFFu, 0, 0), 1);
                     Zentro::TimeLineItemDesc desc{};
                     desc.source = clip.c_str();
                     desc.trim_end = 0xFFFFFFFFu;
                     EXPECT_EQ(timeline->InsertItemDesc(2, &desc), 2);
                 },
                 {{false, 0, 1000}, {true, 0, 5000}, {false, 0, 4000}, {false, 25, 1000}}},
        // A still trimmed to 3 s in the project, now played from its second second to its end:
        // the 4 s left of the host's 5 s.
        EditCase{"LoadedStillTrimmedToItsEnd",
                 {"clip trim_start=\"0\" trim_end=\"1000\"",
                  "still trim_start=\"0\" trim_end=\"3000\"",
                  "clip trim_start=\"1000\" trim_end=\"2000\""},
                 [](Zentro::ICliprowTimeLine* timeline, const std::string&, const std::string&)
                 { EXPECT_TRUE(timeline->SetItemTrim(1, 1000, 0xFFFFFFFFu, 0, 0)); },
                 {{false, 0, 1000}, {true, 0, 4000}, {false, 25, 1000}}},
        // A still to its end in the project, counted when it was read, trimmed later: its count
        // stands, and an item appended after it with a trim plays that.
        EditCase{"LoadedStillToItsEndTrimmedFromItsStart",
                 {"clip trim_start=\"0\" trim_end=\"1000\"", "still trim_start=\"0\"",
                  "clip trim_start=\"1000\" trim_end=\"2000\""},
                 [](Zentro::ICliprowTimeLine* timeline, const std::string& clip, const std::string&)
                 {
                     EXPECT_TRUE(timeline->SetItemTrim(1, 2000, 0xFFFFFFFFu, 0, 0));
                     EXPECT_EQ(timeline->InsertItem(-1, clip.c_str(), nullptr, 3000, 3600, 0, 0),
                               3);
                 },
                 {{false, 0, 1000}, {true, 0, 3000}, {false, 25, 1000}, {false, 75, 600}}}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace PlaybackTest
