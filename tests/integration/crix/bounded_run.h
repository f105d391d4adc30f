// crix runs bounded in wall time and memory, for hostile projects: address space under
// RLIMIT_AS (under AddressSanitizer, which reserves address space of its own, its resident-memory
// limit) and SIGALRM after a number of seconds, which ends a run that hangs.
#pragma once

#include <string>
#include <vector>

#include "crix_process.h"
#include "tests/support/temp_dir.h"

namespace CrixTest
{

// What one hostile project may take: the same project without the hostile part stays far below.
constexpr int kSecondsBound = 60;
constexpr long kMegabytesBound = 512;

struct BoundedRun
{
    int exit_code = -1; // 128 + signal when crix was killed
    std::string out;
    std::string err;
};

struct BoundOptions
{
    int seconds = kSecondsBound;
    std::string run_dir;         // its working directory (empty: the current one)
    bool blocking_stdin = false; // standard input a pipe nobody writes to or closes
};

// Runs crix with args, its output in files of dir.
BoundedRun RunBounded(const std::vector<std::string>& args, const TestSupport::TempDir& dir,
                      const BoundOptions& options = BoundOptions());

} // namespace CrixTest
