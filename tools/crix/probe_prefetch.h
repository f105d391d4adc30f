// Before crix opens a project: the media files of the items whose properties the project leaves
// out are probed side by side, on a few threads of the host's prober, so that the plug-in's own
// probing, one item after another, finds them probed (HostServices::CProbeCache). A project of
// thousands of distinct files otherwise spends most of its opening time there.
#pragma once

#include <string>

#include "tools/crix/host_session.h"

namespace Crix
{

// Reads the project at path (without the host: nothing is opened yet) and has the session's host
// probe the files its items name, on at most one thread per usable core (at most 8). A project
// that cannot be read, or names fewer than two such files, is left to the plug-in alone.
void PrefetchProjectProbes(HostSession& session, const std::string& path);

} // namespace Crix
