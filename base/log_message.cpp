/*
 * Formats the text and a "module:line" location into fixed stack buffers and passes both to the
 * host's logger, or drops them when there is none.
 */
#include "base/log_message.h"

#include <cstdarg>
#include <cstdio>

#include "zentro/kglobal.h"

namespace Zentro
{

void LogMessage(int32_t level, const char* module, int32_t line, const char* format, ...)
{
    char message[1024];
    // A null format skips the formatting, and the logger still gets a terminated, empty text.
    message[0] = '\0';
    if (format)
    {
        va_list args;
        va_start(args, format);
        // vsnprintf never writes past the buffer and always terminates it.
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    char location[300];
    std::snprintf(location, sizeof location, "%s:%d", module ? module : "", line);

    IKeltoLogger* logger = GetKeltoLogger();
    if (logger)
        logger->Log(level, location, message, 0, 0);
}

} // namespace Zentro
