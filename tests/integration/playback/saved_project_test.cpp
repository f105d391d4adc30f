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

} // namespace
} // namespace PlaybackTest
