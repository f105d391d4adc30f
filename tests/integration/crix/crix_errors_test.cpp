// crix's exit statuses and messages: 2 with a usage message for wrong arguments, 1 with
// "error CODE: MESSAGE" from the error object for work that fails, 0 for --help.
#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_process.h"

namespace CrixTest
{
namespace
{

struct ErrorCase
{
    const char* name;
    std::vector<std::string> args; // "@P@" stands for a valid two-item project
    int exit_code;
    const char* message; // expected in standard error
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrixErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(CrixErrorTest, ExitStatusAndMessage)
{
    const ErrorCase& c = GetParam();
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
    {
        std::string a = arg;
        if (a == "@P@")
            a = project;
        else if (a.compare(0, 8, "fixture:") == 0)
            a = Fixture(dir, a.substr(8));
        else if (a.compare(0, 4, "out:") == 0)
            a = dir.File(a.substr(4));
        args.push_back(a);
    }
    CrixRun run = RunCrix(args);
    EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    if (c.exit_code == 1)
    {
        EXPECT_EQ(0u, LastLine(run.err).find("error ")) << "failures end with 'error CODE:'\n"
                                                        << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrixErrorTest,
    ::testing::Values(
        ErrorCase{"NoCommand", {}, 2, "usage: crix COMMAND"},
        ErrorCase{"UnknownCommand", {"frobnicate"}, 2, "unknown command 'frobnicate'"},
        ErrorCase{
            "ProjectMissing", {"info", "/nonexistent/p.crix"}, 1, "error 10021017: Bad crix file"},
        ErrorCase{
            "ProjectNotXml", {"info", "fixture:not_xml.crix"}, 1, "error 10021017: Bad crix file"},
        ErrorCase{"ProjectWithoutTimeline",
                  {"frames", "fixture:no_timeline.crix"},
                  1,
                  "error 10021017: Bad crix file"},
        ErrorCase{"RenderWithoutOutput", {"render", "@P@"}, 2, "missing argument"},
        ErrorCase{"RenderUnknownContainer",
                  {"render", "@P@", "out:o.avi"},
                  2,
                  "cannot tell the container"},
        ErrorCase{"RenderBadCrf",
                  {"render", "@P@", "out:o.mp4", "--crf", "abc"},
                  2,
                  "--crf: 'abc' is not an integer"},
        ErrorCase{"RenderUnknownOption",
                  {"render", "@P@", "out:o.mp4", "--bogus"},
                  2,
                  "unknown option --bogus"},
        ErrorCase{"RenderUnknownEncoder",
                  {"render", "@P@", "out:o.mkv", "--vcodec", "nope"},
                  1,
                  "no encoder named 'nope'"},
        ErrorCase{"RenderBadSetting",
                  {"render", "@P@", "out:o.mkv", "--set", "novalue"},
                  2,
                  "is not NAME=VALUE"},
        ErrorCase{"RenderEmptyRange",
                  {"render", "@P@", "out:o.mkv", "--from", "5000"},
                  2,
                  "nothing to render"},
        ErrorCase{"FeatureWithoutAt", {"feature", "@P@"}, 2, "--at MS is required"},
        ErrorCase{"FeatureNegativeAt",
                  {"feature", "@P@", "--at", "-1"},
                  2,
                  "--at: must be between 0 and 2147483647 ms"},
        ErrorCase{"FramesFromPastRange",
                  {"frames", "@P@", "--from", "2147483648"},
                  2,
                  "--from: must be between 0 and 2147483647 ms"},
        ErrorCase{"RenderNegativeFrom",
                  {"render", "@P@", "out:o.mkv", "--from", "-20"},
                  2,
                  "--from: must be between 0 and 2147483647 ms"},
        ErrorCase{"FeatureOfMissingFile",
                  {"feature", "/nonexistent/a.mp4", "--at", "0"},
                  1,
                  "/nonexistent/a.mp4"},
        ErrorCase{"ThumbsWithoutOutput", {"thumbs", "@P@"}, 2, "-o SHEET.png is required"},
        ErrorCase{"EditUnknownAction", {"edit", "@P@", "explode"}, 2, "unknown edit action"},
        ErrorCase{"EditBadItemIndex",
                  {"edit", "@P@", "change", "7", "--volume", "2"},
                  1,
                  "error 10021000: Bad item index"},
        ErrorCase{"EditBadFrameRate",
                  {"edit", "@P@", "set", "--fps", "200"},
                  1,
                  "error 10021010: Bad frame rate"},
        ErrorCase{"EditBadMode",
                  {"edit", "@P@", "set", "--mode", "5"},
                  1,
                  "error 10021010: Bad timeline mode"},
        ErrorCase{"EditBadEffectIndex",
                  {"edit", "@P@", "remove-effect", "0", "3"},
                  1,
                  "error 10021000: Bad item video effect index"},
        ErrorCase{"EditBadTrim",
                  {"edit", "@P@", "change", "0", "--trim", "900:100"},
                  2,
                  "before its start"},
        ErrorCase{"EditMissingSubtitles",
                  {"edit", "@P@", "change", "0", "--subtitles", "/nonexistent/s.srt"},
                  1,
                  "cannot find subtitle by path:/nonexistent/s.srt"},
        ErrorCase{"EditSaveFails",
                  {"edit", "@P@", "set", "--output", "/nonexistent/dir/p.crix"},
                  1,
                  "error 10021013: can not save to file:/nonexistent/dir/p.crix"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(CrixHelp, EveryCommandHasHelp)
{
    for (const char* command : {"info", "render", "frames", "feature", "thumbs", "edit"})
    {
        CrixRun run = RunCrix({command, "--help"});
        EXPECT_EQ(0, run.exit_code) << command << ": " << run.err;
        EXPECT_NE(std::string::npos, run.out.find(std::string("usage: crix ") + command))
            << run.out;
    }
    CrixRun action = RunCrix({"edit", "p.crix", "watermark", "--help"});
    EXPECT_EQ(0, action.exit_code) << action.err;
    EXPECT_NE(std::string::npos, action.out.find("--mask PATH")) << action.out;
}

} // namespace
} // namespace CrixTest
