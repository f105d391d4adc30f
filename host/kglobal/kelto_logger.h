// The process-wide logger of the global-services library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "zentro/interfaces.h"

namespace KeltoBased
{

enum : int32_t
{
    kLogError = 1,
    kLogWarning = 2,
    kLogNotice = 3,
    kLogInfo = 4,
    kLogDebug = 5,
};

// Text of a level ("ERROR", "WARNING", ...); "LOG" for other values.
const char* LogLevelName(int32_t level);

// The level a text names, -1 when it names none: a number 0-5, or a name in any case: quiet,
// error, warning, notice, info, debug, and FFmpeg's names for them (panic and fatal: error;
// verbose: info; trace: debug). KELTO_LOG_LEVEL and crix's --log-level read it.
int32_t ParseLogLevel(const char* text);

class CKeltoLogger final : public Zentro::IKeltoLogger
{
public:
    CKeltoLogger();
    ~CKeltoLogger();

    void SetLevel(int32_t level) override;
    int32_t GetLevel() override;
    bool SetOutputFile(const char* path) override;
    void Reserved3() override {}
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Log(int32_t level, const char* location, const char* message, uint32_t zero1,
             uint32_t zero2) override;

private:
    std::mutex mutex_;
    int32_t level_ = kLogInfo;
    FILE* file_ = nullptr; // null: standard error
};

} // namespace KeltoBased
