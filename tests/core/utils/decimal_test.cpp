#include "core/utils/decimal.h"

#include <gtest/gtest.h>


namespace ravlo {
static void PrintTo(const Decimal &value, std::ostream *os)
{
    *os << value.toPlainString() << " (scale " << value.scale() << ")";
}
} // namespace ravlo

using ravlo::Decimal;

namespace {

Decimal d(const char *text)
{
    return Decimal::fromString(text);
}

} // namespace

TEST(Decimal, ParsesTheDecimalSyntaxExactly)
{
    struct Case
    {
        const char *text;
        const char *plain; // nullptr: refused
    };
    const Case cases[] = {
        {"0", "0"},
        {"1.50", "1.5"},
        {"-0.10", "-0.1"},
        {"+7", "7"},
        {"12.", "12"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"2e3", "2000"},
        {"1E+3", "1000"},
        {"1e-7", "0.0000001"},
        {"14.00000", "14"},
        {"-0", "0"},
        {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
        {"", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {"+", nullptr},
        {"1,000", nullptr},
        {"1e", nullptr},
        {"e5", nullptr},
        {" 1", nullptr},
        {"1e999999999999", nullptr},
    };
    for (const auto &c : cases) {
        const auto parsed = Decimal::parse(std::string_view(c.text));
        if (!c.plain) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->toPlainString(), c.plain) << c.text;
    }
}

TEST(Decimal, ComparesByValueWhateverTheScale)
{
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_EQ(d("1.50").hash(), d("1.5").hash());
    EXPECT_LT(d("-2"), d("-1.999999999999999999999"));
    EXPECT_GT(d("100000000000000000000"), d("99999999999999999999.99"));
}

TEST(Decimal, ArithmeticIsExactAcrossTheSixtyFourBitBoundary)
{
    const Decimal big = d("9223372036854775807"); // INT64_MAX
    EXPECT_EQ((big + Decimal(1)).toPlainString(), "9223372036854775808");
    EXPECT_EQ((d("-9223372036854775808") - Decimal(1)).toPlainString(), "-9223372036854775809");
    EXPECT_EQ((big * big).toPlainString(), "85070591730234615847396907784232501249");
    EXPECT_EQ((d("0.1") + d("0.2")).toPlainString(), "0.3");
    EXPECT_EQ((d("1.25") * d("0.04")).toPlainString(), "0.05");
    EXPECT_EQ((d("123456789.123456789") * d("1000000000") - d("123456789123456789.0")).toPlainString(), "0");
}

TEST(Decimal, RoundsWithTheChosenRule)
{
    using R = Decimal::Rounding;
    struct Case
    {
        const char *value;
        int places;
        R rounding;
        const char *expected;
    };
    const Case cases[] = {
        {"1.234565", 5, R::HalfAwayFromZero, "1.23457"},
        {"-1.234565", 5, R::HalfAwayFromZero, "-1.23457"},
        {"1.2345649", 5, R::HalfAwayFromZero, "1.23456"},
        {"2.5", 0, R::HalfAwayFromZero, "3"},
        {"2.5", 0, R::HalfEven, "2"},
        {"3.5", 0, R::HalfEven, "4"},
        {"-2.5", 0, R::HalfAwayFromZero, "-3"},
        {"1.9", 0, R::TowardZero, "1"},
        {"-1.1", 0, R::AwayFromZero, "-2"},
        {"0.000005", 5, R::HalfAwayFromZero, "0.00001"},
        {"-0.000005", 5, R::HalfAwayFromZero, "-0.00001"},
        {"12345678901234567890.123456785", 8, R::HalfAwayFromZero, "12345678901234567890.12345679"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d(c.value).rounded(c.places, c.rounding).toPlainString(), c.expected) << c.value;
}

TEST(Decimal, WritesFixedPlacesWithoutNegativeZero)
{
    EXPECT_EQ(d("12.5").toFixed(2), "12.50");
    EXPECT_EQ(d("-0.000001").toFixed(5), "0.00000");
    EXPECT_EQ(d("-1.005").toFixed(2), "-1.01");
    EXPECT_EQ(d("7").toFixed(0), "7");
    EXPECT_EQ(d("0.5").toFixed(5), "0.50000");
}

TEST(Decimal, DividesToTheAskedScale)
{
    EXPECT_EQ(d("10").divided(d("3"), 5).toPlainString(), "3.33333");
    EXPECT_EQ(d("-2").divided(d("3"), 5).toPlainString(), "-0.66667");
    EXPECT_EQ(d("1").divided(d("-8"), 2).toPlainString(), "-0.13");
    EXPECT_THROW(d("1").divided(Decimal(), 2), std::domain_error);
}

TEST(Decimal, MovesThePointExactly)
{
    EXPECT_EQ(d("150").movePointLeft(2).toPlainString(), "1.5");
    EXPECT_EQ(d("0.0005").movePointLeft(-4).toPlainString(), "5");
    EXPECT_EQ(d("12").movePointLeft(-20).toPlainString(), "1200000000000000000000");
}
