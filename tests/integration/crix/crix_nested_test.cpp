// crix and projects that lead back to themselves: crix info reports of such an item what the
// plug-in plays of it. An item that is the project itself, however spelt, is missing with the
// host's reason; a project that leads back through another counts only what that other one
// plays; and the movie lasts as long as the items crix lists as playing.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_listing.h"
#include "crix_process.h"
#include "tests/media/test_media.h"
#include "zentro/error_codes.h"

namespace CrixTest
{
namespace
{

namespace fs = std::filesystem;

// An item element: source plus its other attributes.
std::string Item(const std::string& source, const std::string& attributes = "")
{
    return "        <item source=\"" + source + "\"" + attributes + "/>\n";
}

// A clip of the generated media played from 0 to trim_end ms.
std::string ClipItem(const char* media, int trim_end)
{
    return Item(Media(media), " trim_start=\"0\" trim_end=\"" + std::to_string(trim_end) + "\"");
}

std::string Project(const std::string& items)
{
    return "<crix>\n    <timeline mode=\"0\" width=\"320\" height=\"240\" fps=\"25\">\n" + items +
           "    </timeline>\n</crix>\n";
}

struct JsonItemFacts
{
    bool missing = false;
    double play_duration = 0.0;
    double error_code = 0.0;
    std::string error_message;
};

JsonItemFacts ReadItem(const std::string& json, int n)
{
    const size_t at = JsonItem(json, n);
    JsonItemFacts facts;
    facts.play_duration = JsonNumber(json, "play_duration_ms", at);
    const size_t missing = json.find("\"missing\": ", at);
    facts.missing = missing != std::string::npos && json.compare(missing + 11, 4, "true") == 0;
    if (!facts.missing)
        return facts;
    facts.error_code = JsonNumber(json, "error_code", at);
    const std::string marker = "\"error_message\": \"";
    const size_t message = json.find(marker, at);
    if (message != std::string::npos)
    {
        const size_t begin = message + marker.size();
        facts.error_message = json.substr(begin, json.find('"', begin) - begin);
    }
    return facts;
}

// The movie's length against the items crix lists: what the present ones play, in all.
void ExpectDurationIsTheSumOfTheItems(const std::string& json, int items)
{
    double sum = 0.0;
    for (int i = 0; i < items; ++i)
        sum += ReadItem(json, i).play_duration;
    EXPECT_EQ(JsonNumber(json, "duration_ms"), sum) << json;
}

struct SelfCase
{
    const char* name;
    // How item 1 of dir/self.crix names the project itself; may make links in dir.
    std::string (*spelling)(const std::string& dir);
};

const SelfCase kSelfCases[] = {
    {"its file name", [](const std::string&) { return std::string("self.crix"); }},
    {"a dot path", [](const std::string&) { return std::string("./self.crix"); }},
    {"the absolute path", [](const std::string& dir) { return dir + "/self.crix"; }},
    {"a detour",
     [](const std::string& dir)
     {
         fs::create_directory(dir + "/sub");
         return std::string("sub/../self.crix");
     }},
    {"a symbolic link",
     [](const std::string& dir)
     {
         fs::create_symlink("self.crix", dir + "/alias.crix");
         return std::string("alias.crix");
     }},
    // Linked to the project once it is written.
    {"a hard link", [](const std::string&) { return std::string("twin.crix"); }},
};

TEST(CrixNestedProject, ItemThatIsTheProjectItselfIsMissingWithTheHostsReason)
{
    for (const SelfCase& c : kSelfCases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string spelling = c.spelling(dir.Path());
        const std::string project = dir.File("self.crix");
        WriteFile(project, Project(ClipItem(TestMedia::kShortGopMp4.file, 1000) + Item(spelling) +
                                   ClipItem(TestMedia::kPcmPositionMov.file, 500)));
        if (spelling == "twin.crix")
            fs::create_hard_link(project, dir.File("twin.crix"));

        CrixRun json = RunCrix({"info", project, "--json"});
        ASSERT_EQ(0, json.exit_code) << json.err;
        const JsonItemFacts self = ReadItem(json.out, 1);
        EXPECT_TRUE(self.missing) << json.out;
        EXPECT_EQ(0.0, self.play_duration);
        EXPECT_EQ(static_cast<double>(Zentro::kErrHostOpenFailed), self.error_code);
        EXPECT_NE(std::string::npos, self.error_message.find("contains itself")) << json.out;
        EXPECT_EQ(1000.0, JsonNumber(json.out, "timeline_start_ms", JsonItem(json.out, 2)));
        EXPECT_EQ(1500.0, JsonNumber(json.out, "duration_ms"));
        ExpectDurationIsTheSumOfTheItems(json.out, 3);

        CrixRun text = RunCrix({"info", project});
        ASSERT_EQ(0, text.exit_code) << text.err;
        EXPECT_NE(std::string::npos, text.out.find("#1 " + spelling + "  [MISSING]")) << text.out;
        EXPECT_NE(std::string::npos,
                  text.out.find("missing: error " + std::to_string(Zentro::kErrHostOpenFailed) +
                                ": project "))
            << text.out;
        EXPECT_NE(std::string::npos, text.out.find("contains itself")) << text.out;
    }
}

// What crix info reports is what crix render plays: the item is skipped with the same reason.
TEST(CrixNestedProject, RenderSkipsTheItemThatIsTheProjectItself)
{
    TempDir dir;
    const std::string project = dir.File("self.crix");
    WriteFile(project, Project(ClipItem(TestMedia::kShortGopMp4.file, 1000) + Item("self.crix")));
    CrixRun run = RunCrix({"render", project, dir.File("out.y4m")});
    ASSERT_EQ(0, run.exit_code) << run.err;
    const size_t warning = run.err.find("warning: item 1 (self.crix) is skipped: error ");
    EXPECT_NE(std::string::npos, warning) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("contains itself", warning)) << run.err;
}

// a names b and b names a: opening a, the copy of a inside b is the one left out, so b plays
// only its own clips (and nothing at all when it has none), from either end of the loop.
TEST(CrixNestedProject, LoopThroughAnotherProjectCountsWhatThatProjectPlays)
{
    const struct
    {
        const char* name;
        std::string b_clips; // b's items besides the one naming a
        double b_plays;      // what item 1 of a (b) plays
        double b_from_b;     // what b lasts, opened itself
    } cases[] = {
        {"b has a clip of its own", ClipItem(TestMedia::kPcmPositionMov.file, 500), 500.0, 1500.0},
        {"b holds only the way back", "", 0.0, 1000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string a = dir.File("a.crix");
        const std::string b = dir.File("b.crix");
        WriteFile(a, Project(ClipItem(TestMedia::kShortGopMp4.file, 1000) + Item("b.crix")));
        WriteFile(b, Project(c.b_clips + Item("a.crix")));

        CrixRun run = RunCrix({"info", a, "--json"});
        ASSERT_EQ(0, run.exit_code) << run.err;
        EXPECT_FALSE(ReadItem(run.out, 0).missing);
        EXPECT_EQ(c.b_plays, ReadItem(run.out, 1).play_duration) << run.out;
        EXPECT_EQ(1000.0 + c.b_plays, JsonNumber(run.out, "duration_ms"));
        ExpectDurationIsTheSumOfTheItems(run.out, 2);

        // From b, the loop is cut inside a: a plays its own clip, and b's share follows it.
        CrixRun other = RunCrix({"info", b, "--json"});
        ASSERT_EQ(0, other.exit_code) << other.err;
        const int a_index = c.b_clips.empty() ? 0 : 1;
        EXPECT_EQ(1000.0, ReadItem(other.out, a_index).play_duration) << other.out;
        EXPECT_EQ(c.b_from_b, JsonNumber(other.out, "duration_ms"));
        ExpectDurationIsTheSumOfTheItems(other.out, a_index + 1);
    }
}

} // namespace
} // namespace CrixTest
