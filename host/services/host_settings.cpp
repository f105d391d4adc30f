/*
 * Drives every setting from one static table whose rows carry a pointer to the member of
 * HostSettings they describe, so that parsing, defaults, lookup and printing need no code per
 * setting. A value set by name goes from SetHostSetting through FindHostSetting to SetValue, which
 * does all the writing to the fields; the constructor takes the same path with null values to lay
 * down the defaults. HostSettingText follows the member pointers the other way, from field to
 * text, and HostSettingOf finds a row by comparing them. A new setting therefore needs both a
 * field and a row, built with the Count, Switch or Text helper of its type.
 */
#include "host/services/host_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "host/services/stream_decoder.h"
#include "host/zentro/host_error.h"
#include "zentro/error_codes.h"

namespace HostServices
{
namespace
{

// The three builders keep type and member pointer in step: each fills the one pointer its type
// uses and leaves the other two null. SetValue and HostSettingText choose the pointer by type
// alone, without a null check.
HostSettingInfo Count(const char* name, int HostSettings::*field, int fallback, int least, int most,
                      const char* help)
{
    return {name, SettingType::kCount, fallback, least, most, help, field, nullptr, nullptr};
}

// The default is stored as 1 or 0 in the same int a count uses, so SettingDefaultText can print
// both alike.
HostSettingInfo Switch(const char* name, bool HostSettings::*field, bool fallback, const char* help)
{
    return {name, SettingType::kSwitch, fallback ? 1 : 0, 0, 1, help, nullptr, field, nullptr};
}

HostSettingInfo Text(const char* name, std::optional<std::string> HostSettings::*field,
                     const char* help)
{
    return {name, SettingType::kText, 0, 0, 0, help, nullptr, nullptr, field};
}

// slot chooses which of the three pointer columns to compare. Rows of another type hold null in
// that column and so cannot match a real field. A missing row is a mistake in the program, not in
// a user's value, hence logic_error and not a host error.
template <typename Field>
const HostSettingInfo& RowOf(Field HostSettings::*HostSettingInfo::*slot,
                             Field HostSettings::*field)
{
    for (const HostSettingInfo& info : HostSettingTable())
        if (info.*slot == field)
            return info;
    throw std::logic_error("a field of HostSettings without a row in the settings table");
}

// The count text holds, when it is a decimal integer and nothing else (no blanks, no sign but
// a minus).
bool ParseCount(const char* text, long* count)
{
    // strtol itself would skip leading blanks and take a plus sign, so the first character is
    // checked beforehand; this also turns away empty text. The cast is needed because isdigit is
    // undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '-')
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this one.
    errno = 0;
    *count = std::strtol(text, &end, 10);
    // A lone "-" leaves end at text, "5x" leaves it at the x, and a number too large for a long
    // sets errno; all three are refused.
    return end != text && *end == '\0' && errno == 0;
}

// For decodeAhead set to 65 the message ends "'65' is not a count from 0 to 64"; for a switch set
// to yes it ends "'yes' is not 0 or 1".
[[noreturn]] void RaiseBadValue(const HostSettingInfo& info, const char* value)
{
    Zentro::RaiseHostError(
        Zentro::kErrHostUnsupported, "host setting %s: '%s' is not %s%s", info.name, value,
        info.type == SettingType::kCount ? "a count from " : "", SettingValuesText(info).c_str());
}

// A null value stands for the default. Each case checks the value before it writes the field,
// which is what lets SetHostSetting promise unchanged settings after an error.
void SetValue(HostSettings* settings, const HostSettingInfo& info, const char* value)
{
    switch (info.type)
    {
    case SettingType::kCount:
    {
        long count = info.fallback;
        // The range is tested on the long, before the cast to int, so a large number cannot be cut
        // down into one that fits. Defaults skip the test and must lie within their own range in
        // the table.
        if (value && (!ParseCount(value, &count) || count < info.least || count > info.most))
            RaiseBadValue(info, value);
        settings->*info.count = static_cast<int>(count);
        return;
    }
    case SettingType::kSwitch:
    {
        // The default is turned into text to share the path below. It is 0 or 1 by construction,
        // so RaiseBadValue is reached only with a value that is not null.
        const std::string text = value ? value : (info.fallback ? "1" : "0");
        if (text != "0" && text != "1")
            RaiseBadValue(info, value);
        settings->*info.on = text == "1";
        return;
    }
    case SettingType::kText:
        if (value)
            settings->*info.text = std::string(value);
        else
            (settings->*info.text).reset();
        return;
    }
}

} // namespace

const std::vector<HostSettingInfo>& HostSettingTable()
{
    using S = HostSettings;
    // Built once, on the first call, and constant from then on, so the row pointers and references
    // the lookups return stay valid while the program runs. The rows must not be built from a
    // HostSettings object, because its constructor reads this table.
    static const std::vector<HostSettingInfo> table = {
        Count("decodeThreads", &S::decode_threads, 0, 0, kMaxDecodeThreads,
              "decoding threads of a clip opened for multithreaded decoding (0: one per core "
              "the process may use, at most 4; 1: none)"),
        Count("decodeAhead", &S::decode_ahead, 4, 0, 64,
              "frames such a clip decodes ahead of the plug-in, on a thread the host keeps for "
              "the next clip (0: none)"),
        Count("keptDecoders", &S::kept_decoders, 1, 0, 8,
              "video decoders of finished clips kept open for a later clip of a stream of the "
              "same kind (0: none)"),
        Switch("convertAhead", &S::convert_ahead, true,
               "pictures decoded ahead are converted ahead too, on the host's threads, to the "
               "size and format the plug-in converts them to"),
        Switch("cheapPreroll", &S::cheap_preroll, true,
               "after a seek, the pictures before the target that no other picture needs are "
               "not decoded (0: every one is)"),
        Switch("allowNetwork", &S::allow_network, false,
               "open the http, https, tcp and udp sources a project names"),
        Count("networkTimeout", &S::network_timeout_ms, Zentro::kDefaultNetworkTimeoutMs, 100,
              600000, "ms a network source may take to connect, and for each read"),
        Text("mkvFontConfigPath", &S::font_config,
             "the plug-in's: the fontconfig file subtitles and text watermarks are drawn with "
             "(unset: external subtitle files are not drawn)"),
        Text("UsePreReadSubtitle", &S::pre_read_subtitle,
             "the plug-in's: TRUE opens clips without their subtitle streams"),
        Text("ReadSubtitleOnly", &S::subtitle_only,
             "the plug-in's: TRUE, with UsePreReadSubtitle TRUE, opens clips with their "
             "subtitle streams only"),
    };
    return table;
}

HostSettings::HostSettings()
{
    for (const HostSettingInfo& info : HostSettingTable())
        SetValue(this, info, nullptr);
}

const HostSettingInfo* FindHostSetting(const std::string& name)
{
    for (const HostSettingInfo& info : HostSettingTable())
        if (name == info.name)
            return &info;
    return nullptr;
}

// The overload is chosen by the field's type, which also fixes the column RowOf searches.
const HostSettingInfo& HostSettingOf(int HostSettings::*field)
{
    return RowOf(&HostSettingInfo::count, field);
}

const HostSettingInfo& HostSettingOf(bool HostSettings::*field)
{
    return RowOf(&HostSettingInfo::on, field);
}

const HostSettingInfo& HostSettingOf(std::optional<std::string> HostSettings::*field)
{
    return RowOf(&HostSettingInfo::text, field);
}

const char* SettingTypeName(const HostSettingInfo& info)
{
    if (info.type == SettingType::kCount)
        return "count";
    return info.type == SettingType::kSwitch ? "switch" : "text";
}

std::string SettingDefaultText(const HostSettingInfo& info)
{
    return info.type == SettingType::kText ? "unset" : std::to_string(info.fallback);
}

std::string SettingValuesText(const HostSettingInfo& info)
{
    switch (info.type)
    {
    case SettingType::kCount:
        return std::to_string(info.least) + " to " + std::to_string(info.most);
    case SettingType::kSwitch:
        return "0 or 1";
    case SettingType::kText:
        break;
    }
    return "any text";
}

void SetHostSetting(HostSettings* settings, const std::string& name, const char* value)
{
    const HostSettingInfo* info = FindHostSetting(name);
    if (!info)
        Zentro::RaiseHostError(Zentro::kErrHostUnsupported, "no host setting named '%s'",
                               name.c_str());
    SetValue(settings, *info, value);
}

// On false, text is left as it was, so a caller can fill it with a fallback beforehand. A text set
// to an empty string still returns true; only an unset one does not.
bool HostSettingText(const HostSettings& settings, const std::string& name, std::string* text)
{
    const HostSettingInfo* info = FindHostSetting(name);
    if (!info)
        return false;
    switch (info->type)
    {
    case SettingType::kCount:
        *text = std::to_string(settings.*info->count);
        return true;
    case SettingType::kSwitch:
        *text = settings.*info->on ? "1" : "0";
        return true;
    case SettingType::kText:
        break;
    }
    const std::optional<std::string>& value = settings.*info->text;
    if (value)
        *text = *value;
    return value.has_value();
}

Zentro::MediaInputRules InputRulesOf(const HostSettings* settings)
{
    // Made through the constructor so that null settings follow the table's defaults; chosen
    // refers to one of the two objects without a copy and must not outlive this call.
    const HostSettings defaults;
    const HostSettings& chosen = settings ? *settings : defaults;
    Zentro::MediaInputRules rules;
    rules.allow_network = chosen.allow_network;
    rules.network_timeout_ms = chosen.network_timeout_ms;
    return rules;
}

} // namespace HostServices
