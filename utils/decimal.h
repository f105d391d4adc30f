// Decimal number text: an integer reader with atoi's grammar whose result is defined for every
// input, a real reader and writer independent of the locale, and the matching writers.
#pragma once

#include <cstdint>
#include <string>

namespace KeltoBased
{

// Skips leading white space, takes an optional sign and the digits after it and stops at the
// first other character; text that does not begin with a number (and a null text) reads as 0.
// A number outside the 32-bit range wraps modulo 2^32, so only its low 32 bits count: "-1"
// and "4294967295" read as the same bits, and a 16-bit field truncating the result keeps the
// low 16 bits of the number as written. Arbitrarily long digit runs are safe.
int32_t ReadDecimal(const char* text);

// The signed decimal text of value ("%d").
std::string WriteDecimal(int32_t value);

// A real read with strtod's grammar as the C locale has it, whatever the process's
// LC_NUMERIC: the decimal point is always '.'. Text that does not begin with a number (and a
// null text) reads as 0; a number beyond the range of a double reads as HUGE_VAL or 0.
double ReadReal(const char* text);

// value in fixed point with six decimals as printf's "%f" writes it in the C locale
// ("29.970000", "-0.500000", "inf", "nan").
std::string WriteReal(double value);

} // namespace KeltoBased
