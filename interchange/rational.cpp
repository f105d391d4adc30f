/*
 * Does exact fraction arithmetic for times and rates, with the operators' 64-bit products and sums
 * going through helpers that raise on overflow. Results pass back through the two-argument
 * constructor, which reduces them and makes the denominator positive, so that equality can compare
 * the two fields and a value's sign is its numerator's. The functions at the end turn doubles and
 * timebases into such fractions.
 */
#include "interchange/rational.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "interchange/interchange_error.h"

namespace Interchange
{

namespace
{

[[noreturn]] void OutOfRange()
{
    Raise(kErrTimelineFile, "time value out of range");
}

int64_t CheckedMul(int64_t a, int64_t b)
{
    int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        OutOfRange();
    return result;
}

int64_t CheckedAdd(int64_t a, int64_t b)
{
    int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        OutOfRange();
    return result;
}

int64_t Gcd(int64_t a, int64_t b)
{
    // Magnitudes as unsigned, so that INT64_MIN has one.
    uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    const uint64_t g = std::gcd(x, y);
    // A divisor of 2^63 (both values INT64_MIN, or one of them and the other 0) does not fit in
    // int64_t; 1 then leaves the fraction unreduced.
    return g > static_cast<uint64_t>(INT64_MAX) ? 1 : static_cast<int64_t>(g);
}

} // namespace

Rational::Rational(int64_t num, int64_t den)
{
    if (den == 0)
        Raise(kErrTimelineFile, "time value with a zero rate");
    // INT64_MIN has no positive counterpart, so refusing it here keeps both fields negatable,
    // below and in unary minus.
    if (num == INT64_MIN || den == INT64_MIN)
        OutOfRange();
    if (den < 0)
    {
        num = -num;
        den = -den;
    }
    // For 0 the divisor is den itself, so zero is stored as 0/1 and compares equal whatever it
    // came from.
    const int64_t g = Gcd(num, den);
    num_ = g > 1 ? num / g : num;
    den_ = g > 1 ? den / g : den;
}

int64_t Rational::Floor() const
{
    const int64_t q = num_ / den_;
    // Division truncates toward zero, so just a negative value with a remainder steps down: -3/2
    // gives q = -1, then -2.
    return (num_ % den_ != 0 && num_ < 0) ? q - 1 : q;
}

int64_t Rational::Ceil() const
{
    const int64_t q = num_ / den_;
    return (num_ % den_ != 0 && num_ > 0) ? q + 1 : q;
}

int64_t Rational::Round() const
{
    const int64_t q = num_ / den_;
    const int64_t r = num_ % den_;
    // |r| * 2 >= den rounds away from zero; den <= INT64_MAX / 2 is not needed for |r| < den.
    const uint64_t twice = 2 * static_cast<uint64_t>(r < 0 ? -r : r);
    // For -5/2, q is -2 and r is -1; twice = 2 reaches den = 2, so the result is -3.
    if (twice >= static_cast<uint64_t>(den_))
        return num_ < 0 ? q - 1 : q + 1;
    return q;
}

Rational Rational::operator+(const Rational& other) const
{
    // 1/24 + 1/30: g = 6 and lcm = 120, so 5 + 4 = 9 over 120, reduced to 3/40.
    const int64_t g = Gcd(den_, other.den_);
    const int64_t lcm = CheckedMul(den_ / g, other.den_);
    return Rational(
        CheckedAdd(CheckedMul(num_, lcm / den_), CheckedMul(other.num_, lcm / other.den_)), lcm);
}

Rational Rational::operator-() const
{
    return Rational(-num_, den_);
}

Rational Rational::operator-(const Rational& other) const
{
    return *this + (-other);
}

Rational Rational::operator*(const Rational& other) const
{
    // Cancelling across the two fractions before multiplying keeps the products small, so fewer of
    // them overflow. Denominators are positive, so neither divisor is 0.
    const int64_t g1 = Gcd(num_, other.den_);
    const int64_t g2 = Gcd(other.num_, den_);
    return Rational(CheckedMul(num_ / g1, other.num_ / g2), CheckedMul(den_ / g2, other.den_ / g1));
}

Rational Rational::operator/(const Rational& other) const
{
    if (other.num_ == 0)
        Raise(kErrTimelineFile, "time value divided by zero");
    return *this * Rational(other.den_, other.num_);
}

bool Rational::operator<(const Rational& other) const
{
    // Comparing subtracts, so it too can raise when the common denominator does not fit.
    return (*this - other).num_ < 0;
}

std::string Rational::ToString() const
{
    return den_ == 1 ? std::to_string(num_) : std::to_string(num_) + "/" + std::to_string(den_);
}

Rational Min(const Rational& a, const Rational& b)
{
    return b < a ? b : a;
}

Rational Max(const Rational& a, const Rational& b)
{
    return a < b ? b : a;
}

bool RationalFromDouble(double value, Rational* out)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return false;
    if (value == std::floor(value) && std::fabs(value) <= 9007199254740992.0)
    {
        *out = Rational(static_cast<int64_t>(value));
        return true;
    }
    *out = Rational(static_cast<int64_t>(std::llround(value * 1e6)), 1000000);
    return true;
}

bool RateFromDouble(double fps, Rational* out)
{
    if (!std::isfinite(fps) || !(fps > 0.0) || fps > 1e7)
        return false;
    for (int64_t base : {24, 30, 48, 60, 120, 240})
    {
        const double ntsc = static_cast<double>(base) * 1000.0 / 1001.0;
        // 24 lies 0.024 from its NTSC rate, so whole rates are not caught here, while 23.98 is.
        if (std::fabs(fps - ntsc) < 0.005)
        {
            *out = Rational(base * 1000, 1001);
            return true;
        }
    }
    if (std::fabs(fps - std::round(fps)) < 1e-6)
    {
        *out = Rational(static_cast<int64_t>(std::llround(fps)));
        return true;
    }
    const int64_t thousandths = static_cast<int64_t>(std::llround(fps * 1000.0));
    if (thousandths <= 0)
        return false;
    *out = Rational(thousandths, 1000);
    return true;
}

Rational RateFromTimebase(int64_t timebase, bool ntsc)
{
    return ntsc ? Rational(timebase * 1000, 1001) : Rational(timebase);
}

Rational FramesToSeconds(const Rational& frames, const Rational& rate)
{
    return frames / rate;
}

Rational SecondsToFrames(const Rational& seconds, const Rational& rate)
{
    return seconds * rate;
}

} // namespace Interchange
