// av_log into the host logger. FFmpeg may log one line in several calls and from its own
// threads, so each thread collects text until a newline before handing a line over.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/zentro/host_error.h"
#include "zentro/kglobal.h"

extern "C"
{
#include <libavutil/log.h>
}

namespace Zentro
{
namespace
{

// The logger's level of an FFmpeg level: errors, warnings, info and verbose (the logger's
// info), debug; trace lies beyond every level the logger shows.
int32_t LoggerLevel(int av_level)
{
    if (av_level <= AV_LOG_ERROR)
        return 1;
    if (av_level <= AV_LOG_WARNING)
        return 2;
    if (av_level <= AV_LOG_VERBOSE)
        return 4;
    if (av_level <= AV_LOG_DEBUG)
        return 5;
    return 6;
}

// The logger's level alone decides what shows, so that quiet silences FFmpeg too and debug
// shows its debug lines; a line below the level is not even formatted.
void RouteLine(void* context, int level, const char* format, va_list args)
{
    IKeltoLogger* logger = GetKeltoLogger();
    if (!logger || LoggerLevel(level) > logger->GetLevel())
        return;
    thread_local std::string pending;
    thread_local int print_prefix = 1;
    char text[1024];
    av_log_format_line2(context, level, format, args, text, sizeof(text), &print_prefix);
    pending += text;
    if (pending.empty() || pending.back() != '\n')
        return;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
        pending.pop_back();
    if (!pending.empty())
        logger->Log(LoggerLevel(level), "ffmpeg", pending.c_str(), 0, 0);
    pending.clear();
}

} // namespace

void InstallFFmpegLogRoute()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(RouteLine); });
}

} // namespace Zentro
