/*
 * Owns the reference host a command runs on and carries the command line's choices into it.
 * AddHostOptions declares the options, and ApplyHostOptions later reads them by the same names and
 * hands them to the session, where SetSetting is the one way settings reach the host. The log
 * level is different: it belongs to a logger shared by the whole process, which QuietHost turns
 * down for the length of a scope. HostSettingsHelp prints the host's own table of settings.
 */
#include "tools/crix/host_session.h"

#include <cstdlib>

#include <strings.h>
#include <unistd.h>

#include "host/kglobal/kelto_logger.h"
#include "host/services/reference_host.h"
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

using HostServices::HostSettingOf;
using HostServices::HostSettings;

} // namespace

HostSession::HostSession() : host_(CreateReferenceHost())
{
    // A constructor that throws gets no destructor call, which suits this case: there is no host
    // to destroy.
    if (!host_)
        RaiseFromErrorObject("", Zentro::kErrHostOpenFailed, "cannot create the reference host");
}

HostSession::~HostSession()
{
    DestroyReferenceHost(host_);
}

const HostServices::HostSettings& HostSession::Settings() const
{
    // crix links the host itself: the host CreateReferenceHost made is a CReferenceHost.
    return static_cast<const HostServices::CReferenceHost*>(host_)->Settings();
}

void HostSession::SetSetting(const std::string& name, const std::string& value)
{
    // A refusal is crix's usage error; the host's notice of it would say it twice.
    const QuietHost quiet;
    // The host puts its reason for a refusal in the error object, and the message quotes it
    // straight after the call.
    if (!SetReferenceHostSetting(host_, name.c_str(), value.c_str()))
        throw UsageError("--set " + name + "=" + value + ": " + ErrorObjectMessage() +
                         " (crix --set help lists the settings)");
}

void HostSession::SetDecodeThreads(int threads)
{
    // The number is remembered even when the host is not told, because ThreadedDecoding answers
    // from it: 1 is recorded here and makes that answer false.
    decode_threads_ = threads;
    if (threads > 1)
        SetSetting(HostSettingOf(&HostSettings::decode_threads).name, std::to_string(threads));
}

bool HostSession::ThreadedDecoding() const
{
    // 0 means no number was chosen, and then the cores decide: 4 gives true, 1 gives false, and 0
    // gives true only where the process may use more than one core.
    return decode_threads_ > 1 || (decode_threads_ == 0 && Zentro::UsableCores() > 1);
}

Zentro::BoundaryPtr<Zentro::IAVImporter> HostSession::CreateImporter()
{
    Zentro::BoundaryPtr<Zentro::IAVImporter> importer(plugin_.Factory()(host_));
    // Turning null into an exception here spares callers the test; the plug-in's path tells the
    // user which library failed.
    if (!importer)
        RaiseFromErrorObject(plugin_.Path(), Zentro::kErrBadPointer, "CreateImporter failed");
    return importer;
}

// Only declares the options. A name changed here must change in ApplyHostOptions too, since the
// two meet only through these strings.
void AddHostOptions(OptionParser& parser)
{
    parser.Add("set", "NAME=VALUE",
               "a host setting (repeatable; crix --set help lists them); mkvFontConfigPath "
               "defaults to /etc/fonts/fonts.conf");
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
constexpr char kSystemFontConfig[] = "/etc/fonts/fonts.conf";

int32_t LogLevelOption(const std::string& text)
{
    const int32_t level = KeltoBased::ParseLogLevel(text.c_str());
    // A negative level is the parser's sign for text it does not know.
    if (level < 0)
        throw UsageError("--log-level: '" + text +
                         "' is not quiet, error, warning, notice, info (verbose), debug or 0-5");
    return level;
}

} // namespace

// Lowers the level and never raises it: from 3 it goes to 2, while a logger already at 1 is left
// alone. Nested guards work for the same reason, as the inner one finds 2 and changes nothing.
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
    // A level was saved only if there was a logger, so none is tested for here. A level set by
    // other code during the guard's life is overwritten by the saved one.
    if (saved_level_ >= 0)
        GetKeltoLogger()->SetLevel(saved_level_);
}

// The order counts. The log level comes first so that it governs the steps after it; --threads and
// --allow-network come before the --set pairs, so a pair naming the same setting is applied later;
// the font default comes last because it depends on what those pairs set.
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
        // --threads 0 is refused: the machine's choice is what no --threads gives.
        const int64_t most = HostSettingOf(&HostSettings::decode_threads).most;
        // The fallback 0 is not used, as the option is known to be present. The upper limit is the
        // host's own for this setting, and the check precedes the cast so that a huge number
        // cannot be cut down to a valid one.
        const int64_t threads = parser.GetInt("threads", 0);
        if (threads < 1 || threads > most)
            throw UsageError("--threads: must be between 1 and " + std::to_string(most));
        session.SetDecodeThreads(static_cast<int>(threads));
    }
    if (parser.Has("allow-network"))
        session.SetSetting(HostSettingOf(&HostSettings::allow_network).name, "1");
    for (const std::string& setting : parser.GetAll("set"))
    {
        // The first "=" divides the pair, so "a=b=c" sets a to "b=c", and "a=" passes an empty
        // value on for the host to judge. "=b" has no name and is refused.
        size_t eq = setting.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("--set: '" + setting +
                             "' is not NAME=VALUE (crix --set help lists the settings)");
        session.SetSetting(setting.substr(0, eq), setting.substr(eq + 1));
    }
    // The plug-in draws external subtitles only when the host names a font configuration;
    // crix names the system's unless told otherwise.
    const char* font_config = HostSettingOf(&HostSettings::font_config).name;
    // A file that is absent or unreadable leaves the setting as it is, with no error, so crix also
    // runs on systems without this configuration.
    if (!session.Settings().font_config && access(kSystemFontConfig, R_OK) == 0)
        session.SetSetting(font_config, kSystemFontConfig);
}

std::string HostSettingsHelp()
{
    std::string help =
        "The host's settings, given as --set NAME=VALUE (repeatable) to every command that runs\n"
        "the host; a program embedding the host sets them with SetReferenceHostSetting. A name\n"
        "the host does not know or a value outside a setting's range is wrong usage. The output\n"
        "is the same for every value of the decoding settings.\n\n";
    // The texts are taken by value because each is resized to its column. resize pads but also
    // cuts: "type" gains four spaces to fill 8, while a name over 20 characters would lose its end
    // and one of exactly 20 would touch the next column. Only the meaning, being last, may have
    // any length.
    auto row = [&help](std::string name, std::string type, std::string fallback, std::string values,
                       const std::string& meaning)
    {
        name.resize(20, ' ');
        type.resize(8, ' ');
        fallback.resize(9, ' ');
        values.resize(15, ' ');
        help += name + type + fallback + values + meaning + "\n";
    };
    row("setting", "type", "default", "values", "meaning");
    // The rows come from the host's table, so a setting added there shows up here without a
    // change.
    for (const HostServices::HostSettingInfo& info : HostServices::HostSettingTable())
        row(info.name, SettingTypeName(info), SettingDefaultText(info), SettingValuesText(info),
            info.help);
    // The names are looked up through the members, so this note stays in step with the table if a
    // setting is renamed.
    help += std::string("\n--threads N sets ") + HostSettingOf(&HostSettings::decode_threads).name +
            ", --allow-network " + HostSettingOf(&HostSettings::allow_network).name +
            "=1;\ncrix sets " + HostSettingOf(&HostSettings::font_config).name + " to " +
            kSystemFontConfig + " unless it is given.\n";
    return help;
}

} // namespace Crix
