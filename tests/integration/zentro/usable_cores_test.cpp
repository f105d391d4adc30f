// The cores the host sizes its threads by: the process's affinity and its control group's CPU
// quota, on control group files laid out as the kernel shows them, and crix started under
// taskset.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/zentro/usable_cores.h"

namespace
{

namespace fs = std::filesystem;

// A directory standing for the file system's root: files are written below it.
class FakeRoot
{
public:
    // The process id keeps test programs running at the same time apart; within one program each
    // root needs its own name. Anything left under that path by an earlier run is removed first,
    // and the directory appears only with the first Write.
    explicit FakeRoot(const std::string& name)
        : root_(fs::temp_directory_path() /
                ("cliprow-cores-" + name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(root_);
    }
    ~FakeRoot() { fs::remove_all(root_); }

    // The path must start with a slash, as the kernel's paths do.
    void Write(const std::string& path, const std::string& text) const
    {
        // The leading slash is dropped because joining an absolute path with / would discard root_
        // and name the real file. "/proc/self/cgroup" thus becomes proc/self/cgroup below the
        // root.
        const fs::path file = root_ / path.substr(1);
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // anything reads it.
        std::ofstream(file) << text;
    }
    std::string Path() const { return root_.string(); }

private:
    fs::path root_;
};

// In a mountinfo line the fourth field is the mounted part of the hierarchy, the fifth the mount
// point, and the file system type follows the lone dash. The number of optional fields before the
// dash varies: the proc line has none, the cgroup2 line has shared:4.
constexpr char kV2Mount[] =
    "24 30 0:21 / /proc rw,nosuid - proc proc rw\n"
    "30 1 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";
// For v1 the controllers are named in the last field. Only the second line offers cpu, and its
// mount point has a comma in it.
constexpr char kV1Mounts[] =
    "33 25 0:28 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
    "34 25 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup "
    "rw,cpu,cpuacct\n"
    "35 25 0:30 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";

struct QuotaCase
{
    // Serves as the test's name as well as the directory's, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    const char* mountinfo;
    const char* cgroup;
    // Keys are absolute paths as seen below the fake root, values the whole text of the file.
    std::map<std::string, std::string> files;
    // Quota divided by period; 0.0 stands for no limit.
    double cores;
};

class CgroupQuota : public testing::TestWithParam<QuotaCase>
{
};

TEST_P(CgroupQuota, ReadsTheTightestQuotaOfTheProcesssGroups)
{
    const QuotaCase& c = GetParam();
    const FakeRoot root(c.name);
    // Both files are written even when their text is empty, so the "nothing" case has empty files,
    // not absent ones.
    root.Write("/proc/self/mountinfo", c.mountinfo);
    root.Write("/proc/self/cgroup", c.cgroup);
    for (const auto& [path, text] : c.files)
        root.Write(path, text);
    EXPECT_DOUBLE_EQ(Zentro::CgroupCpuLimit(root.Path()), c.cores);
}

// The limit is quota over period, so "150000 100000" gives 1.5. Where several levels have one, the
// smallest counts: 0.5 in the child wins over 4 in its parent, while "max" in the child leaves the
// parent's 2. In the container case the group equals the mount's root, so its file lies directly
// in the mount point. A v1 quota of -1 and text that is not a number both give 0.0. The lambda at
// the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CgroupQuota,
    testing::Values(
        QuotaCase{"v2_none",
                  kV2Mount,
                  "0::/user.slice/app\n",
                  {{"/sys/fs/cgroup/user.slice/app/cpu.max", "max 100000\n"}},
                  0.0},
        QuotaCase{"v2_quota",
                  kV2Mount,
                  "0::/user.slice/app\n",
                  {{"/sys/fs/cgroup/user.slice/app/cpu.max", "150000 100000\n"}},
                  1.5},
        // A parent's quota limits the groups below it.
        QuotaCase{"v2_parent",
                  kV2Mount,
                  "0::/box/app\n",
                  {{"/sys/fs/cgroup/box/app/cpu.max", "max 100000\n"},
                   {"/sys/fs/cgroup/box/cpu.max", "200000 100000\n"}},
                  2.0},
        QuotaCase{"v2_tighter_child",
                  kV2Mount,
                  "0::/box/app\n",
                  {{"/sys/fs/cgroup/box/app/cpu.max", "50000 100000\n"},
                   {"/sys/fs/cgroup/box/cpu.max", "400000 100000\n"}},
                  0.5},
        // A container's view: its own group is the mount's root.
        QuotaCase{"v2_container",
                  "40 1 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n",
                  "0::/docker/abc\n",
                  {{"/sys/fs/cgroup/cpu.max", "300000 100000\n"}},
                  3.0},
        QuotaCase{"v1_quota",
                  kV1Mounts,
                  "3:cpuset:/\n2:cpu,cpuacct:/jobs/42\n0::/\n",
                  {{"/sys/fs/cgroup/cpu,cpuacct/jobs/42/cpu.cfs_quota_us", "250000\n"},
                   {"/sys/fs/cgroup/cpu,cpuacct/jobs/42/cpu.cfs_period_us", "100000\n"}},
                  2.5},
        QuotaCase{"v1_unlimited",
                  kV1Mounts,
                  "2:cpu,cpuacct:/jobs/42\n0::/\n",
                  {{"/sys/fs/cgroup/cpu,cpuacct/jobs/42/cpu.cfs_quota_us", "-1\n"},
                   {"/sys/fs/cgroup/cpu,cpuacct/jobs/42/cpu.cfs_period_us", "100000\n"},
                   {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
                   {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
                  0.0},
        // The v2 hierarchy of a mixed layout holds no cpu controller: the v1 quota counts.
        QuotaCase{"mixed",
                  kV1Mounts,
                  "2:cpu,cpuacct:/\n0::/\n",
                  {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "100000\n"},
                   {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
                  1.0},
        QuotaCase{"nothing", "", "", {}, 0.0},
        QuotaCase{
            "garbage", kV2Mount, "0::/app\n", {{"/sys/fs/cgroup/app/cpu.max", "many\n"}}, 0.0}),
    [](const testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

TEST(UsableCores, TheQuotaLimitsTheAffinityRoundedUp)
{
    struct Case
    {
        int affinity;
        double limit;
        int cores;
    } cases[] = {{8, 0.0, 8}, {8, 1.5, 2}, {8, 0.25, 1}, {2, 4.0, 2}, {6, 6.0, 6}, {0, 0.0, 1}};
    // A limit of 0 leaves the affinity as it is. Otherwise the limit is rounded up and capped by
    // the affinity: 1.5 of 8 gives 2, and 4 of 2 gives 2. The result is at least 1, even for an
    // affinity of 0.
    for (const Case& c : cases)
        EXPECT_EQ(Zentro::CoresWithin(c.affinity, c.limit), c.cores)
            << c.affinity << " processors, " << c.limit << " cores of quota";
}

// The numbers may have gaps, such as 2, 5, 7, so callers pick from this list and do not count up
// from 0. It is empty when the call fails.
std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// What UsableCores answers in a child process whose affinity is the first `count` allowed CPUs.
int CoresOfChildOn(const std::vector<int>& cpus, size_t count)
{
    // Brings the child's answer back, as the two processes share no memory after the fork.
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    // The affinity is narrowed in a child so that the test program keeps its own for the tests
    // that follow.
    const pid_t child = fork();
    if (child == 0)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        // count must not exceed the number of CPUs in the list.
        for (size_t i = 0; i < count; ++i)
            CPU_SET(cpus[i], &set);
        // Stays -1, which is no possible core count, when the affinity cannot be set.
        int cores = -1;
        if (sched_setaffinity(0, sizeof set, &set) == 0)
            cores = Zentro::UsableCores();
        // _exit leaves without running exit handlers or flushing output buffers copied from the
        // parent, which would otherwise print twice.
        _exit(write(channel[1], &cores, sizeof cores) == sizeof cores ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies without writing makes read return 0;
    // with it open, read would wait forever.
    close(channel[1]);
    int cores = -1;
    if (read(channel[0], &cores, sizeof cores) != sizeof cores)
        cores = -1;
    close(channel[0]);
    int status = 0;
    // Collects the child so that it does not remain as a zombie.
    waitpid(child, &status, 0);
    return cores;
}

TEST(UsableCores, FollowTheAffinityOfTheProcess)
{
    const std::vector<int> cpus = AllowedCpus();
    ASSERT_FALSE(cpus.empty());
    // The expectations take in the quota of the machine the test runs on: with 8 CPUs and a quota
    // of 1.5, UsableCores should give 2.
    const double quota = Zentro::CgroupCpuLimit("");
    EXPECT_EQ(Zentro::UsableCores(), Zentro::CoresWithin(static_cast<int>(cpus.size()), quota));
    // Holds under any quota, since one CPU caps the result at 1 and it never falls below 1.
    EXPECT_EQ(CoresOfChildOn(cpus, 1), 1);
    if (cpus.size() >= 2)
    {
        EXPECT_EQ(CoresOfChildOn(cpus, 2), Zentro::CoresWithin(2, quota));
    }
}

// Runs the command through the shell and returns its standard output alone. A command that cannot
// start yields an empty string, so a search in the result then fails.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// crix under taskset: the cores it reports, and the decoding threads it sizes by them.
TEST(UsableCores, CrixUnderTasksetSizesItsThreadsByTheCoresItMayUse)
{
    if (Output("command -v taskset").empty())
        GTEST_SKIP() << "taskset is not installed";
    const std::vector<int> cpus = AllowedCpus();
    ASSERT_FALSE(cpus.empty());
    const std::string crix = std::string(CLIPROW_BIN_DIR) + "/crix";
    // Uses the first allowed CPU, as CPU 0 may be outside the affinity. No look at the quota is
    // needed, for one CPU gives 1 in any case.
    EXPECT_NE(Output("taskset -c " + std::to_string(cpus[0]) + " " + crix + " --version")
                  .find("usable cores: 1 (decoding threads per clip by default: 1)\n"),
              std::string::npos);
    // A quota could push the answer below three: 1.5 would give 2. The exact text is therefore
    // expected only where there is none.
    if (cpus.size() >= 3 && Zentro::CgroupCpuLimit("") == 0.0)
    {
        const std::string three =
            std::to_string(cpus[0]) + "," + std::to_string(cpus[1]) + "," + std::to_string(cpus[2]);
        EXPECT_NE(Output("taskset -c " + three + " " + crix + " --version")
                      .find("usable cores: 3 (decoding threads per clip by default: 3)\n"),
                  std::string::npos);
    }
}

} // namespace
