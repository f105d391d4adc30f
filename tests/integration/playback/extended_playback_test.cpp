// The extended composite source in the reference host: stream choices handed to the host
// importers, subtitle frames moved onto the timeline, and a nested project as a clip.
#include <gtest/gtest.h>

#include "playback_fixture.h"
#include "tests/media/test_media.h"

namespace PlaybackTest
{
namespace
{

TEST(ExtendedPlayback, ChosenStreamsSubtitlesAndANestedProject)
{
    // The nested project: one second of the position clip.
    IntegrationSupport::CScratchFile inner(
        ".crix", Project("mode=\"0\" fps=\"25\"",
                         Item(std::string("source=\"") + CLIPROW_TEST_MEDIA_DIR +
                              "/pcm_position.mov?vstreamid=0&amp;astreamid=1\" trim_start=\"0\" "
                              "trim_end=\"1000\"")));
    CPlayer player;
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.Open(Project(
        "mode=\"0\" fps=\"25\"",
        Item("source=\"@MEDIA@/subtitled.mkv?vstreamid=0&amp;astreamid=1&amp;subtitleid=2\" "
             "trim_start=\"0\" trim_end=\"3000\"") +
            Item("source=\"" + inner.Path() + "\" trim_start=\"0\" trim_end=\"1000\""))))
        << IntegrationSupport::ErrorMessage();
    auto source = player.CreateSourceExt();
    ASSERT_NE(source, nullptr) << IntegrationSupport::ErrorMessage();
    EXPECT_NE(source->QueryInterface("avsourceextinterface"), nullptr);

    std::vector<int32_t> video_times;
    std::vector<int32_t> subtitle_times;
    std::vector<std::string> cues;
    uint32_t audio_frames = 0;
    Zentro::AVReadResult result;
    for (;;)
    {
        Zentro::InitReadResult(&result);
        if (!source->ReadFrame(&result, 0, -1))
            break;
        if (result.kind == Zentro::kStreamVideo)
            video_times.push_back(static_cast<Zentro::IRawVideoFrame*>(result.frame)->GetTime());
        else if (result.kind == Zentro::kStreamAudio)
            ++audio_frames;
        else if (result.kind == Zentro::kStreamSubtitle)
        {
            auto* cue = static_cast<Zentro::IAVSubtitleFrame*>(result.frame);
            subtitle_times.push_back(cue->GetTime());
            cues.push_back(cue->GetText() ? cue->GetText() : "");
        }
    }
    EXPECT_EQ(IntegrationSupport::ErrorCode(), Zentro::kErrEndOfTimeline);
    EXPECT_GT(audio_frames, 0u);
    // Every cue of the first clip, at its own time.
    ASSERT_EQ(subtitle_times.size(), TestMedia::kSubtitleCueCount);
    for (size_t i = 0; i < TestMedia::kSubtitleCueCount; ++i)
    {
        EXPECT_EQ(subtitle_times[i], TestMedia::kSubtitleCues[i].start_ms);
        EXPECT_NE(cues[i].find(TestMedia::kSubtitleCues[i].text), std::string::npos) << cues[i];
    }
    // The pictures of both clips on one grid: 3 s and then 1 s of the nested project.
    ASSERT_FALSE(video_times.empty());
    EXPECT_EQ(video_times.front(), 0);
    EXPECT_NEAR(static_cast<double>(video_times.size()), 100.0, 2.0);
    for (size_t i = 1; i < video_times.size(); ++i)
        EXPECT_GT(video_times[i], video_times[i - 1]);
    EXPECT_GE(video_times.back(), 3900);
}

} // namespace
} // namespace PlaybackTest
