#include "utils/decimal.h"

#include <cctype>
#include <cstdio>

namespace KeltoBased
{

int32_t ReadDecimal(const char* text)
{
    if (!text)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Unsigned arithmetic wraps by definition; signed overflow would be undefined.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

std::string WriteDecimal(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return buffer;
}

} // namespace KeltoBased
