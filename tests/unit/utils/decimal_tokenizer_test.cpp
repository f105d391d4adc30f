// The decimal reader and writer and the tokenizer that source strings and project files use.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/decimal.h"
#include "utils/tokenizer.h"

namespace
{

// The reader skips leading white space, accepts one sign and stops at the first non-digit, so
// "12abc" gives 12 and "+-1" gives 0. Too large a number wraps modulo 2^32 instead of clamping:
// 4294967295 becomes -1, and 29 nines leave 2684354559, which is -1610612737 as a signed value.
TEST(ReadDecimal, AtoiGrammarWithWrappingOverflow)
{
    struct Case
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {" \t\n\v\f\r7", 7},
        {"12abc", 12},
        {"12 34", 12},
        {"abc", 0},
        {"-", 0},
        {"+-1", 0},
        {"--1", 0},
        {"- 1", 0},
        {"0x1F", 0},
        {"1e3", 1},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"-4294967297", -1},
        {"000000000000000000000000000000000000000000000000000000000000000123", 123},
        {"99999999999999999999999999999", -1610612737},
        {"\xC2\xA0"
         "5",
         0}, // a non-ASCII space is not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, KeltoBased::ReadDecimal(c.text)) << (c.text ? c.text : "(null)");
}

TEST(WriteDecimal, SignedText)
{
    EXPECT_EQ("0", KeltoBased::WriteDecimal(0));
    EXPECT_EQ("-1", KeltoBased::WriteDecimal(-1));
    EXPECT_EQ("2147483647", KeltoBased::WriteDecimal(INT32_MAX));
    EXPECT_EQ("-2147483648", KeltoBased::WriteDecimal(INT32_MIN));
    // Both extremes must survive the round trip; INT32_MIN has no positive counterpart in 32 bits.
    for (int32_t v : {INT32_MIN, -536870913, -1, 0, 1, 536870913, INT32_MAX})
        EXPECT_EQ(v, KeltoBased::ReadDecimal(KeltoBased::WriteDecimal(v).c_str()));
}

// The decimal point is a dot whatever the locale, so "29,97" stops at the comma and gives 29. An
// exponent without digits is left unread, so "1e" gives 1. Overflow gives a signed HUGE_VAL and
// underflow 0.
TEST(ReadReal, StrtodGrammarWithoutTheLocale)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"29.97", 29.97},    {" \t+2.5e1", 25.0},   {"-0x1p3", -8.0},  {".5", 0.5},
        {"5.", 5.0},         {"12px", 12.0},        {"1e", 1.0},       {"abc", 0.0},
        {"", 0.0},           {"+-3", 0.0},          {"29,97", 29.0},   {"1e-400", 0.0},
        {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"inf", HUGE_VAL}, {"-Infinity", -HUGE_VAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeltoBased::ReadReal(c.text), c.value) << c.text;
    // NaN compares unequal even to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(KeltoBased::ReadReal("nan")));
    EXPECT_EQ(KeltoBased::ReadReal(nullptr), 0.0);
}

TEST(WriteReal, FixedPointWithSixDecimals)
{
    EXPECT_EQ(KeltoBased::WriteReal(29.97), "29.970000");
    EXPECT_EQ(KeltoBased::WriteReal(-0.5), "-0.500000");
    EXPECT_EQ(KeltoBased::WriteReal(0.0), "0.000000");
    // Large values are written out in full, without an exponent; 1e20 is exact as a double, so its
    // digits are too.
    EXPECT_EQ(KeltoBased::WriteReal(1e20), "100000000000000000000.000000");
}

// Leading, trailing and doubled separators yield no empty parts, so a part's index does not tell
// which field it was: "=b" and "b" give the same result.
TEST(Tokenize, KeepsOnlyNonEmptyParts)
{
    using Parts = std::vector<std::string>;
    struct Case
    {
        const char* text;
        Parts parts;
    } cases[] = {
        {"", {}},
        {"=", {}},
        {"===", {}},
        {"a", {"a"}},
        {"a=b", {"a", "b"}},
        {"a==b", {"a", "b"}},
        {"a=", {"a"}},
        {"=b", {"b"}},
        {"a=b=c", {"a", "b", "c"}},
        {"=a==b=", {"a", "b"}},
        {"a&b", {"a&b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.parts, KeltoBased::Tokenize(c.text, '=')) << c.text;
    // Only the given separator splits, so "k=v" stays whole here and can be split on '=' in a
    // second pass.
    EXPECT_EQ((Parts{"k=v", "x"}), KeltoBased::Tokenize("&&k=v&x&", '&'));
}

} // namespace
