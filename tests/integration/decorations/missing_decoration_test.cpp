// Decorations that cannot be made: a watermark picture or a subtitle file that does not exist
// and an effect name the host does not know. The clip still plays as if it had none.
#include <gtest/gtest.h>

#include "decoration_player.h"
#include "zentro/error_codes.h"

namespace DecorationTest
{
namespace
{

struct MissingCase
{
    const char* name;
    std::string attributes; // besides the source
    std::string children;
};

TEST(MissingDecoration, ClipPlaysUndecorated)
{
    const std::string clip = "source=\"@MEDIA@/short_gop.mp4\"";
    const MissingCase cases[] = {
        {"missing watermark picture", "",
         "<watermarks><watermark source=\"/nonexistent/cliprow/mark.png\" xAlign=\"0\" "
         "yAlign=\"0\"/></watermarks>\n"},
        {"missing subtitle file", " extern_subtitle_path=\"/nonexistent/cliprow/cues.srt\"", ""},
        {"unknown effect name", "",
         "<video_effects><effect name=\"no-such-effect\" start=\"0\"/></video_effects>\n"},
        {"all three at once", " extern_subtitle_path=\"/nonexistent/cliprow/cues.ass\"",
         "<video_effects><effect name=\"no-such-effect\"/></video_effects>\n"
         "<watermarks><watermark source=\"/nonexistent/cliprow/mark.png\"/></watermarks>\n"},
    };
    const Playback plain = Play(Project(Item(clip)));
    ASSERT_TRUE(plain.opened) << plain.open_error;
    ASSERT_GT(plain.pictures.size(), 60u);
    for (const MissingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Playback played = Play(Project(Item(clip + c.attributes, c.children)));
        ASSERT_TRUE(played.opened) << played.open_error;
        EXPECT_EQ(played.end_code, Zentro::kErrEndOfTimeline) << played.end_message;
        EXPECT_EQ(played.end_message, "End of timeline");
        ASSERT_EQ(played.pictures.size(), plain.pictures.size());
        EXPECT_EQ(played.audio_frames, plain.audio_frames);
        for (size_t i = 0; i < plain.pictures.size(); ++i)
        {
            EXPECT_EQ(played.pictures[i].time, plain.pictures[i].time);
            EXPECT_TRUE(SamePixels(played.pictures[i], plain.pictures[i]))
                << "picture at " << played.pictures[i].time;
        }
    }
}

} // namespace
} // namespace DecorationTest
