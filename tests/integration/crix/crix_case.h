// Tables of crix command lines with what each must answer: its exit status and texts its
// standard output and standard error hold, or must not hold. In arguments, "@P@" stands for a
// copy of fixtures/two_clips.crix, "fixture:NAME" for a copy of fixtures/NAME, "out:NAME" for
// a file of the test's directory, "media:NAME" for a generated media file and "copy:NAME" for a
// copy of one in the test's directory (one a command may overwrite).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "crix_fixture.h"
#include "crix_process.h"

namespace CrixTest
{

struct CommandCase
{
    const char* name = "";
    // Commands run first, each of which must succeed (the project set up for the case).
    std::vector<std::vector<std::string>> setup = {};
    std::vector<std::string> args = {};
    int exit_code = 0;
    std::vector<std::string> out = {};     // each in standard output
    std::vector<std::string> err = {};     // each in standard error
    std::vector<std::string> not_err = {}; // none in standard error
    std::vector<std::string> saved = {};   // each in the project "@P@" afterwards
};

void PrintTo(const CommandCase& c, std::ostream* os);

// The arguments with their placeholders filled in for dir (the same file for the same
// placeholder within dir).
std::vector<std::string> ExpandArgs(const TempDir& dir, const std::vector<std::string>& args);

// Runs the setup and the command of c in dir and checks everything c expects; gives the run.
CrixRun RunCase(const CommandCase& c, const TempDir& dir, const RunOptions& options = {});

// The test name of a case.
std::string CaseName(const CommandCase& c);

} // namespace CrixTest
