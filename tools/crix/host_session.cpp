#include "tools/crix/host_session.h"

#include <cstdlib>

#include <strings.h>
#include <unistd.h>

#include "host/kglobal/kelto_logger.h"
#include "host/zentro/usable_cores.h"
#include "tools/crix/crix_error.h"
#include "tools/crix/option_parser.h"
#include "zentro/error_codes.h"
#include "zentro/kglobal.h"
#include "zentro/reference_host.h"

namespace Crix
{

namespace
{

constexpr char kDecodeThreadsSetting[] = "decodeThreads"; // the reference host's own
constexpr int64_t kMaxDecodeThreads = 64;

} // namespace

HostSession::HostSession() : host_(CreateReferenceHost())
{
    if (!host_)
        RaiseFromErrorObject("", Zentro::kErrHostOpenFailed, "cannot create the reference host");
}

HostSession::~HostSession()
{
    DestroyReferenceHost(host_);
}

void HostSession::SetSetting(const std::string& name, const std::string& value)
{
    if (!SetReferenceHostSetting(host_, name.c_str(), value.c_str()))
        throw UsageError("cannot set host setting '" + name + "'");
}

void HostSession::SetDecodeThreads(int threads)
{
    decode_threads_ = threads;
    if (threads > 1)
        SetSetting(kDecodeThreadsSetting, std::to_string(threads));
}

bool HostSession::ThreadedDecoding() const
{
    return decode_threads_ > 1 || (decode_threads_ == 0 && Zentro::UsableCores() > 1);
}

Zentro::BoundaryPtr<Zentro::IAVImporter> HostSession::CreateImporter()
{
    Zentro::BoundaryPtr<Zentro::IAVImporter> importer(plugin_.Factory()(host_));
    if (!importer)
        RaiseFromErrorObject(plugin_.Path(), Zentro::kErrBadPointer, "CreateImporter failed");
    return importer;
}

void AddHostOptions(OptionParser& parser)
{
    parser.Add("set", "NAME=VALUE",
               "host setting read by the plug-in (repeatable); mkvFontConfigPath defaults to "
               "/etc/fonts/fonts.conf");
    parser.Add("log-level", "LEVEL", "quiet error warning notice info verbose debug, 0-5 (-v)");
    parser.AddShort('v', "log-level");
    parser.Add("threads", "N",
               "decoding threads per clip (default: one per core the process may use, at most 4; "
               "1, or a process on one core: none)");
    parser.Add("allow-network", "",
               "open http, https, tcp and udp sources a project names (off by default; the "
               "host setting allowNetwork=1; networkTimeout=MS bounds connecting and reads)");
}

namespace
{

constexpr int32_t kDefaultLogLevel = 3;
constexpr char kFontConfigSetting[] = "mkvFontConfigPath";
constexpr char kSystemFontConfig[] = "/etc/fonts/fonts.conf";

int32_t LogLevelOption(const std::string& text)
{
    const int32_t level = KeltoBased::ParseLogLevel(text.c_str());
    if (level < 0)
        throw UsageError("--log-level: '" + text +
                         "' is not quiet, error, warning, notice, info (verbose), debug or 0-5");
    return level;
}

} // namespace

QuietHost::QuietHost()
{
    constexpr int32_t kWarningLevel = 2;
    Zentro::IKeltoLogger* logger = GetKeltoLogger();
    if (logger && logger->GetLevel() > kWarningLevel)
    {
        saved_level_ = logger->GetLevel();
        logger->SetLevel(kWarningLevel);
    }
}

QuietHost::~QuietHost()
{
    if (saved_level_ >= 0)
        GetKeltoLogger()->SetLevel(saved_level_);
}

void ApplyHostOptions(const OptionParser& parser, HostSession& session)
{
    Zentro::IKeltoLogger* logger = GetKeltoLogger();
    // Without a choice crix shows notices and worse: FFmpeg's encoder statistics arrive at the
    // info level. KELTO_LOG_LEVEL, read by the logger itself, still wins over this default.
    if (logger && parser.Has("log-level"))
        logger->SetLevel(LogLevelOption(parser.GetString("log-level")));
    else if (logger && !std::getenv("KELTO_LOG_LEVEL"))
        logger->SetLevel(kDefaultLogLevel);
    if (parser.Has("threads"))
    {
        const int64_t threads = parser.GetInt("threads", 0);
        if (threads < 1 || threads > kMaxDecodeThreads)
            throw UsageError("--threads: must be between 1 and " +
                             std::to_string(kMaxDecodeThreads));
        session.SetDecodeThreads(static_cast<int>(threads));
    }
    if (parser.Has("allow-network"))
        session.SetSetting("allowNetwork", "1");
    bool font_config_given = false;
    for (const std::string& setting : parser.GetAll("set"))
    {
        size_t eq = setting.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("--set: '" + setting + "' is not NAME=VALUE");
        session.SetSetting(setting.substr(0, eq), setting.substr(eq + 1));
        font_config_given |= setting.compare(0, eq, kFontConfigSetting) == 0;
    }
    // The plug-in draws external subtitles only when the host names a font configuration;
    // crix names the system's unless told otherwise.
    if (!font_config_given && access(kSystemFontConfig, R_OK) == 0)
        session.SetSetting(kFontConfigSetting, kSystemFontConfig);
}

} // namespace Crix
