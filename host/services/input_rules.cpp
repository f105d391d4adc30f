/*
 * Turns a host's settings into the rules for opening media. InputRulesOf starts from the default
 * rules and reads each setting as text through ReadSetting; a timeout that is missing or malformed
 * leaves the default in place.
 */
#include "host/services/input_rules.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace HostServices
{
namespace
{

constexpr long kShortestNetworkTimeoutMs = 100;
constexpr long kLongestNetworkTimeoutMs = 600000;

// Asks twice: first for the length, then for the text, with one spare zero byte.
bool ReadSetting(Zentro::IAVHost* host, const char* name, std::string* value)
{
    uint32_t length = 0;
    if (!host || !host->GetSetting(name, nullptr, &length) || length == 0)
        return false;
    std::vector<char> buffer(length + 1, '\0');
    if (!host->GetSetting(name, buffer.data(), &length))
        return false;
    *value = buffer.data();
    return true;
}

} // namespace

Zentro::MediaInputRules InputRulesOf(Zentro::IAVHost* host)
{
    Zentro::MediaInputRules rules;
    std::string value;
    rules.allow_network = ReadSetting(host, kAllowNetworkSetting, &value) && value == "1";
    if (ReadSetting(host, kNetworkTimeoutSetting, &value))
    {
        char* end = nullptr;
        const long ms = std::strtol(value.c_str(), &end, 10);
        // "250" passes; "250ms", "50" and "" do not.
        if (end != value.c_str() && *end == '\0' && ms >= kShortestNetworkTimeoutMs &&
            ms <= kLongestNetworkTimeoutMs)
            rules.network_timeout_ms = static_cast<int>(ms);
    }
    return rules;
}

} // namespace HostServices
