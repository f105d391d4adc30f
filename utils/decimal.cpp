#include "utils/decimal.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#ifndef _WIN32
#include <locale.h>
#endif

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

double ReadReal(const char* text)
{
    if (!text)
        return 0.0;
#ifdef _WIN32
    static const _locale_t c_locale = _create_locale(LC_NUMERIC, "C");
    return _strtod_l(text, nullptr, c_locale);
#else
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, c_locale);
#endif
}

std::string WriteReal(double value)
{
    // Fixed notation of the largest double has 309 digits before the point.
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, written.ptr);
}

std::string WriteDecimal(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return buffer;
}

} // namespace KeltoBased
