/*
 * Runs a private one-node Slurm out of a temporary directory, so that a test can submit real jobs
 * without touching a cluster on the machine. Start writes a key and a slurm.conf, launches munged,
 * slurmctld and slurmd, and polls until the node is idle; Wait then polls one job until it
 * settles. Stop, which the destructor calls, finds the daemons again through the pid files named
 * at the start. The helpers talk to Slurm through its command line tools and read their text.
 */
#include "local_slurm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crix_process.h"

namespace CrixTest
{

namespace
{

// A loopback TCP port nobody listens on now.
int FreePort()
{
    // The zeroed address leaves the port at 0, which lets the kernel choose one; getsockname then
    // tells which. The result is 0 if a step fails.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// What a shell command prints on standard output.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Whether the process lives (a zombie nobody reaps counts as gone).
bool Alive(pid_t pid)
{
    // Signal 0 only asks whether the process exists. Values of 0 and below are turned away first,
    // because kill would take them as whole groups of processes.
    if (pid <= 0 || kill(pid, 0) != 0)
        return false;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself contain parentheses, hence the search from the end. In "812
    // (slurmd) S 1" the state letter stands two characters after the last one.
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

pid_t PidFrom(const std::string& path)
{
    return static_cast<pid_t>(std::atoi(ReadFile(path).c_str()));
}

std::string Tail(const std::string& path, size_t lines)
{
    const std::string text = ReadFile(path);
    size_t at = text.size();
    // One search more than lines, because the first finds the newline that ends the text. With
    // lines = 1, "a\nb\n" gives "b\n".
    for (size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    return path + ":\n" + (at == std::string::npos ? text : text.substr(at + 1));
}

} // namespace

// names must end with a null pointer. The sbin directories are added since daemons often live
// there, outside a user's PATH. All the missing names are collected, separated by spaces, so one
// run reports them all.
bool ProgramsInstalled(const char* const* names, std::string* missing)
{
    missing->clear();
    for (const char* const* name = names; *name; ++name)
        if (std::system(("PATH=\"$PATH:/usr/sbin:/sbin\" command -v " + std::string(*name) +
                         " >/dev/null 2>&1")
                            .c_str()) != 0)
            *missing += (missing->empty() ? "" : " ") + std::string(*name);
    return missing->empty();
}

LocalSlurm::LocalSlurm() = default;

LocalSlurm::~LocalSlurm()
{
    Stop();
}

// Returns true only once the node can take jobs; on false, why_ holds the reason with the ends of
// the logs.
bool LocalSlurm::Start(int timeout_seconds)
{
    const std::string dir = dir_.Path();
    for (const char* sub : {"/munge", "/spool", "/state", "/log"})
        mkdir((dir + sub).c_str(), 0700);
    chmod(dir.c_str(), 0755); // munged wants every directory above its socket searchable
    chmod((dir + "/munge").c_str(), 0755);
    {
        // A fresh random key for each start means the machine's own munge setup is neither needed
        // nor used.
        std::random_device random;
        std::string key;
        for (int i = 0; i < 1024; ++i)
            key += static_cast<char>(random() & 0xFF);
        WriteFile(dir + "/munge/munge.key", key);
        chmod((dir + "/munge/munge.key").c_str(), 0600);
    }
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    std::string node = host;
    // Keeps the short host name, "farm1" from "farm1.lan"; a name without a dot stays whole.
    node = node.substr(0, node.find('.'));
    const int controller_port = FreePort();
    int node_port = FreePort();
    // FreePort closes its socket before returning, so the kernel may offer the same number twice.
    while (node_port == controller_port)
        node_port = FreePort();
    const std::string socket = dir + "/munge/munge.socket";
    config_ = dir + "/slurm.conf";
    // hardware_concurrency may return 0 when it can't tell, which becomes 1 here; 64 becomes 4.
    const unsigned cpus = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // Several entries are relied on elsewhere: Stop reads the two pid files, munged must open the
    // socket named in AuthInfo, and MinJobAge keeps a finished job known for 600 s, so Wait can
    // still read its state.
    WriteFile(
        config_,
        "ClusterName=crixtest\n"
        "SlurmctldHost=" +
            node + "(127.0.0.1)\nSlurmctldPort=" + std::to_string(controller_port) +
            "\nSlurmdPort=" + std::to_string(node_port) +
            "\nSlurmUser=root\nSlurmdUser=root\nAuthType=auth/munge\nAuthInfo=socket=" + socket +
            "\nCredType=cred/munge\nStateSaveLocation=" + dir + "/state\nSlurmdSpoolDir=" + dir +
            "/spool\nSlurmctldPidFile=" + dir + "/slurmctld.pid\nSlurmdPidFile=" + dir +
            "/slurmd.pid\nSlurmctldLogFile=" + dir + "/log/slurmctld.log\nSlurmdLogFile=" + dir +
            "/log/slurmd.log\n"
            "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
            "JobAcctGatherType=jobacct_gather/none\n"
            "AccountingStorageType=accounting_storage/none\nJobCompType=jobcomp/none\n"
            "MpiDefault=none\nSwitchType=switch/none\nSchedulerType=sched/builtin\n"
            "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
            "ReturnToService=2\nMinJobAge=600\nKillWait=5\nInactiveLimit=0\n"
            "NodeName=" +
            node + " NodeAddr=127.0.0.1 CPUs=" + std::to_string(cpus) +
            " RealMemory=2000 State=UNKNOWN\nPartitionName=crixtest Nodes=" + node +
            " Default=YES MaxTime=30 State=UP\n");
    // Set before the first launch, so that Stop also cleans up a start that fails halfway, with
    // munged already running.
    started_ = true;
    const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    const std::string quiet = " >>'" + dir + "/log/start.log' 2>&1";
    // munged comes first because the Slurm daemons authenticate through its socket.
    if (std::system((sbin + "munged -f --key-file='" + dir + "/munge/munge.key' --socket='" +
                     socket + "' --pid-file='" + dir + "/munge/munged.pid' --log-file='" + dir +
                     "/log/munged.log' --seed-file='" + dir + "/munge/munged.seed'" + quiet)
                        .c_str()) != 0)
    {
        why_ = "munged does not start\n" + Logs();
        return false;
    }
    const std::string env = "SLURM_CONF='" + config_ + "' " + sbin;
    if (std::system((env + "slurmctld -c -f '" + config_ + "'" + quiet).c_str()) != 0 ||
        std::system((env + "slurmd -c -f '" + config_ + "'" + quiet).c_str()) != 0)
    {
        why_ = "slurmctld or slurmd does not start\n" + Logs();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::string state = Trimmed(Output(env + "sinfo -h -o %T 2>/dev/null"));
        // A sinfo that fails prints nothing and simply leads to another try. Slurm marks a node
        // that doesn't respond with a suffix, as in "idle*", which doesn't match either.
        if (state == "idle")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    why_ = "the node did not come up within " + std::to_string(timeout_seconds) + " s\n" + Logs();
    return false;
}

// Returns the first state that isn't one of the passing ones below, such as COMPLETED or FAILED,
// so the caller has to check which it was. A job that can't be shown yet is asked for again until
// the deadline.
std::string LocalSlurm::Wait(const std::string& job, int timeout_seconds) const
{
    const std::string env = Environment() + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::string shown = Output(env + "scontrol show job " + job + " 2>/dev/null");
        const size_t at = shown.find("JobState=");
        if (at != std::string::npos)
        {
            // "JobState=" is 9 characters long: in "JobState=COMPLETED Reason=None" the space is
            // at 18, and 18 - 0 - 9 leaves the 9 letters of COMPLETED.
            const std::string state = shown.substr(at + 9, shown.find(' ', at) - at - 9);
            if (state != "PENDING" && state != "RUNNING" && state != "CONFIGURING" &&
                state != "COMPLETING" && state != "REQUEUED")
                return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return "TIMEOUT";
}

std::string LocalSlurm::Logs() const
{
    std::string text;
    for (const char* log :
         {"/log/start.log", "/log/munged.log", "/log/slurmctld.log", "/log/slurmd.log"})
        text += Tail(dir_.Path() + log, 8) + "\n";
    return text;
}

void LocalSlurm::Stop()
{
    if (!started_)
        return;
    // Makes a second call do nothing, so an explicit Stop and the destructor can both run.
    started_ = false;
    const std::string dir = dir_.Path();
    // Nothing of this cluster may outlive the test: its jobs first, then the daemons.
    const std::string env = Environment() + " ";
    std::system((env + "scancel -u root >/dev/null 2>&1").c_str());
    // Waits at most 40 * 250 ms = 10 s for the queue to empty, while the controller is still there
    // to end the jobs.
    for (int i = 0; i < 40 && !Trimmed(Output(env + "squeue -h 2>/dev/null")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // munged goes last, since the other two depend on it. Each gets 100 * 50 ms = 5 s to leave
    // after SIGTERM before SIGKILL.
    for (const char* file : {"/slurmd.pid", "/slurmctld.pid", "/munge/munged.pid"})
    {
        const pid_t pid = PidFrom(dir + file);
        if (!Alive(pid))
            continue;
        kill(pid, SIGTERM);
        for (int i = 0; i < 100 && Alive(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Alive(pid))
            kill(pid, SIGKILL);
    }
}

} // namespace CrixTest
