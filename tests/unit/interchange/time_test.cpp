// Exact times: frame rates written as decimals, SMPTE timecode with and without drop frame, and
// the arithmetic that must neither round nor wrap.
#include <cmath>

#include <gtest/gtest.h>

#include "interchange/interchange_error.h"
#include "interchange/rational.h"
#include "interchange/timecode.h"

namespace
{

using Interchange::Rational;

TEST(InterchangeRate, DecimalRatesReadAsTheRatesEditorsMean)
{
    // The short decimals are not exact: 24000/1001 is 23.97602..., yet 23.976 and 23.98 must both
    // land on it. The match therefore needs a tolerance, but one narrow enough that 24.0 stays 24.
    // 12.5 and 48000 show that rates outside the usual video list are accepted as well.
    const struct
    {
        double written;
        Rational rate;
    } cases[] = {
        {23.976, Rational(24000, 1001)},
        {23.976023976023978, Rational(24000, 1001)},
        {23.98, Rational(24000, 1001)},
        {29.97, Rational(30000, 1001)},
        {29.970029970029969, Rational(30000, 1001)},
        {59.94, Rational(60000, 1001)},
        {47.952, Rational(48000, 1001)},
        {24.0, Rational(24)},
        {25.0, Rational(25)},
        {30.0, Rational(30)},
        {12.5, Rational(25, 2)},
        {48000.0, Rational(48000)},
    };
    for (const auto& c : cases)
    {
        Rational rate;
        ASSERT_TRUE(Interchange::RateFromDouble(c.written, &rate)) << c.written;
        EXPECT_EQ(c.rate, rate) << c.written << " read as " << rate.ToString();
    }
    Rational rate;
    // NAN and INFINITY are floats, and the casts give the list a single element type. Bad rates
    // are reported by the return value, not by an exception.
    for (double bad : {0.0, -24.0, double(NAN), double(INFINITY), 1e9})
        EXPECT_FALSE(Interchange::RateFromDouble(bad, &rate)) << bad;
    EXPECT_EQ(Rational(30000, 1001), Interchange::RateFromTimebase(30, true));
    EXPECT_EQ(Rational(24), Interchange::RateFromTimebase(24, false));
}

// The frame times crix trims must name: frame n of a 29.97 stream starts at n * 1001 / 30 ms,
// which a double computes as 61994.99999 for n = 1858.
TEST(InterchangeRational, IsExactWhereDoublesAreNot)
{
    const Rational rate(30000, 1001);
    // Frame 1858 starts at 1858 * 1001 / 30000 seconds. In milliseconds that is 1859858/30, about
    // 61995.27, so its floor is 61995.
    const Rational seconds = Rational(1858) / rate;
    EXPECT_EQ(Rational(1859858, 30), seconds * Rational(1000));
    EXPECT_EQ(61995, (seconds * Rational(1000)).Floor());
    // Multiplying by the rate has to return the very frame number, with no rounding step in
    // between.
    EXPECT_EQ(Rational(1858), seconds * rate);
    // Floor, ceiling and nearest, negative values included.
    EXPECT_EQ(-2, Rational(-3, 2).Floor());
    EXPECT_EQ(-1, Rational(-3, 2).Ceil());
    // Halves round away from zero on both sides: -3/2 gives -2 and 3/2 gives 2.
    EXPECT_EQ(-2, Rational(-3, 2).Round());
    EXPECT_EQ(2, Rational(3, 2).Round());
    EXPECT_EQ(1, Rational(4, 3).Round());
    // Overflow is an error of the file, not a wrapped time.
    const Rational huge(INT64_MAX / 2);
    EXPECT_THROW(huge * Rational(3), Interchange::CInterchangeError);
    // Two of these still fit, as their sum is INT64_MAX - 1; the third addition is the one that
    // must throw.
    EXPECT_THROW(huge + huge + huge, Interchange::CInterchangeError);
    EXPECT_THROW(Rational(1, 0), Interchange::CInterchangeError);
    Rational value;
    EXPECT_TRUE(Interchange::RationalFromDouble(86501.0, &value));
    EXPECT_EQ(Rational(86501), value);
    // No double holds 1857.99 exactly. The expected 185799/100 is the decimal as written, not the
    // binary fraction nearest to it.
    EXPECT_TRUE(Interchange::RationalFromDouble(1857.99, &value));
    EXPECT_EQ(Rational(185799, 100), value);
    EXPECT_FALSE(Interchange::RationalFromDouble(NAN, &value));
    EXPECT_FALSE(Interchange::RationalFromDouble(1e300, &value));
}

TEST(InterchangeTimecode, ParsesAndFormatsDropAndNonDropFrame)
{
    Interchange::TimecodeFormat ndf24, ndf30, df30, df60;
    ASSERT_TRUE(Interchange::TimecodeFormatOf(Rational(24), false, &ndf24));
    ASSERT_TRUE(Interchange::TimecodeFormatOf(Rational(30000, 1001), false, &ndf30));
    ASSERT_TRUE(Interchange::TimecodeFormatOf(Rational(30000, 1001), true, &df30));
    ASSERT_TRUE(Interchange::TimecodeFormatOf(Rational(60000, 1001), true, &df60));
    EXPECT_FALSE(df30.drop == ndf30.drop);
    // format is a reference, so the four formats above must outlive this table. At df30 the labels
    // ;00 and ;01 are skipped each minute except every tenth: 00:01:00;02 is 1802 - 2 = 1800, ten
    // minutes are 18000 - 18 = 17982, and an hour is 108000 - 108 = 107892. df60 skips four
    // labels, so 00:01:00;04 is 3604 - 4 = 3600.
    const struct
    {
        const char* text;
        const Interchange::TimecodeFormat& format;
        int64_t frame;
    } cases[] = {
        {"01:00:04:05", ndf24, 86501}, {"00:00:00:00", ndf24, 0},   {"00:01:00:00", ndf30, 1800},
        {"00:00:59;29", df30, 1799},   {"00:01:00;02", df30, 1800}, {"00:10:00;00", df30, 17982},
        {"01:00:00;00", df30, 107892}, {"00:01:00;04", df60, 3600}, {"23:59:59;29", df30, 2589407},
    };
    for (const auto& c : cases)
    {
        int64_t frame = -1;
        ASSERT_TRUE(Interchange::ParseTimecode(c.text, c.format, &frame)) << c.text;
        EXPECT_EQ(c.frame, frame) << c.text;
        // Formatting must give back the same text, including the semicolon that marks drop frame.
        EXPECT_EQ(c.text, Interchange::FormatTimecode(c.frame, c.format)) << c.frame;
    }
    // These two labels do not exist in drop frame, so they are refused instead of being moved to a
    // neighbouring frame.
    int64_t frame = 0;
    for (const char* bad : {"00:01:00;00", "00:01:00;01"})
        EXPECT_FALSE(Interchange::ParseTimecode(bad, df30, &frame)) << bad;
    // Here a field is one past its range (frame 24 at 24 fps), is not a number, or the count of
    // fields is wrong.
    for (const char* bad : {"00:00:60:00", "00:60:00:00", "00:00:00:24", "1:2:3", "aa:bb:cc:dd",
                            "00:00:00:00:00", ""})
        EXPECT_FALSE(Interchange::ParseTimecode(bad, ndf24, &frame)) << bad;
    // Every drop-frame label of an hour reads back as the frame it was written for.
    for (int64_t f = 0; f < 107892 + 60; f += 7)
    {
        // The start value of -1 is no frame of the loop, so a parser that left it untouched would
        // fail. The loop runs past the hour to frame 107947, labelled 01:00:01;25.
        int64_t back = -1;
        ASSERT_TRUE(Interchange::ParseTimecode(Interchange::FormatTimecode(f, df30), df30, &back));
        ASSERT_EQ(f, back) << Interchange::FormatTimecode(f, df30);
    }
    // 12.5 is a valid rate above, but it has no whole number of frames per second to label.
    Interchange::TimecodeFormat none;
    EXPECT_FALSE(Interchange::TimecodeFormatOf(Rational(25, 2), false, &none));
}

} // namespace
