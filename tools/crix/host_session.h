// The reference host and the timeline plug-in, set up once per crix run: the host from
// CreateReferenceHost, the plug-in loaded with dlopen, importers made by CreateImporter.
#pragma once

#include <string>

#include "host/services/host_settings.h"
#include "host/zentro/boundary_ptr.h"
#include "tools/crix/plugin_library.h"
#include "zentro/host.h"

namespace Crix
{

class OptionParser;

class HostSession
{
public:
    // Throws CommandError when the host cannot be created or the plug-in cannot be loaded.
    HostSession();
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    Zentro::IAVHost* Host() const { return host_; }
    // The host's settings as it works with them.
    const HostServices::HostSettings& Settings() const;

    // Sets a host setting (host/services/host_settings.h); throws UsageError with the host's
    // reason, which names the setting and the values it takes, when the host refuses it.
    void SetSetting(const std::string& name, const std::string& value);

    // Decoding threads per clip: 0 lets the host choose (one per core the process may use,
    // capped), 1 decodes without threads. Sources made by TimelineReader ask for threaded
    // decoding when ThreadedDecoding says so.
    void SetDecodeThreads(int threads);
    int DecodeThreads() const { return decode_threads_; }
    // Whether clips decode on threads of their own: asked for with a count above 1, or by
    // default when the process may use more than one core (Zentro::UsableCores).
    bool ThreadedDecoding() const;

    // A new importer of the plug-in, owned by the caller; throws CommandError with the
    // error object's code when CreateImporter gives null.
    Zentro::BoundaryPtr<Zentro::IAVImporter> CreateImporter();

private:
    PluginLibrary plugin_;
    Zentro::IAVHost* host_ = nullptr;
    int decode_threads_ = 0;
};

// While it lives, the logger shows warnings and worse only: crix looks at files again on its own
// account (to explain why an item is missing), and the host's notices about them were shown
// when the plug-in looked first. Restores the threshold it found.
class QuietHost
{
public:
    QuietHost();
    ~QuietHost();
    QuietHost(const QuietHost&) = delete;
    QuietHost& operator=(const QuietHost&) = delete;

private:
    int32_t saved_level_ = -1;
};

// The options every subcommand that runs the host shares: --set NAME=VALUE (repeatable),
// --log-level LEVEL, --threads N and --allow-network (the setting allowNetwork=1).
void AddHostOptions(OptionParser& parser);
// Applies them: the logger's threshold and the host settings. Throws UsageError for a bad
// level, a --set without "=" and a setting the host refuses.
void ApplyHostOptions(const OptionParser& parser, HostSession& session);

// The host's settings table as crix --set help (crix help settings) prints it.
std::string HostSettingsHelp();

} // namespace Crix
