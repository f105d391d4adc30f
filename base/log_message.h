// LogMessage: a noteworthy condition that is not an error, through the host library's logger.
#pragma once

#include <cstdint>

namespace Zentro
{

// Level 4 is used for every condition the plug-in logs.
constexpr int32_t kLogLevelPlugin = 4;

// Formats at most 1023 characters (a longer message is cut) and hands it to the logger with
// the location "module:line".
void LogMessage(int32_t level, const char* module, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace Zentro

#define CLIPROW_LOG(...)                                                                           \
    ::Zentro::LogMessage(::Zentro::kLogLevelPlugin, CLIPROW_MODULE, __LINE__, __VA_ARGS__)
