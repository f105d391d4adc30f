// The cores a POSIX process may use: its affinity, and the CPU quota of its control groups.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "host/zentro/usable_cores.h"

namespace Zentro
{
namespace
{

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// A control group hierarchy the process is in: where it is mounted (mount_point, whose root
// is mount_root within the hierarchy) and the process's group in it.
struct Hierarchy
{
    bool found = false;
    std::string mount_root;
    std::string mount_point;
    std::string group;
};

// The mounts of the cgroup2 hierarchy (v2) and of the v1 hierarchy with the cpu controller,
// from mountinfo: "ID PARENT MAJ:MIN ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER".
void FindMounts(const std::string& mountinfo, Hierarchy* v2, Hierarchy* v1)
{
    for (const std::string& line : Split(mountinfo, '\n'))
    {
        const std::vector<std::string> fields = Split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4)
            continue;
        const std::string& type = dash[1];
        Hierarchy* target = nullptr;
        if (type == "cgroup2")
            target = v2;
        else if (type == "cgroup")
        {
            const std::vector<std::string> options = Split(dash[3], ',');
            if (std::find(options.begin(), options.end(), "cpu") != options.end())
                target = v1;
        }
        if (target && !target->found)
        {
            target->found = true;
            target->mount_root = fields[3];
            target->mount_point = fields[4];
        }
    }
}

// The process's groups, from /proc/self/cgroup: "0::PATH" (v2), "ID:CONTROLLERS:PATH" (v1).
void FindGroups(const std::string& cgroups, Hierarchy* v2, Hierarchy* v1)
{
    for (const std::string& line : Split(cgroups, '\n'))
    {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            v2->group = path;
        const std::vector<std::string> names = Split(controllers, ',');
        if (std::find(names.begin(), names.end(), "cpu") != names.end())
            v1->group = path;
    }
}

// The directories from the process's group up to the hierarchy's mount, innermost first.
std::vector<std::string> GroupDirectories(const std::string& root, const Hierarchy& h)
{
    std::string relative = h.group;
    if (h.mount_root != "/" && relative.compare(0, h.mount_root.size(), h.mount_root) == 0)
        relative = relative.substr(h.mount_root.size());
    else if (h.mount_root != "/")
        relative.clear(); // another namespace's view: only the mount's own group is known
    std::vector<std::string> directories;
    const std::string base = root + h.mount_point;
    while (!relative.empty() && relative != "/")
    {
        directories.push_back(base + relative);
        relative.erase(relative.rfind('/'));
    }
    directories.push_back(base);
    return directories;
}

// Cores the quota allows: quota / period when both are positive numbers, else 0 (none).
double QuotaCores(const std::string& quota, const std::string& period)
{
    char* end = nullptr;
    const double q = std::strtod(quota.c_str(), &end);
    if (end == quota.c_str())
        return 0.0;
    const double p = std::strtod(period.c_str(), &end);
    if (end == period.c_str())
        return 0.0;
    return q > 0.0 && p > 0.0 ? q / p : 0.0;
}

// The tightest of the limits read by limit_of from the directories (0 where none is set).
template <typename LimitOf>
double Tightest(const std::vector<std::string>& directories, LimitOf&& limit_of)
{
    double tightest = 0.0;
    for (const std::string& directory : directories)
    {
        const double limit = limit_of(directory);
        if (limit > 0.0 && (tightest == 0.0 || limit < tightest))
            tightest = limit;
    }
    return tightest;
}

int AffinityCount()
{
    // Machines with more processors than a cpu_set_t holds need a larger set.
    for (int size = CPU_SETSIZE; size <= 1 << 16; size *= 4)
    {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read)
            return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

} // namespace

double CgroupCpuLimit(const std::string& root)
{
    Hierarchy v2, v1;
    FindMounts(ReadText(root + "/proc/self/mountinfo"), &v2, &v1);
    FindGroups(ReadText(root + "/proc/self/cgroup"), &v2, &v1);
    double limit = 0.0;
    if (v2.found)
        limit = Tightest(GroupDirectories(root, v2),
                         [](const std::string& directory)
                         {
                             const std::vector<std::string> max =
                                 Split(ReadText(directory + "/cpu.max"), ' ');
                             return max.size() == 2 ? QuotaCores(max[0], max[1]) : 0.0;
                         });
    if (v1.found)
    {
        const double v1_limit =
            Tightest(GroupDirectories(root, v1),
                     [](const std::string& directory)
                     {
                         return QuotaCores(ReadText(directory + "/cpu.cfs_quota_us"),
                                           ReadText(directory + "/cpu.cfs_period_us"));
                     });
        if (v1_limit > 0.0 && (limit == 0.0 || v1_limit < limit))
            limit = v1_limit;
    }
    return limit;
}

int UsableCores()
{
    // A quota is set by whoever starts the process's group: read once.
    static const double limit = CgroupCpuLimit("");
    return CoresWithin(AffinityCount(), limit);
}

} // namespace Zentro
