#include "host/kglobal/kelto_logger.h"

#include <cstdlib>
#include <cstring>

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

CKeltoLogger::CKeltoLogger()
{
    // The host application normally sets the level; this lets any program turn logs up or off.
    if (const char* env = std::getenv("KELTO_LOG_LEVEL"))
        level_ = std::atoi(env);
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

bool CKeltoLogger::SetOutputFile(const char* path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    FILE* next = nullptr;
    if (path && *path)
    {
        // Binary: the same bytes on every platform (no CR added before each LF on Windows).
        next = std::fopen(path, "ab");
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
    if (level > level_)
        return;
    FILE* out = file_ ? file_ : stderr;
    std::fprintf(out, "%s %s: %s\n", LogLevelName(level), location ? location : "",
                 message ? message : "");
    std::fflush(out);
}

} // namespace KeltoBased

extern "C" Zentro::IKeltoLogger* GetKeltoLogger()
{
    static KeltoBased::CKeltoLogger logger;
    return &logger;
}
