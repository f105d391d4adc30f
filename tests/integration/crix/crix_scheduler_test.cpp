// The render-farm recipes of examples/farm run by the schedulers they are written for: a job
// array and a join job on a one-node Slurm started for the test, and GNU parallel on this
// machine. Each renders the join project in 4 segments; the joined file has the single-machine
// render's frames, times and samples.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "crix_fixture.h"
#include "crix_process.h"
#include "join_project.h"
#include "local_slurm.h"
#include "media_readback.h"

namespace CrixTest
{
namespace
{

// Both paths are put between single quotes in the shell commands below, so neither may contain a
// single quote itself.
const std::string kFarm = std::string(CLIPROW_SOURCE_DIR) + "/examples/farm";
const std::string kCrix = std::string(CLIPROW_BIN_DIR) + "/crix";

// Runs a shell command; its exit status, with what it printed in *output.
int Shell(const std::string& command, const std::string& log, std::string* output)
{
    // The order of the redirections matters: standard output goes to the log first and standard
    // error then follows it there. They are added at the end of the text, so command has to be one
    // simple command for the log to catch everything.
    const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
    *output = ReadFile(log);
    // A shell that ended by a signal, or a call to system that failed with -1, becomes 128, so it
    // can't pass for a success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(CrixFarmRecipe, SlurmJobArrayAndJoinJobRenderTheWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "skipped: a one-node Slurm needs root to start slurmctld and slurmd";
    const char* const programs[] = {"munged", "slurmctld", "slurmd",  "sbatch", "scontrol",
                                    "sinfo",  "squeue",    "scancel", nullptr};
    std::string missing;
    // A missing program fails the test, while a missing root account or daemons that can't start
    // only skip it.
    ASSERT_TRUE(ProgramsInstalled(programs, &missing))
        << "not installed: " << missing << " (scripts/install-deps.sh --test installs them)";
    TempDir dir;
    JoinProject project;
    // A failed ASSERT inside MakeJoinProject leaves only the helper it stands in; this wrapper is
    // what stops the test too.
    ASSERT_NO_FATAL_FAILURE(project = MakeJoinProject(dir));
    const std::string whole = dir.File("whole.mp4");
    CrixRun single = RunCrix({"render", project.path, whole});
    ASSERT_EQ(0, single.exit_code) << single.err;

    // Declared after dir, so it is destroyed first: the cluster's jobs are cancelled before the
    // directory they write into goes.
    LocalSlurm slurm;
    if (!slurm.Start(60))
        GTEST_SKIP() << "skipped: the Slurm daemons cannot start in this sandbox: " << slurm.Why();
    const std::string joined = dir.File("farm.mp4");
    const std::string parts = dir.File("parts");
    std::string output;
    ASSERT_EQ(0,
              Shell(slurm.Environment() + " CRIX='" + kCrix + "' bash '" + kFarm +
                        "/render.sbatch' '" + project.path + "' '" + joined + "' 4 '" + parts + "'",
                    dir.File("submit.log"), &output))
        << output;
    const size_t at = output.find("join: job ");
    ASSERT_NE(std::string::npos, at) << output;
    // The marker is 10 characters long and the id runs to the next space, so "join: job 12 x"
    // gives "12". The script has to print a space after the id.
    const std::string join_job = output.substr(at + 10, output.find(' ', at + 10) - at - 10);
    const std::string state = slurm.Wait(join_job, 300);
    std::string logs;
    // Read before the state is checked, so a failed segment shows its own log in the message.
    for (const char* log :
         {"/segment-1.log", "/segment-2.log", "/segment-3.log", "/segment-4.log", "/join.log"})
        logs += log + std::string(":\n") + ReadFile(parts + log);
    ASSERT_EQ("COMPLETED", state) << logs << slurm.Logs();
    ExpectSameFramesTimesAndSamples(DecodeTracks(whole), DecodeTracks(joined));
}

TEST(CrixFarmRecipe, GnuParallelRendersTheWhole)
{
    const char* const programs[] = {"parallel", nullptr};
    std::string missing;
    ASSERT_TRUE(ProgramsInstalled(programs, &missing))
        << "not installed: " << missing << " (scripts/install-deps.sh --test installs it)";
    TempDir dir;
    JoinProject project;
    ASSERT_NO_FATAL_FAILURE(project = MakeJoinProject(dir));
    const std::string whole = dir.File("whole.mp4");
    CrixRun single = RunCrix({"render", project.path, whole});
    ASSERT_EQ(0, single.exit_code) << single.err;
    const std::string joined = dir.File("farm.mp4");
    std::string output;
    ASSERT_EQ(0, Shell("CRIX='" + kCrix + "' '" + kFarm + "/render-parallel.sh' '" + project.path +
                           "' '" + joined + "' 4 -- -j 4",
                       dir.File("parallel.log"), &output))
        << output;
    // Exit status 0 alone would not show that the work was really split into the 4 segments asked
    // for.
    EXPECT_NE(std::string::npos, output.find("joined 4 parts")) << output;
    ExpectSameFramesTimesAndSamples(DecodeTracks(whole), DecodeTracks(joined));
}

} // namespace
} // namespace CrixTest
