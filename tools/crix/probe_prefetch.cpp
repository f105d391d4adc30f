#include "tools/crix/probe_prefetch.h"

#include <algorithm>
#include <set>
#include <vector>

#include "host/services/reference_host.h"
#include "host/zentro/usable_cores.h"
#include "timeline/cliprow_timeline.h"
#include "tools/crix/crix_error.h"
#include "utils/source_url.h"

namespace Crix
{

namespace
{

constexpr int kMaxProbeThreads = 8;

} // namespace

void PrefetchProjectProbes(HostSession& session, const std::string& path)
{
    if (path.empty())
        return;
    // The plug-in probes an item when the project gives neither its size nor its sample rate,
    // by the path of its source as resolved from the project's directory.
    Zentro::CCliprowTimeLine timeline(nullptr);
    const bool read = timeline.Load(path.c_str());
    ClearErrorObject(); // what the reader found is reported when the plug-in reads it
    if (!read)
        return;
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (const auto& item : timeline.items)
    {
        const auto& info = item->info;
        if ((info.org_width != 0 && info.org_height != 0) || info.org_samplerate != 0)
            continue;
        const std::string file = Zentro::CSourceUrl(timeline.ResolveSource(item->source)).GetPath();
        if (!file.empty() && seen.insert(file).second)
            paths.push_back(file);
    }
    if (paths.size() < 2)
        return;
    const int threads = std::min(Zentro::UsableCores(), kMaxProbeThreads);
    // The session's host is the reference host (CreateReferenceHost).
    static_cast<HostServices::CReferenceHost*>(session.Host())->PrefetchProbes(paths, threads);
}

} // namespace Crix
