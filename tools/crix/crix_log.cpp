/*
 * Prints crix's warnings and notes, asking the host logger for its level on each call.
 */
#include "tools/crix/crix_log.h"

#include "zentro/kglobal.h"

namespace Crix
{

namespace
{

constexpr int32_t kWarningLevel = 2;
constexpr int32_t kNoticeLevel = 3;

bool Shows(int32_t level)
{
    Zentro::IKeltoLogger* logger = GetKeltoLogger();
    // Without a logger every message shows.
    return !logger || logger->GetLevel() >= level;
}

} // namespace

void Warn(const std::string& message)
{
    if (!Shows(kWarningLevel))
        return;
    // Output still buffered on stdout comes out ahead of the warning.
    std::fflush(stdout);
    std::fprintf(stderr, "warning: %s\n", message.c_str());
}

void Note(const std::string& message, FILE* out)
{
    if (Shows(kNoticeLevel))
        std::fprintf(out, "note: %s\n", message.c_str());
}

} // namespace Crix
