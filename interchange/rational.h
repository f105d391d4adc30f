// Exact times and rates: a reduced fraction of 64-bit integers. Timelines of editing programs
// count frames at rates such as 24000/1001, and crix counts milliseconds; converting through a
// double would move a cut by a millisecond (and so by a frame) wherever a frame time is a whole
// number of milliseconds. Every operation checks for overflow and raises kErrTimelineFile
// ("time value out of range") instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

namespace Interchange
{

class Rational
{
public:
    Rational() = default;
    // num/den reduced, with a positive denominator; den 0 raises.
    Rational(int64_t num, int64_t den = 1);

    int64_t num() const { return num_; }
    int64_t den() const { return den_; }
    bool IsZero() const { return num_ == 0; }
    bool IsPositive() const { return num_ > 0; }
    bool IsNegative() const { return num_ < 0; }
    double ToDouble() const { return static_cast<double>(num_) / static_cast<double>(den_); }

    // The integer at or below, at or above, and the nearest (halves away from zero).
    int64_t Floor() const;
    int64_t Ceil() const;
    int64_t Round() const;

    Rational operator+(const Rational& other) const;
    Rational operator-(const Rational& other) const;
    Rational operator*(const Rational& other) const;
    Rational operator/(const Rational& other) const; // division by zero raises
    Rational operator-() const;
    Rational& operator+=(const Rational& other) { return *this = *this + other; }
    Rational& operator-=(const Rational& other) { return *this = *this - other; }

    bool operator==(const Rational& other) const
    {
        return num_ == other.num_ && den_ == other.den_;
    }
    bool operator!=(const Rational& other) const { return !(*this == other); }
    bool operator<(const Rational& other) const;
    bool operator<=(const Rational& other) const { return !(other < *this); }
    bool operator>(const Rational& other) const { return other < *this; }
    bool operator>=(const Rational& other) const { return !(*this < other); }

    // "24", "24000/1001", "-3/2".
    std::string ToString() const;

private:
    int64_t num_ = 0;
    int64_t den_ = 1;
};

Rational Min(const Rational& a, const Rational& b);
Rational Max(const Rational& a, const Rational& b);

// A value written as a double (a frame count of a timeline file). Whole numbers up to 2^53 are
// taken exactly, others to a millionth. False for values that are not finite or beyond 10^15.
bool RationalFromDouble(double value, Rational* out);

// A frame rate written as a double: 23.976, 29.97, 59.94 (to within 0.005) and their longer
// spellings are the NTSC rates 24000/1001, 30000/1001, 60000/1001 (and 48, 120, 240 the same
// way); whole numbers are exact; anything else is taken to a thousandth. False for rates that
// are not positive, not finite or above 10^7.
bool RateFromDouble(double fps, Rational* out);

// The rate an FCP7 <rate> names: timebase, 1000/1001 of it when ntsc.
Rational RateFromTimebase(int64_t timebase, bool ntsc);

// Seconds of a frame count at a rate; frames of a time at a rate.
Rational FramesToSeconds(const Rational& frames, const Rational& rate);
Rational SecondsToFrames(const Rational& seconds, const Rational& rate);

} // namespace Interchange
