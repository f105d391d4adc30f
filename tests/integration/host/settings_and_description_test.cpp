// Host settings and the host's reading of source description strings.
#include <gtest/gtest.h>

#include "host/services/source_description.h"
#include "support/host_objects.h"

using namespace IntegrationSupport;

namespace
{

// Checks how the host stores settings and how it takes source descriptions apart. The settings
// test leads one name through being absent, set, empty and removed on the same host, so its steps
// depend on their order. The description test parses a table of strings and compares the path,
// ids, flag and parameter found in each.
TEST(SettingsTest, LengthQueryCopyCutAndRemoval)
{
    HostPtr host = MakeHost();
    ASSERT_TRUE(host);
    // Starts at a value other than 0, so the check below proves that the failed query wrote the
    // length.
    uint32_t length = 99;
    EXPECT_FALSE(host->GetSetting("mkvFontConfigPath", nullptr, &length));
    EXPECT_EQ(length, 0u);

    ASSERT_TRUE(SetReferenceHostSetting(host.get(), "mkvFontConfigPath", "/etc/fonts"));
    EXPECT_TRUE(host->GetSetting("mkvFontConfigPath", nullptr, &length));
    // The length includes the terminating null: 10 characters and 1.
    EXPECT_EQ(length, 11u);
    char buffer[32];
    // Filled with 'x' so that the comparison below passes only if the terminating null was written
    // as well.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_TRUE(host->GetSetting("mkvFontConfigPath", buffer, &length));
    EXPECT_STREQ(buffer, "/etc/fonts");
    // On input the length is the room in the buffer. Five bytes hold four characters and the null,
    // so the value is cut to "/etc" and the call still succeeds.
    uint32_t short_length = 5;
    EXPECT_TRUE(host->GetSetting("mkvFontConfigPath", buffer, &short_length));
    EXPECT_STREQ(buffer, "/etc");
    EXPECT_FALSE(host->GetSetting("mkvfontconfigpath", nullptr, &length)) << "names are exact";

    ASSERT_TRUE(SetReferenceHostSetting(host.get(), "mkvFontConfigPath", ""));
    EXPECT_TRUE(host->GetSetting("mkvFontConfigPath", nullptr, &length));
    // An empty value is still a setting, with only its null to count. Passing null as the value is
    // what removes it.
    EXPECT_EQ(length, 1u);
    ASSERT_TRUE(SetReferenceHostSetting(host.get(), "mkvFontConfigPath", nullptr));
    EXPECT_FALSE(host->GetSetting("mkvFontConfigPath", nullptr, &length));
    EXPECT_EQ(length, 0u);

    EXPECT_FALSE(SetReferenceHostSetting(nullptr, "a", "b"));
    EXPECT_FALSE(SetReferenceHostSetting(host.get(), nullptr, "b"));
    EXPECT_FALSE(host->GetSetting(nullptr, buffer, &length));
    EXPECT_FALSE(host->GetSetting("a", buffer, nullptr));
}

TEST(SourceDescriptionTest, ReadsPathMovieStreamsAndParameters)
{
    // An id of -2 means the query named none. Other negative ids become -1 and text that is no
    // number becomes 0. A question mark before "://" belongs to the path, and parameter names are
    // case-sensitive, so MovieId is ignored.
    const struct
    {
        const char* text;
        const char* target;
        int32_t movie;
        int32_t video;
        int32_t audio;
        int32_t subtitle;
        // Bit 0x20000000 of the video id, which is taken out of the id: 536870913 is 0x20000001
        // and gives id 1 with the flag. A number too large is first limited to 0x7FFFFFFF, which
        // has that bit set.
        bool video_flag;
        int64_t threads; // usemultithreaddecode, -1 when absent
    } cases[] = {
        {"/m/a.mp4", "/m/a.mp4", -2, -2, -2, -2, false, -1},
        {"file:///m/a.mp4?movieid=3&vstreamid=1&astreamid=2", "/m/a.mp4", 3, 1, 2, -2, false, -1},
        {"http://h/a.ts?vstreamid=536870913", "http://h/a.ts", -2, 1, -2, -2, true, -1},
        {"a.mkv?astreamid=-5&subtitleid=4", "a.mkv", -2, -2, -1, 4, false, -1},
        {"a.mkv?vstreamid=abc&usemultithreaddecode=1", "a.mkv", -2, 0, -2, -2, false, 1},
        {"a.mkv?&&movieid=2&=&x=&vstreamid=-1", "a.mkv", 2, -1, -2, -2, false, -1},
        {"a?b://c?MovieId=4", "a?b://c", -2, -2, -2, -2, false, -1},
        {"p&k=v", "p&k=v", -2, -2, -2, -2, false, -1},
        {"a.mkv?vstreamid=99999999999", "a.mkv", -2, 0x7FFFFFFF & ~0x20000000, -2, -2, true, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const HostServices::CSourceDescription d(c.text);
        EXPECT_EQ(d.OpenTarget(), c.target);
        EXPECT_EQ(d.MovieId(), c.movie);
        EXPECT_EQ(d.StreamId(Zentro::kStreamVideo), c.video);
        EXPECT_EQ(d.StreamId(Zentro::kStreamAudio), c.audio);
        EXPECT_EQ(d.StreamId(Zentro::kStreamSubtitle), c.subtitle);
        for (const Zentro::AVStreamSelection& s : d.Selections())
        {
            if (s.kind == Zentro::kStreamVideo)
            {
                EXPECT_EQ(s.flag, c.video_flag);
            }
        }
        EXPECT_EQ(d.IntParam("usemultithreaddecode", -1), c.threads);
    }
    // Repeated parameters are all kept in the order written, while StreamId answers with the first
    // of its kind.
    const HostServices::CSourceDescription twice("a?vstreamid=1&astreamid=3&vstreamid=2");
    ASSERT_EQ(twice.Selections().size(), 3u);
    EXPECT_EQ(twice.Selections()[2].id, 2);
    EXPECT_EQ(twice.StreamId(Zentro::kStreamVideo), 1);
}

} // namespace
