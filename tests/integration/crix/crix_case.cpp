/*
 * Turns a table row into crix runs: placeholders in the arguments become paths, the setup commands
 * run in order, then the command itself runs and its status, output and saved project are compared
 * with the row. Files are shared through the test's directory, so the steps of a case build on
 * each other's results. The checks are non-fatal, so one run reports every mismatch.
 */
#include "crix_case.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace CrixTest
{

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string CaseName(const CommandCase& c)
{
    return c.name;
}

std::vector<std::string> ExpandArgs(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> expanded;
    for (const std::string& arg : args)
    {
        std::string a = arg;
        if (a == "@P@")
        {
            a = dir.File("two_clips.crix");
            // Copied only when absent: a later command must see the project as earlier ones left
            // it, not a fresh fixture.
            if (!std::filesystem::exists(a))
                Fixture(dir, "two_clips.crix");
        }
        else if (a.compare(0, 8, "fixture:") == 0)
        {
            a = dir.File(a.substr(8));
            // The name is taken from arg because a already holds the full path.
            if (!std::filesystem::exists(a))
                Fixture(dir, arg.substr(8));
        }
        else if (a.compare(0, 4, "out:") == 0)
            a = dir.File(a.substr(4));
        else if (a.compare(0, 6, "media:") == 0)
            a = Media(a.substr(6));
        else if (a.compare(0, 5, "copy:") == 0)
        {
            a = dir.File(a.substr(5));
            if (!std::filesystem::exists(a))
                std::filesystem::copy_file(Media(arg.substr(5)), a);
        }
        expanded.push_back(a);
    }
    return expanded;
}

CrixRun RunCase(const CommandCase& c, const TempDir& dir, const RunOptions& options)
{
    for (const std::vector<std::string>& step : c.setup)
    {
        // Setup commands run without the caller's options, which apply to the tested command
        // alone.
        CrixRun setup = RunCrix(ExpandArgs(dir, step));
        EXPECT_EQ(0, setup.exit_code) << "setup failed: " << setup.err;
    }
    CrixRun run = RunCrix(ExpandArgs(dir, c.args), options);
    EXPECT_EQ(c.exit_code, run.exit_code) << run.out << run.err;
    for (const std::string& text : c.out)
        EXPECT_NE(std::string::npos, run.out.find(text)) << "stdout lacks: " << text << "\n"
                                                         << run.out;
    for (const std::string& text : c.err)
        EXPECT_NE(std::string::npos, run.err.find(text)) << "stderr lacks: " << text << "\n"
                                                         << run.err;
    for (const std::string& text : c.not_err)
        EXPECT_EQ(std::string::npos, run.err.find(text)) << "stderr holds: " << text << "\n"
                                                         << run.err;
    if (!c.saved.empty())
    {
        const std::string project = ReadFile(ExpandArgs(dir, {"@P@"})[0]);
        for (const std::string& text : c.saved)
            EXPECT_NE(std::string::npos, project.find(text)) << "project lacks: " << text << "\n"
                                                             << project;
    }
    // Only status 1 calls for a last line that starts with "error "; position 0 means it begins
    // the line.
    if (c.exit_code == 1)
    {
        EXPECT_EQ(0u, LastLine(run.err).find("error ")) << "failures end with 'error CODE:'\n"
                                                        << run.err;
    }
    return run;
}

} // namespace CrixTest
