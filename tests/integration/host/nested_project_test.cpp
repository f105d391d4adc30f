// A .crix project opened as a clip is played by the plug-in loaded from beside the host.
#include <gtest/gtest.h>

#include "support/frame_log.h"
#include "support/host_objects.h"
#include "tests/media/test_media.h"

using namespace IntegrationSupport;

namespace
{

std::string OneClipProject()
{
    return "<?xml version=\"1.0\"?>\n<crix>\n  <timeline mode=\"0\" width=\"320\" height=\"240\" "
           "fps=\"25\" pix_fmt=\"0\" samplerate=\"48000\" channels=\"2\" sampleformat=\"3\">\n"
           "    <item source=\"" +
           MediaFile(TestMedia::kShortGopMp4.file) +
           "\" trim_start=\"0\" trim_end=\"1000\"/>\n  </timeline>\n</crix>\n";
}

TEST(NestedProjectTest, ProjectPlaysThroughThePlugin)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    CScratchFile project(".crix", OneClipProject());
    ImporterPtr importer(host->CreateImporterByFile(project.Path().c_str()));
    ASSERT_TRUE(importer) << ErrorMessage();
    EXPECT_STREQ(importer->GetImporterInfo()->name, "CliprowImporter");

    const struct
    {
        const char* query;
        bool video;
        bool audio;
    } cases[] = {{"", true, true}, {"?astreamid=-1", true, false}, {"?vstreamid=-1", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        const std::string description = project.Path() + c.query;
        int32_t first = 0, video = -7, audio = -7;
        Zentro::AVMovieInfo* movie = nullptr;
        SourcePtr source(host->OpenSource(description.c_str(), "", &first, &video, &audio, &movie));
        ASSERT_TRUE(source) << ErrorMessage();
        ASSERT_TRUE(movie);
        EXPECT_STREQ(movie->format_name, "crix");
        EXPECT_EQ(first, static_cast<int32_t>(movie->stream_count));
        EXPECT_EQ(video >= 0, c.video);
        EXPECT_EQ(audio >= 0, c.audio);
        uint32_t has_video = 9, has_audio = 9;
        source->GetStreams(&has_video, &has_audio);
        EXPECT_EQ(has_video, c.video ? 1u : 0u);
        EXPECT_EQ(has_audio, c.audio ? 1u : 0u);

        size_t video_frames = 0, audio_frames = 0;
        int32_t next_number = 0;
        for (const FrameRecord& r : ReadAll(source.get(), 0))
        {
            if (r.kind == Zentro::kStreamVideo)
            {
                ++video_frames;
                EXPECT_EQ(r.number, next_number++);
            }
            audio_frames += r.kind == Zentro::kStreamAudio;
        }
        EXPECT_EQ(video_frames, c.video ? 25u : 0u);
        EXPECT_EQ(audio_frames > 0, c.audio);
    }
}

} // namespace
