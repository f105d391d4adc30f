// The shell completion and the manual page, made from crix's own help: the completion offers
// the commands crix --help lists, edit actions, effect names and each command's options, with
// the bash-completion package and without it; the manual page holds every command's and edit
// action's help, the environment, examples and the project file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "crix_case.h"

namespace CrixTest
{
namespace
{

const std::string kSource = CLIPROW_SOURCE_DIR;
const char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

// What a shell command prints, and its exit status.
std::string Shell(const std::string& command, int* status)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe)
        return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    const int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// The words bash offers after typing `line` (the last word is the one being completed), with
// crix's completion loaded (and the bash-completion package first when `package`).
std::vector<std::string> Complete(const TempDir& dir, const std::string& line, bool package)
{
    const std::string script = dir.File("complete.sh");
    WriteFile(script,
              std::string(package ? ". " + std::string(kBashCompletion) + "\n" : "") + ". " +
                  kSource +
                  "/tools/crix/crix.bash-completion\n"
                  "COMP_WORDS=($COMP_TEST_LINE)\n"
                  "[ \"${COMP_TEST_LINE: -1}\" = ' ' ] && COMP_WORDS+=('')\n"
                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                  "COMP_LINE=$COMP_TEST_LINE\nCOMP_POINT=${#COMP_LINE}\n"
                  "_crix crix \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    int status = -1;
    const std::string output =
        Shell("cd " + dir.Path() + " && PATH=" CLIPROW_BIN_DIR ":$PATH COMP_TEST_LINE='" + line +
                  "' bash " + script + " 2>&1",
              &status);
    EXPECT_EQ(0, status) << output;
    std::vector<std::string> words;
    std::istringstream lines(output);
    for (std::string word; std::getline(lines, word);)
        if (!word.empty())
            words.push_back(word);
    return words;
}

TEST(CrixCompletion, OffersCommandsActionsEffectsAndOptions)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> offered; // exactly these, in order
    };
    const Case cases[] = {
        {"crix pr", {"probe"}},
        {"crix he", {"help"}},
        {"crix help ex", {"export", "examples"}},
        {"crix help exa", {"examples"}},
        {"crix edit p.crix watermark-e", {"watermark-effect"}},
        {"crix edit p.crix effect 0 bl", {"blur"}},
        {"crix edit p.crix effect 0 fade", {"fadefromblack", "fadetoblack"}},
        {"crix edit p.crix watermark-effect 0 0 ", {"fadein", "fadeout"}},
        {"crix render p.crix o.mp4 --pre", {"--preset"}},
        {"crix render p.crix o.mp4 --no-a", {"--no-audio"}},
        {"crix thumbs p.crix --ov", {"--overwrite"}},
        {"crix edit p.crix effect 0 blur --pa", {"--param"}},
        {"crix info p.crix -v qu", {"quiet"}},
        {"crix import cut.otio --no-f", {"--no-flatten"}},
        {"crix probe comp", {"complete.sh"}},
    };
    TempDir dir;
    const bool have_package = std::filesystem::exists(kBashCompletion);
    EXPECT_TRUE(have_package) << "scripts/install-deps.sh installs bash-completion";
    for (bool package : {false, true})
    {
        if (package && !have_package)
            continue;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.line) + (package ? " (bash-completion)" : ""));
            EXPECT_EQ(c.offered, Complete(dir, c.line, package));
        }
    }
}

// After "crix ", every command crix --help lists, its help topics' "help", --help and
// --version: the completion reads them from crix --help.
TEST(CrixCompletion, OffersEveryCommandCrixLists)
{
    const CrixRun usage = RunCrix({"--help"});
    std::vector<std::string> expected = {"--help", "--version", "help"};
    std::istringstream lines(usage.out.substr(usage.out.find("commands:\n") + 10));
    for (std::string line; std::getline(lines, line) && !line.empty();)
        expected.push_back(line.substr(2, line.find(' ', 2) - 2));
    std::sort(expected.begin(), expected.end());
    TempDir dir;
    std::vector<std::string> offered = Complete(dir, "crix ", false);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(expected, offered);
}

TEST(CrixCompletion, InstallDepsInstallsBashCompletion)
{
    const std::string script = ReadFile(kSource + "/scripts/install-deps.sh");
    EXPECT_NE(std::string::npos, script.find(" bash-completion")) << script;
}

// The manual page as the build writes it (cmake/crix-man.sh with help2man).
TEST(CrixManual, IsMadeFromTheHelp)
{
    TempDir dir;
    const std::string page = dir.File("crix.1");
    int status = -1;
    const std::string output =
        Shell("sh " + kSource + "/cmake/crix-man.sh " CLIPROW_BIN_DIR "/crix 9.9 " + page + " 2>&1",
              &status);
    ASSERT_EQ(0, status) << output;
    const std::string text = ReadFile(page);
    // Every command crix --help lists and every edit action has its help in it.
    const CrixRun usage = RunCrix({"--help"});
    std::istringstream lines(usage.out);
    size_t commands = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ' &&
            line.compare(2, 5, "help ") != 0)
        {
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            EXPECT_NE(std::string::npos, text.find(".SS crix " + name + "\n")) << name;
            ++commands;
        }
    EXPECT_GE(commands, 8u) << usage.out;
    for (const char* part :
         {".SS crix edit PROJECT add\n", ".SS crix edit PROJECT watermark-effect\n",
          "--trim START..END", "--replace-audio-trim", "--transparent BEGIN..END",
          ".SH ENVIRONMENT", "KELTO_LOG_LEVEL", ".SH EXAMPLES",
          "crix render p.crix sound.mp3 --acodec mp3", ".SH \"PROJECT FILE\"", "trim_start_feture",
          "watermark_transparent_begin"})
        EXPECT_NE(std::string::npos, text.find(part)) << part;
    // The sections are crix's own help topics, word for word.
    const CrixRun environment = RunCrix({"help", "environment"});
    EXPECT_NE(std::string::npos, text.find(environment.out.substr(0, environment.out.find('\n'))));
}

} // namespace
} // namespace CrixTest
