#include "utils/decimal.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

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
    // strtod's grammar, read with from_chars, which knows no locale: white space, a sign, then
    // a decimal or "0x" hexadecimal number, "inf", "infinity" or "nan".
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* end = p + std::strlen(p);
    std::chars_format format = std::chars_format::general;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        format = std::chars_format::hex;
        p += 2;
    }
    // from_chars would take a second sign; strtod does not.
    if (*p == '+' || *p == '-')
        return negative ? -0.0 : 0.0;
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(p, end, value, format);
    if (read.ec == std::errc::invalid_argument)
        return negative ? -0.0 : 0.0;
    if (read.ec == std::errc::result_out_of_range)
    {
        // Too large or too small: strtod gives HUGE_VAL or 0, by the exponent's sign.
        const std::string number(p, read.ptr);
        const size_t exponent =
            number.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        const bool tiny = exponent != std::string::npos && exponent + 1 < number.size() &&
                          number[exponent + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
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
