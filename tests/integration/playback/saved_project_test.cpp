// Projects as users have them: saved again by an editor (the items' source properties stored
// with them, so nothing probes them when they are read) and played after a clip was removed
// from disk. What loads as present plays, at the place the timeline gives it; an item that
// fails only when it plays keeps its share as black and silence.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_dir.h"

namespace PlaybackTest
{
namespace
{

constexpr const char* kTimeline =
    "width=\"320\" height=\"240\" fps=\"25\" pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" "
    "sampleformat=\"3\"";

std::string Timeline(int mode)
{
    return "mode=\"" + std::to_string(mode) + "\" " + kTimeline;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The project as an editor saves it again: read (and probed) once, written by the editing
// interface. Returns its text.
std::string SavedAgain(const std::string& project_xml, const TestSupport::TempDir& dir)
{
    CPlayer editor;
    EXPECT_TRUE(editor.ok());
    EXPECT_TRUE(editor.Open(project_xml)) << IntegrationSupport::ErrorMessage();
    const std::string path = dir.File("saved.crix");
    EXPECT_TRUE(editor.SaveAs(path)) << IntegrationSupport::ErrorMessage();
    return ReadText(path);
}

// A black picture of the plug-in's: no frame number, the diagonal of luma 16 over 240 rows.
bool IsBlack(const Played& p)
{
    return p.number < 0 && p.fingerprint == 16 * 240;
}

// What each slot shows (-2: black) and where the sound's samples come from (-1: silence).
struct Seen
{
    std::vector<int32_t> slots;
    std::vector<int64_t> first_positions; // per millisecond of sound
};

Seen Watch(const std::vector<Played>& frames)
{
    Seen seen;
    uint64_t samples = 0;
    for (const Played& p : frames)
    {
        if (p.kind == Zentro::kStreamVideo)
            seen.slots.insert(seen.slots.end(), p.repeat, IsBlack(p) ? -2 : p.number);
        if (p.kind != Zentro::kStreamAudio)
            continue;
        EXPECT_EQ(p.timestamp, static_cast<int64_t>(samples * 10000000 / 48000))
            << "audio frame after " << samples << " samples";
        for (uint64_t s = samples; s < samples + p.samples; ++s)
            if (s % 48 == 0)
                seen.first_positions.push_back(
                    p.rms == 0.0 ? -1 : p.first_position + static_cast<int64_t>(s - samples));
        samples += p.samples;
    }
    return seen;
}

// Items whose source lacks the stream the timeline plays are missing whether the project was
// written fresh or saved again with their properties (by an editor working on pictures and
// sound, the mode set afterwards): an audio-only clip in a timeline with pictures, a video-only
// one in an audio-only timeline. The next item plays from the start.
TEST(SavedProject, ItemLackingTheStreamTheTimelinePlaysIsMissingAlsoWithStoredProperties)
{
    struct Case
    {
        int mode;
        const char* unplayable;
    };
    for (const Case c :
         {Case{0, "audio_only.m4a"}, Case{1, "audio_only.m4a"}, Case{2, "video_only.mp4"}})
    {
        TestSupport::TempDir dir;
        const std::string items =
            Item(std::string("source=\"@MEDIA@/") + c.unplayable +
                 "\" trim_start=\"1000\" trim_end=\"1800\"") +
            Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"0\" trim_end=\"2000\"");
        const std::string fresh = Project(Timeline(c.mode), items);
        std::string saved = SavedAgain(Project(Timeline(0), items), dir);
        ASSERT_NE(saved.find(c.mode == 2 ? "org_width" : "org_samplerate"), std::string::npos)
            << "the editor stores what it knows of the unplayable clip:\n"
            << saved;
        saved.replace(saved.find("mode=\"0\""), 8, "mode=\"" + std::to_string(c.mode) + "\"");
        for (const std::string& project : {fresh, saved})
        {
            SCOPED_TRACE("mode " + std::to_string(c.mode) +
                         (project == fresh ? ", fresh" : ", saved again"));
            CPlayer player;
            ASSERT_TRUE(player.ok());
            ASSERT_TRUE(player.Open(project)) << IntegrationSupport::ErrorMessage();
            auto source = player.CreateSource();
            ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
            EXPECT_EQ(source->GetDuration(), 2000u);
            const std::vector<Played> frames = PlayAll(source.get());
            EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
            const Seen seen = Watch(frames);
            if (c.mode != 2)
            {
                ASSERT_EQ(seen.slots.size(), 50u);
                for (size_t k = 0; k < seen.slots.size(); ++k)
                    ASSERT_EQ(seen.slots[k], static_cast<int32_t>(k)) << "slot " << k;
            }
            if (c.mode != 1)
            {
                ASSERT_EQ(seen.first_positions.size(), 2000u);
                EXPECT_EQ(seen.first_positions.front(), 0);
                EXPECT_EQ(seen.first_positions.back(), 1999 * 48);
            }
        }
    }
}

// Three items, the middle one a clip of its own file. Written fresh or saved again with the
// clips' properties, the project is played after that file was removed: before it was read
// (the item is missing, the others meet) or once the source was made, before it played (the
// item keeps its second as black and silence, and the last item stays at 2 s).
TEST(SavedProject, ClipRemovedFromDiskIsMissingOrKeepsItsShareAsBlackAndSilence)
{
    for (const bool saved_again : {false, true})
        for (const bool removed_before_reading : {true, false})
        {
            SCOPED_TRACE(
                std::string(saved_again ? "saved again" : "fresh") +
                (removed_before_reading ? ", removed before reading" : ", removed before playing"));
            TestSupport::TempDir dir;
            const std::string copy = dir.File("copy.mov");
            std::filesystem::copy_file(
                std::string(CLIPROW_TEST_MEDIA_DIR) + "/" + TestMedia::kPcmPositionMov.file, copy);
            std::string project = Project(
                Timeline(0),
                Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"0\" trim_end=\"1000\"") +
                    Item("source=\"" + copy + "\" trim_start=\"2000\" trim_end=\"3000\"") +
                    Item("source=\"@MEDIA@/pcm_position.mov\" trim_start=\"1000\" "
                         "trim_end=\"2000\""));
            if (saved_again)
            {
                project = SavedAgain(project, dir);
                ASSERT_NE(project.find("org_width"), std::string::npos) << project;
            }
            if (removed_before_reading)
                std::filesystem::remove(copy);
            CPlayer player;
            ASSERT_TRUE(player.ok());
            // Looking for the removed clip leaves the host's reason recorded, as a probe does.
            const bool opened = player.Open(project);
            if (!removed_before_reading)
            {
                ASSERT_TRUE(opened) << IntegrationSupport::ErrorMessage();
            }
            auto source = player.CreateSource();
            ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
            if (!removed_before_reading)
                std::filesystem::remove(copy);
            const uint32_t length = removed_before_reading ? 2000 : 3000;
            EXPECT_EQ(source->GetDuration(), length);
            const std::vector<Played> frames = PlayAll(source.get());
            EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
            const Seen seen = Watch(frames);
            ASSERT_EQ(seen.slots.size(), length / 40);
            ASSERT_EQ(seen.first_positions.size(), length);
            const uint32_t gap = removed_before_reading ? 0 : 1000; // the black, silent share
            for (uint32_t ms = 0; ms < length; ms += 40)
            {
                const size_t k = ms / 40;
                const int32_t frame =
                    ms < 1000         ? static_cast<int32_t>(k)
                    : ms < 1000 + gap ? -2
                                      : static_cast<int32_t>(k) - static_cast<int32_t>(gap / 40);
                ASSERT_EQ(seen.slots[k], frame) << "slot " << k;
            }
            for (int64_t ms = 0; ms < length; ++ms)
            {
                const int64_t position = ms < 1000         ? ms * 48
                                         : ms < 1000 + gap ? -1
                                                           : (ms - gap) * 48;
                ASSERT_EQ(seen.first_positions[ms], position) << ms << " ms";
            }
        }
}

// A still between two seconds of the position clip, as projects written by hand have it: one
// without a trim end plays the length the host gives a still (5 s, less its trim start), one
// with a trim plays its trim however long, one whose trim holds nothing plays nothing. The
// movie, every slot and every sample agree with that, written fresh or saved again by the
// editing interface (the still's size stored, no length), through either composite source.
struct StillCase
{
    const char* still;
    const char* trim; // the still item's trim attributes
    uint32_t length;  // what it plays
};

void PlayStillBetweenClips(const StillCase& c, bool saved_again, bool pass_through)
{
    // The pass-through source opens each clip with the streams its source names.
    const std::string query = pass_through ? "?vstreamid=0&amp;astreamid=1" : "";
    TestSupport::TempDir dir;
    std::string project =
        Project(Timeline(0), Item("source=\"@MEDIA@/pcm_position.mov" + query +
                                  "\" trim_start=\"0\" trim_end=\"1000\"") +
                                 Item("source=\"@MEDIA@/" + std::string(c.still) +
                                      (pass_through ? "?vstreamid=0" : "") + "\" " + c.trim) +
                                 Item("source=\"@MEDIA@/pcm_position.mov" + query +
                                      "\" trim_start=\"1000\" trim_end=\"2000\""));
    if (saved_again)
    {
        project = SavedAgain(project, dir);
        ASSERT_NE(project.find("org_width=\"320\""), std::string::npos) << project;
    }
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(project)) << IntegrationSupport::ErrorMessage();
    const uint32_t total = 2000 + c.length;
    const Zentro::AVMovieInfo* movie = player.importer()->GetMovieInfo(0);
    ASSERT_TRUE(movie && movie->stream_count == 2);
    for (uint32_t s = 0; s < movie->stream_count; ++s)
        EXPECT_DOUBLE_EQ(movie->streams[s].duration * 1000.0, total) << "stream " << s;
    auto source = pass_through ? player.CreateSourceExt() : player.CreateSource();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    EXPECT_EQ(source->GetDuration(), total);
    // Far more than the movie holds: a still that never ends shows here.
    const std::vector<Played> frames = PlayAll(source.get(), 4 * total);
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);

    std::vector<int64_t> positions;
    if (!pass_through)
    {
        // What each slot shows: the first second, the still, the second second.
        std::vector<int32_t> expected;
        for (int32_t k = 0; k < 25; ++k)
            expected.push_back(k);
        expected.insert(expected.end(), c.length / 40, TestMedia::kStillFrameNumber);
        for (int32_t k = 25; k < 50; ++k)
            expected.push_back(k);
        const Seen seen = Watch(frames);
        EXPECT_EQ(seen.slots, expected);
        positions = seen.first_positions;
    }
    else
    {
        // This source passes each clip's pictures on as they come (a clip ends once all its
        // streams passed its trim end) and puts them on the grid: the still's pictures are
        // counted (the clip's own picture 42 comes 680 ms into the second item), the sound's
        // place is checked below.
        size_t stills = 0;
        for (const Played& p : OfKind(frames, Zentro::kStreamVideo))
            stills += p.number == TestMedia::kStillFrameNumber &&
                      p.time < static_cast<int32_t>(1000 + c.length + 320);
        EXPECT_EQ(stills, c.length / 40);
        uint64_t samples = 0;
        for (const Played& p : OfKind(frames, Zentro::kStreamAudio))
        {
            for (uint64_t s = samples; s < samples + p.samples; ++s)
                if (s % 48 == 0)
                    positions.push_back(p.first_position + static_cast<int64_t>(s - samples));
            // The second clip's sound lands where the timeline puts that item.
            if (p.first_position == 48000)
            {
                EXPECT_EQ(p.timestamp, int64_t{1000 + c.length} * 10000);
            }
            samples += p.samples;
        }
    }

    // Sound: the first second's samples, silence for the still (the sequential source fills
    // it; the pass-through source has none), the second second's.
    const int64_t silent = pass_through ? 0 : c.length;
    ASSERT_EQ(static_cast<int64_t>(positions.size()), 2000 + silent);
    for (int64_t ms = 0; ms < 2000 + silent; ++ms)
    {
        const int64_t position = ms < 1000 ? ms * 48 : ms < 1000 + silent ? -1 : (ms - silent) * 48;
        ASSERT_EQ(positions[static_cast<size_t>(ms)], position) << ms << " ms";
    }
}

TEST(SavedProject, StillBetweenClipsPlaysTheLengthTheTimelineCounts)
{
    const StillCase cases[] = {
        {TestMedia::kStillPng, "trim_start=\"0\" trim_end=\"-1\"", 5000},
        {TestMedia::kStillJpeg, "", 5000},
        {TestMedia::kStillJpeg, "trim_start=\"1000\" trim_end=\"-1\"", 4000},
        {TestMedia::kStillPng, "trim_start=\"0\" trim_end=\"7000\"", 7000},
        {TestMedia::kStillPng, "trim_start=\"6000\" trim_end=\"-1\"", 0},
        {TestMedia::kStillJpeg, "trim_start=\"500\" trim_end=\"500\"", 0},
    };
    for (const StillCase& c : cases)
        for (const bool saved_again : {false, true})
            for (const bool pass_through : {false, true})
            {
                SCOPED_TRACE(std::string(c.still) + " " + c.trim +
                             (saved_again ? ", saved again" : ", fresh") +
                             (pass_through ? ", pass-through source" : ", sequential source"));
                PlayStillBetweenClips(c, saved_again, pass_through);
            }
}

} // namespace
} // namespace PlaybackTest
