// The rules for opening media that a host's settings give (host/zentro/media_input.h):
// "allowNetwork" ("1" turns network sources on; off otherwise) and "networkTimeout" (ms for
// connecting and for each read, 100 to 600000; kDefaultNetworkTimeoutMs otherwise).
#pragma once

#include "host/zentro/media_input.h"
#include "zentro/host.h"

namespace HostServices
{

constexpr const char* kAllowNetworkSetting = "allowNetwork";
constexpr const char* kNetworkTimeoutSetting = "networkTimeout";

// The rules of host's settings; the defaults for a null host.
Zentro::MediaInputRules InputRulesOf(Zentro::IAVHost* host);

} // namespace HostServices
