// crix's exit statuses and messages: 2 with a usage message for wrong arguments, 1 with
// "error CODE: MESSAGE" from the error object for work that fails, 0 for --help.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "crix_fixture.h"
#include "crix_process.h"

namespace CrixTest
{
namespace
{

// Runs crix with chosen arguments and compares its exit status and what it prints with the
// expected values. Wrong arguments and failing work are rows of one table: a single parameterized
// body turns the placeholders in a row into real paths, runs crix and checks the outcome. The
// remaining tests build their own command lines for what a render leaves out, for log levels and
// for help. They lean on the exact wording and spacing of crix's output, so rewording a message
// there means changing the expected text here. No state passes from one test to another, and
// projects and outputs that the tests create live in temporary directories.
struct ErrorCase
{
    // Becomes the last part of the test's name through the lambda that ends the instantiation, so
    // it must be unique in the table and hold only letters, digits and underscores, as GoogleTest
    // demands.
    const char* name;
    // Besides "@P@", an argument may begin with "fixture:", "out:" or "media:", which the test
    // body replaces with a path; anything else reaches crix as written.
    std::vector<std::string> args; // "@P@" stands for a valid two-item project
    int exit_code;
    // It may match anywhere in the text, so a row can leave out the part of a path that differs
    // between machines: "empty.mp4: empty)" names no directory.
    const char* message; // expected in standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it a failing case would be described by the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty because it only ties the parameter type to the suite, which is what makes GetParam()
// return an ErrorCase.
class CrixErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

// Each row runs as a test of its own with a new directory and a new project, so an edit that
// succeeds and changes its project can't influence another row.
TEST_P(CrixErrorTest, ExitStatusAndMessage)
{
    const ErrorCase& c = GetParam();
    TempDir dir;
    const std::string project = Fixture(dir, "two_clips.crix");
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
    {
        // The row is const, so a copy is rewritten. The lengths 8, 4 and 6 are those of
        // "fixture:", "out:" and "media:", and the same number strips the prefix: "out:o.mkv"
        // becomes the path of o.mkv in the temporary directory. An argument shorter than a prefix
        // simply compares unequal, so "-1" or "0" passes through untouched.
        std::string a = arg;
        if (a == "@P@")
            a = project;
        else if (a.compare(0, 8, "fixture:") == 0)
            a = Fixture(dir, a.substr(8));
        else if (a.compare(0, 4, "out:") == 0)
            a = dir.File(a.substr(4));
        else if (a.compare(0, 6, "media:") == 0)
            a = Media(a.substr(6));
        args.push_back(a);
    }
    CrixRun run = RunCrix(args);
    EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    // Only status 1 promises a closing error line; a find result of 0 means that the last line
    // begins with "error ". Rows with status 0 expect a warning, and rows with status 2 a usage
    // message, so neither is held to this form.
    if (c.exit_code == 1)
    {
        EXPECT_EQ(0u, LastLine(run.err).find("error ")) << "failures end with 'error CODE:'\n"
                                                        << run.err;
    }
}

// Status 2 is for arguments refused as such, status 1 for well-formed ones that fail in use: a
// trim of 900..100 gives 2, but a frame rate of 200 gives 1. Some conditions come in pairs, a
// warning with status 0 and, with --strict, an error with status 1. Several rows sit just past a
// limit: 65 where 64 is the largest count, and 2147483648 ms, one more than a signed 32-bit
// integer holds. The item indexes 7 and -1 rely on the project having exactly two items. Paths
// under /nonexistent must not exist on the test machine.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrixErrorTest,
    ::testing::Values(
        ErrorCase{"NoCommand", {}, 2, "usage: crix COMMAND"},
        ErrorCase{"UnknownCommand", {"frobnicate"}, 2, "unknown command 'frobnicate'"},
        ErrorCase{"ProjectMissing",
                  {"info", "/nonexistent/p.crix"},
                  1,
                  "error 10021017: Bad crix file (/nonexistent/p.crix: no such file)"},
        ErrorCase{
            "ProjectIsADirectory",
            {"render", "/tmp", "out:o.mkv"},
            1,
            "error 10021017: Bad crix file: /tmp is not a regular file (/tmp: is a directory)"},
        ErrorCase{"ProjectEmpty", {"info", "media:empty.mp4"}, 1, "empty.mp4: empty)"},
        ErrorCase{"ProjectNotXml",
                  {"info", "fixture:not_xml.crix"},
                  1,
                  "not_xml.crix: XML error at line 1: XML_ERROR_PARSING_TEXT)"},
        ErrorCase{"ProjectBrokenXml",
                  {"info", "fixture:broken_xml.crix"},
                  1,
                  "broken_xml.crix: XML error at line 3: XML_ERROR_PARSING_ELEMENT)"},
        ErrorCase{"ProjectWithoutTimeline",
                  {"frames", "fixture:no_timeline.crix"},
                  1,
                  "no_timeline.crix: no <timeline> element in <crix>)"},
        ErrorCase{"RenderWithoutOutput", {"render", "@P@"}, 2, "missing argument"},
        ErrorCase{"RenderUnknownContainer",
                  {"render", "@P@", "out:o.nosuchext"},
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
        ErrorCase{"InfoMisspeltSetting",
                  {"info", "@P@", "--set", "decodeAhaed=8"},
                  2,
                  "--set decodeAhaed=8: no host setting named 'decodeAhaed' (crix --set help"},
        ErrorCase{
            "FramesSettingOutOfRange",
            {"frames", "@P@", "--set", "decodeAhead=65"},
            2,
            "--set decodeAhead=65: host setting decodeAhead: '65' is not a count from 0 to 64"},
        ErrorCase{"RenderSwitchNotZeroOrOne",
                  {"render", "@P@", "out:o.mkv", "--set", "cheapPreroll=no"},
                  2,
                  "host setting cheapPreroll: 'no' is not 0 or 1"},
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
                  "error 10021000: Bad item index (item 7; items are 0..1)"},
        ErrorCase{"EditNegativeItemIndex",
                  {"edit", "@P@", "remove", "-1"},
                  1,
                  "error 10021000: Bad item index (item -1; items are 0..1)"},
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
                  {"edit", "@P@", "change", "0", "--trim", "900..100"},
                  2,
                  "before its start"},
        ErrorCase{"EditMissingSubtitles",
                  {"edit", "@P@", "change", "0", "--subtitles", "/nonexistent/s.srt"},
                  1,
                  "cannot find subtitle by path:/nonexistent/s.srt"},
        ErrorCase{"EditMissingClipWarns",
                  {"edit", "@P@", "add", "/nonexistent/c.mp4"},
                  0,
                  "warning: clip: no such file: /nonexistent/c.mp4"},
        ErrorCase{"EditMissingClipStrict",
                  {"edit", "@P@", "add", "/nonexistent/c.mp4", "--strict"},
                  1,
                  "error 10031001: clip: no such file: /nonexistent/c.mp4"},
        ErrorCase{"EditMissingWatermarkStrict",
                  {"edit", "@P@", "watermark", "0", "/nonexistent/w.png", "--strict"},
                  1,
                  "error 10031001: watermark picture: no such file: /nonexistent/w.png"},
        ErrorCase{
            "EditMissingReplacementStrict",
            {"edit", "@P@", "change", "0", "--replace-audio", "/nonexistent/r.wav", "--strict"},
            1,
            "error 10031001: --replace-audio: no such file: /nonexistent/r.wav"},
        ErrorCase{"EditUnknownEffectWarns",
                  {"edit", "@P@", "effect", "0", "sepia"},
                  0,
                  "warning: unknown effect 'sepia'; effects: fadefromblack"},
        ErrorCase{"EditUnknownEffectStrict",
                  {"edit", "@P@", "effect", "0", "sepia", "--strict"},
                  1,
                  "error 10031004: unknown effect 'sepia'"},
        ErrorCase{"EditSaveFails",
                  {"edit", "@P@", "set", "--output", "/nonexistent/dir/p.crix"},
                  1,
                  "error 10021013: can not save to file:/nonexistent/dir/p.crix"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa", at 0 and at 1. An empty part would match at every position and at the end, giving the
// text's length plus one.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// What a render leaves out of an item that plays is named with the item, once; --strict
// refuses it, and a strict edit refuses to store it.
TEST(CrixLeftOut, WarnedOnceWithTheItemOrRefusedWithStrict)
{
    struct Case
    {
        const char* option; // null: none
        int exit_code;
        // These are fragments rather than whole lines, since paths vary: the skipped clip is
        // matched by "warning: item 1 (" and, separately, by the end of the same message.
        std::vector<std::string> warnings; // each once in standard error
        const char* error;                 // the last line, when exit_code is 1
    };
    // With --strict the expected error is about the unreadable clip, although the decorations of
    // item 0 are missing too. That is why the second half of the test takes the clip out before it
    // looks at the error for a decoration.
    const Case cases[] = {
        {nullptr,
         0,
         {"warning: item 1 (", "no_such_clip.mp4) is skipped",
          "unknown effect 'sepia'; effects: fadefromblack, fadetoblack, grayscale",
          "watermark 0: no such file: ", "no such subtitle file: "},
         nullptr},
        {"--strict", 1, {}, "error 10031001: can not read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option ? c.option : "without options");
        // A new directory for each case, because both write out.mkv and the command line has no
        // -y.
        TempDir dir;
        std::vector<std::string> args = {"render", Fixture(dir, "left_out.crix"),
                                         dir.File("out.mkv")};
        if (c.option)
            args.push_back(c.option);
        CrixRun run = RunCrix(args);
        EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
        for (const std::string& warning : c.warnings)
        {
            // Exactly one, not at least one: a warning given again for every frame or every pass
            // over the item would fail here.
            EXPECT_EQ(1u, Occurrences(run.err, warning)) << warning << "\n" << run.err;
        }
        // The three decorations of item 0 are each named with it.
        if (c.exit_code == 0)
        {
            EXPECT_EQ(3u, Occurrences(run.err, "warning: item 0 (")) << run.err;
        }
        // The pointer is null for the case that succeeds, and searching a string for a null
        // pointer is undefined.
        if (c.error)
        {
            EXPECT_EQ(0u, LastLine(run.err).find(c.error)) << run.err;
        }
    }

    // With only the decorations missing, --strict names the item.
    TempDir dir;
    const std::string project = Fixture(dir, "left_out.crix");
    std::string text = ReadFile(project);
    // Cuts from the missing clip's item to the end of the file, so that item has to be the last
    // one in the fixture. The search text includes the eight spaces of indentation and the media
    // directory, joined in at compile time. If the fixture's layout changes, find returns npos and
    // erase throws std::out_of_range.
    text.erase(text.find("        <item source=\"" CLIPROW_TEST_MEDIA_DIR "/no_such_clip.mp4"),
               std::string::npos);
    // The cut also took the closing tags, which must come back for the project to parse as XML.
    WriteFile(project, text + "    </timeline>\n</crix>\n");
    CrixRun run = RunCrix({"render", project, dir.File("out.mkv"), "--strict"});
    EXPECT_EQ(1, run.exit_code) << run.err;
    EXPECT_EQ(0u, LastLine(run.err).find("error 10031004: unknown effect 'sepia'")) << run.err;
    // Looked for in the last line alone, so that a mention of the item elsewhere in the output
    // can't stand in for the error naming it.
    EXPECT_NE(std::string::npos, LastLine(run.err).find("(item 0 (")) << run.err;
}

// Renders one project with a missing clip at every setting and reads the level in force from two
// markers in standard error. NOTICE without INFO is the default, both together mean a more
// talkative level, and neither means a quieter one.
TEST(CrixLogLevel, NamesWorkInTheEnvironmentAndOnTheCommandLine)
{
    struct Case
    {
        const char* environment; // KELTO_LOG_LEVEL, or null
        std::vector<std::string> options;
        int exit_code;
        bool notices; // the host's NOTICE about the missing clip
        bool infos;   // INFO lines (the encoders' statistics)
    };
    // Names work in either case and a number works as well. In the row that sets both, "debug"
    // from the environment would bring out NOTICE and INFO, so their absence proves that "-v
    // warning" prevailed. The unknown level "loud" is a usage error, and neither marker is
    // expected with it.
    const Case cases[] = {
        {nullptr, {}, 0, true, false},
        {"debug", {}, 0, true, true},
        {"DEBUG", {}, 0, true, true},
        {"4", {}, 0, true, true},
        {"quiet", {}, 0, false, false},
        {nullptr, {"--log-level", "verbose"}, 0, true, true},
        {nullptr, {"-v", "error"}, 0, false, false},
        {"debug", {"-v", "warning"}, 0, false, false}, // the command line wins
        {nullptr, {"-v", "loud"}, 2, false, false},
    };
    TempDir dir;
    const std::string project = Fixture(dir, "missing_clip.crix");
    for (const Case& c : cases)
    {
        // Labels a case by the environment value, or "-", and the last option, which is the level:
        // "debug warning" or "- loud". The check for empty options is needed because back() on an
        // empty vector is undefined.
        SCOPED_TRACE(std::string(c.environment ? c.environment : "-") +
                     (c.options.empty() ? "" : " " + c.options.back()));
        RunOptions options;
        if (c.environment)
            options.environment.push_back(std::string("KELTO_LOG_LEVEL=") + c.environment);
        // All cases share one directory and write the same out.mkv, so -y is needed to replace the
        // file of the case before.
        std::vector<std::string> args = {"render", project, dir.File("out.mkv"), "-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CrixRun run = RunCrix(args, options);
        EXPECT_EQ(c.exit_code, run.exit_code) << run.err;
        // Compares two booleans, so a marker that shows up when it should not fails the case just
        // as a missing one does.
        EXPECT_EQ(c.notices, run.err.find("NOTICE") != std::string::npos) << run.err;
        EXPECT_EQ(c.infos, run.err.find("INFO") != std::string::npos) << run.err;
        // The expected text names 'loud', the only row with status 2; another row with a wrong
        // level would need its own text.
        if (c.exit_code == 2)
        {
            EXPECT_NE(std::string::npos, run.err.find("'loud' is not quiet, error")) << run.err;
        }
    }
}

TEST(CrixHelp, EffectsAreListedWithTheirParameters)
{
    CrixRun run = RunCrix({"effects"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    // The spaces are part of the check: names are padded to 16 columns, as in "blur" with 12
    // spaces and "brightness" with 6. A different column width in the listing breaks all four.
    for (const char* line : {"grayscale       -", "blur            radius", "lavfi           graph",
                             "brightness      value"})
        EXPECT_NE(std::string::npos, run.out.find(line)) << run.out;
    // The test creates no p.crix, so status 0 also shows that --help is answered without needing
    // the project.
    CrixRun help = RunCrix({"edit", "p.crix", "effect", "--help"});
    EXPECT_EQ(0, help.exit_code) << help.err;
    EXPECT_NE(std::string::npos, help.out.find("Effects of this host: fadefromblack")) << help.out;
}

// Checks in both directions: a fixed list of commands must appear in the listing, and whatever the
// listing holds must answer --help. A command that disappears is caught by the first loop, and a
// new one is covered by the second without a change here.
TEST(CrixHelp, EveryCommandHasHelpAndIsListedAlike)
{
    // The commands crix --help lists: one per line after "commands:", up to a blank line.
    CrixRun usage = RunCrix({"--help"});
    // Fatal, unlike most checks here, because everything below is parsed from this output.
    ASSERT_EQ(0, usage.exit_code) << usage.err;
    std::vector<std::string> commands;
    // 10 is the length of "commands:" with its newline, so reading starts at the first command's
    // line.
    std::istringstream lines(usage.out.substr(usage.out.find("commands:\n") + 10));
    // Takes the word after a two-space indent: in "  info  ..." the next space is at 6, so 6 - 2 =
    // 4 characters are kept. For a name with nothing after it, find returns npos and substr stops
    // at the end of the line.
    for (std::string line; std::getline(lines, line) && !line.empty();)
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    for (const char* command : {"info", "render", "plan", "join", "frames", "feature", "thumbs",
                                "edit", "effects", "probe", "import", "export"})
        EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), command))
            << command << " is not in crix --help:\n"
            << usage.out;
    for (const std::string& command : commands)
    {
        CrixRun run = RunCrix({command, "--help"});
        EXPECT_EQ(0, run.exit_code) << command << ": " << run.err;
        EXPECT_NE(std::string::npos, run.out.find("usage: crix " + command)) << run.out;
    }
    // The bash completion and the man page take their commands from crix --help
    // (CrixCompletion and CrixManual check what they offer).
    CrixRun action = RunCrix({"edit", "p.crix", "watermark", "--help"});
    EXPECT_EQ(0, action.exit_code) << action.err;
    EXPECT_NE(std::string::npos, action.out.find("--mask PATH")) << action.out;
}

} // namespace
} // namespace CrixTest
