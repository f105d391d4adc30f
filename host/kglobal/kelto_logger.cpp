/*
 * Writes levelled log lines to standard error or to a chosen file. The single logger is built on
 * the first GetKeltoLogger call, when it takes its starting level from the environment. One mutex
 * guards the level and the file, so a thread cannot log to a file that another is closing.
 */
#include "host/kglobal/kelto_logger.h"

#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "zentro/kglobal.h"

namespace KeltoBased
{

const char* LogLevelName(int32_t level)
{
    switch (level)
    {
    case kLogError:
        return "ERROR";
    case kLogWarning:
        return "WARNING";
    case kLogNotice:
        return "NOTICE";
    case kLogInfo:
        return "INFO";
    case kLogDebug:
        return "DEBUG";
    default:
        return "LOG";
    }
}

int32_t ParseLogLevel(const char* text)
{
    if (!text)
        return -1;
    struct Name
    {
        const char* name;
        int32_t level;
    };
    static const Name kNames[] = {
        {"quiet", 0},         {"panic", kLogError},     {"fatal", kLogError},
        {"error", kLogError}, {"warning", kLogWarning}, {"notice", kLogNotice},
        {"info", kLogInfo},   {"verbose", kLogInfo},    {"debug", kLogDebug},
        {"trace", kLogDebug},
    };
    for (const Name& name : kNames)
        if (strcasecmp(text, name.name) == 0)
            return name.level;
    // Just one digit is accepted: "3" gives 3, while "6" and "10" name no level.
    if (text[0] >= '0' && text[0] <= '0' + kLogDebug && text[1] == '\0')
        return text[0] - '0';
    return -1;
}

CKeltoLogger::CKeltoLogger()
{
    // The host application normally sets the level; this lets any program turn logs up or off.
    // A value that names no level leaves the default.
    const int32_t level = ParseLogLevel(std::getenv("KELTO_LOG_LEVEL"));
    // 0 is a real level (quiet), so only negative results are ignored.
    if (level >= 0)
        level_ = level;
}

CKeltoLogger::~CKeltoLogger()
{
    if (file_)
        std::fclose(file_);
}

void CKeltoLogger::SetLevel(int32_t level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    level_ = level;
}

int32_t CKeltoLogger::GetLevel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return level_;
}

// A null or empty path switches back to standard error.
bool CKeltoLogger::SetOutputFile(const char* path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    FILE* next = nullptr;
    if (path && *path)
    {
        // Binary: the same bytes on every platform (no CR added before each LF on Windows).
        next = std::fopen(path, "ab");
        // The new file is opened before the old one is closed, so on failure logging carries on
        // where it was.
        if (!next)
            return false;
    }
    if (file_)
        std::fclose(file_);
    file_ = next;
    return true;
}

void CKeltoLogger::Log(int32_t level, const char* location, const char* message, uint32_t, uint32_t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Higher numbers are more detailed: at level 2, errors and warnings pass and notices (3) are
    // dropped.
    if (level > level_)
        return;
    FILE* out = file_ ? file_ : stderr;
    std::fprintf(out, "%s %s: %s\n", LogLevelName(level), location ? location : "",
                 message ? message : "");
    // Flushed per line so that the last messages survive a crash.
    std::fflush(out);
}

} // namespace KeltoBased

extern "C" Zentro::IKeltoLogger* GetKeltoLogger()
{
    static KeltoBased::CKeltoLogger logger;
    return &logger;
}
