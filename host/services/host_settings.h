// The reference host's settings. One table (HostSettingTable) gives each setting's name, type,
// default, range and a line of help; a value set by name (SetReferenceHostSetting, crix --set)
// is checked and parsed once, here, into HostSettings, which the host's parts read as typed
// fields. GetSetting hands every setting back as text.
//
// The plug-in's three settings (mkvFontConfigPath, UsePreReadSubtitle, ReadSubtitleOnly) are in
// the table as texts kept exactly as given: the plug-in reads them through GetSetting and alone
// says what their values mean ("TRUE", in capitals, turns a subtitle switch on). Every other
// name is refused, so that a misspelt setting is reported instead of ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/zentro/media_input.h"

namespace HostServices
{

// The values the host works with, one field a setting; made with every setting at the table's
// default (the braces only zero them before that).
struct HostSettings
{
    HostSettings();

    int decode_threads{}; // as DecodeThreadCount takes it: 0 the machine's choice, 1 none
    int decode_ahead{};
    int kept_decoders{};
    bool convert_ahead{};
    bool cheap_preroll{};
    bool allow_network{};
    int network_timeout_ms{};
    std::optional<std::string> font_config; // the plug-in's texts: unset until set
    std::optional<std::string> pre_read_subtitle;
    std::optional<std::string> subtitle_only;
};

enum class SettingType
{
    kCount,  // a decimal integer within [least, most]
    kSwitch, // 0 or 1
    kText,   // any text, kept as given; unset until set
};

// One row of the table. Exactly one of the three fields points into HostSettings, by type.
struct HostSettingInfo
{
    const char* name;
    SettingType type;
    int fallback; // the default of a count or a switch
    int least;    // a count's range
    int most;
    const char* help; // one line
    int HostSettings::*count;
    bool HostSettings::*on;
    std::optional<std::string> HostSettings::*text;
};

// Every setting, in the order help lists them.
const std::vector<HostSettingInfo>& HostSettingTable();
// The row of a name (exact), or null.
const HostSettingInfo* FindHostSetting(const std::string& name);
// The row of a field, for code that names a setting by what it holds.
const HostSettingInfo& HostSettingOf(int HostSettings::*field);
const HostSettingInfo& HostSettingOf(bool HostSettings::*field);
const HostSettingInfo& HostSettingOf(std::optional<std::string> HostSettings::*field);

// As help and errors write them: "count", "switch", "text"; the default ("4", "1", "unset");
// the values taken ("0 to 64", "0 or 1", "any text").
const char* SettingTypeName(const HostSettingInfo& info);
std::string SettingDefaultText(const HostSettingInfo& info);
std::string SettingValuesText(const HostSettingInfo& info);

// Sets the named setting from value; a null value puts it back to its default (a text is then
// unset). Raises kErrHostUnsupported, naming the setting and the values it takes, for a name
// not in the table or a value outside what the setting takes; settings then stay as they were.
void SetHostSetting(HostSettings* settings, const std::string& name, const char* value);

// The named setting as GetSetting gives it: a count in decimal, a switch as 0 or 1, a text as
// set. False for a name not in the table and for a text that is unset.
bool HostSettingText(const HostSettings& settings, const std::string& name, std::string* text);

// The rules for opening media the settings give (allowNetwork, networkTimeout); the defaults
// for null.
Zentro::MediaInputRules InputRulesOf(const HostSettings* settings);

} // namespace HostServices
