// Files that never open or never end named by a project: a FIFO (any open of it blocks, so the
// tripwire tells whether anything tried), /dev/zero and /dev/urandom, and FFmpeg protocol names
// that read the process's own input. As clip, nested project, subtitle file, watermark, title
// picture or replacement audio each is missing, and the rest plays as it would without it.
#include <string>

#include <gtest/gtest.h>

#include "decoration_player.h"
#include "support/hostile_files.h"
#include "zentro/error_codes.h"

namespace DecorationTest
{
namespace
{

TEST(SpecialFile, NeitherBlocksNorExhaustsAndPlaysTheRest)
{
    const std::string clip = "source=\"@MEDIA@/short_gop.mp4\" trim_start=\"0\" trim_end=\"2000\"";
    // @F@ is the special file.
    const struct
    {
        const char* name;
        const char* attributes; // added to the clip item
        const char* children;   // of the clip item
        const char* next_item;  // attributes of a second item, if any
    } uses[] = {
        {"clip", "", "", "source=\"@F@\""},
        {"clip through FFmpeg", "", "", "source=\"@F@\" source_importer=\"FFmpegImporter\""},
        {"still picture", "", "", "source=\"@F@\" source_importer=\"ImageImporter\""},
        {"nested project", "", "", "source=\"@F@\" source_importer=\"CliprowImporter\""},
        {"subtitle file", " extern_subtitle_path=\"@F@\"", "", nullptr},
        {"watermark", "", "<watermarks><watermark source=\"@F@\"/></watermarks>", nullptr},
        {"title picture", "",
         "<video_effects><effect name=\"title\"><param name=\"titlePath\" value=\"@F@\"/>"
         "</effect></video_effects>",
         nullptr},
        {"replacement audio", " replace_audio_source=\"@F@\"", "", nullptr},
    };
    IntegrationSupport::CFifoTripwire fifo;
    const std::string specials[] = {fifo.Path(), "/dev/zero", "/dev/urandom"};

    const Playback plain = Play(Project(Item(clip)));
    ASSERT_TRUE(plain.opened) << plain.open_error;
    ASSERT_EQ(plain.pictures.size(), 50u);
    for (const std::string& special : specials)
    {
        for (const auto& use : uses)
        {
            SCOPED_TRACE(special + " as " + use.name);
            std::string items = Item(clip + use.attributes, use.children);
            if (use.next_item)
                items += Item(use.next_item);
            const std::string project =
                IntegrationSupport::Substitute(Project(items), "@F@", special);
            Playback played;
            // Bounded: a read that never ends counts as touching the file.
            EXPECT_FALSE(fifo.OpenedDuring([&] { played = Play(project, true); }, 20000));
            ASSERT_TRUE(played.opened) << played.open_error;
            EXPECT_EQ(played.end_code, Zentro::kErrEndOfTimeline) << played.end_message;
            ASSERT_EQ(played.pictures.size(), plain.pictures.size());
            for (size_t i = 0; i < plain.pictures.size(); ++i)
                EXPECT_TRUE(SamePixels(played.pictures[i], plain.pictures[i]))
                    << "picture at " << played.pictures[i].time;
        }
    }
}

// FFmpeg reads "pipe:0" and "fd:0" from the process's standard input and "concat:a|b" from other
// files; in a project they are file names like any other.
TEST(SpecialFile, ProtocolNamesAreNotOpenedAsProtocols)
{
    const std::string clip = "source=\"@MEDIA@/short_gop.mp4\" trim_start=\"0\" trim_end=\"1000\"";
    const Playback plain = Play(Project(Item(clip)));
    ASSERT_TRUE(plain.opened) << plain.open_error;
    for (const std::string name :
         {"pipe:0", "fd:0", "concat:@MEDIA@/short_gop.mp4|@MEDIA@/short_gop.mp4"})
    {
        SCOPED_TRACE(name);
        IntegrationSupport::CFifoTripwire unused;
        Playback played;
        EXPECT_FALSE(unused.OpenedDuring(
            [&] { played = Play(Project(Item(clip) + Item("source=\"" + name + "\"")), true); },
            20000));
        ASSERT_TRUE(played.opened) << played.open_error;
        EXPECT_EQ(played.pictures.size(), plain.pictures.size());
    }
}

} // namespace
} // namespace DecorationTest
