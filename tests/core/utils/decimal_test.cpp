#include "core/utils/decimal.h"

#include "support/printers.h"

#include <gtest/gtest.h>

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

TEST(Decimal, ValuesAtTheInlineBoundaryKeepOneFormAndOneHash)
{
    // 2^126 is the first unscaled value held in the big form.
    const Decimal below = d("85070591730234615865843651857942052863");
    const Decimal at = d("85070591730234615865843651857942052864");
    struct Case
    {
        Decimal computed;
        Decimal parsed;
    };
    const Case cases[] = {
        {below + Decimal(1), at},
        {at - Decimal(1), below},
        {-(at - Decimal(1)), -below},
        {d("-85070591730234615865843651857942052864") + Decimal(1), -below},
        {d("9223372036854775808") * d("9223372036854775808"), d("85070591730234615865843651857942052864")},
        {d("-9223372036854775808") * d("9223372036854775807"), d("-85070591730234615856620279821087277056")},
        {d("-4611686018427387904") - d("4611686018427387904"), d("-9223372036854775808")},
        {(at * Decimal(10)).movePointLeft(1), at},
        {d("850705917302346158658436518579420528640").movePointLeft(1).stripped(), at},
        {d("100000000000000000000000000000000000000.00") - d("0.01"), d("99999999999999999999999999999999999999.99")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.computed, c.parsed) << c.parsed.toPlainString();
        EXPECT_EQ(c.computed.hash(), c.parsed.hash()) << c.parsed.toPlainString();
        EXPECT_EQ(c.computed.toPlainString(), c.parsed.toPlainString());
        EXPECT_EQ(c.computed <=> c.parsed, std::strong_ordering::equal);
    }
    EXPECT_LT(below, at);
    EXPECT_GT(-below, -at);
}

TEST(Decimal, ProductsBeyondSixtyFourBitsAreExactWithTheirSign)
{
    struct Case
    {
        const char *a;
        const char *b;
        const char *product;
    };
    const Case cases[] = {
        // 5-decimal quantities times 5-decimal prices.
        {"123456789.12345", "98765.43210", "12193263123456.119492745"},
        {"-123456789.12345", "98765.43210", "-12193263123456.119492745"},
        {"-123456789.12345", "-98765.43210", "12193263123456.119492745"},
        {"9999999999999.99999", "9999999999999.99999", "99999999999999999800000000.0000000001"},
        // One factor already beyond 64 bits.
        {"12345678901234567890123", "1000", "12345678901234567890123000"},
        {"-12345678901234567890123.5", "-0.2", "2469135780246913578024.7"},
        {"1234567890123456789012345678", "12345678901234", "15241578753238135651583813554032028766652"},
        {"0", "-123456789012345678901234567890123456789012", "0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ((d(c.a) * d(c.b)).toPlainString(), c.product) << c.a << " × " << c.b;
        EXPECT_EQ((d(c.b) * d(c.a)).toPlainString(), c.product) << c.b << " × " << c.a;
    }
}

TEST(Decimal, RoundsBeyondSixtyFourBitsLikeTheSmallPath)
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
        {"12193263111263.5269165345", 5, R::HalfAwayFromZero, "12193263111263.52692"},
        {"-12193263111263.5269150000", 5, R::HalfAwayFromZero, "-12193263111263.52692"},
        {"12193263111263.5269150000", 5, R::HalfEven, "12193263111263.52692"},
        {"12193263111263.5269250000", 5, R::HalfEven, "12193263111263.52692"},
        {"-12193263111263.5269250001", 5, R::HalfEven, "-12193263111263.52693"},
        {"99999999999999999999.999995", 5, R::HalfAwayFromZero, "100000000000000000000"},
        {"-99999999999999999999.000001", 0, R::AwayFromZero, "-100000000000000000000"},
        {"-99999999999999999999.999999", 0, R::TowardZero, "-99999999999999999999"},
        {"0.00000000000000000000000000000000000000000005", 2, R::HalfAwayFromZero, "0"},
        {"0.00000000000000000000000000000000000000000005", 2, R::AwayFromZero, "0.01"},
        {"-5e-45", 44, R::HalfAwayFromZero, "-0.00000000000000000000000000000000000000000001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d(c.value).rounded(c.places, c.rounding).toPlainString(), c.expected) << c.value;
}

TEST(Decimal, ParsingBoundsTheScaleWithoutRefusingPlainValues)
{
    EXPECT_EQ(d("0e-999999"), Decimal());
    EXPECT_EQ(d("0e999999"), Decimal());
    EXPECT_EQ(Decimal::fromString("1." + std::string(5000, '0')), Decimal(1));
    EXPECT_EQ(d("1e-4096").toPlainString(), "0." + std::string(4095, '0') + "1");
    EXPECT_FALSE(Decimal::parse(std::string_view("1e-4097")).has_value());
    EXPECT_FALSE(Decimal::parse(std::string_view("1e5000")).has_value());
    EXPECT_FALSE(Decimal::parse(std::string_view("1e-99999999999999999999")).has_value());
    EXPECT_FALSE(Decimal::parse(QStringLiteral(u"\u0661\u0662")).has_value());
    EXPECT_EQ(Decimal::parse(QStringLiteral(u"-12.5e1")), d("-125"));
    EXPECT_THROW(d("abc"), std::invalid_argument);
}

TEST(Decimal, WritesFixedPlacesOfLargeValues)
{
    EXPECT_EQ(d("123456789012345678901234567890.125").toFixed(2), "123456789012345678901234567890.13");
    EXPECT_EQ(d("-123456789012345678901234567890123456789012.5").toFixed(0), "-123456789012345678901234567890123456789013");
    EXPECT_EQ(d("12193263111263.5269165345").toFixed(3), "12193263111263.527");
    EXPECT_EQ(d("-0.4").toFixed(0), "0");
    EXPECT_EQ(Decimal().toFixed(3), "0.000");
}

TEST(Decimal, ConvertsToInt64OnlyWhenWholeAndInRange)
{
    struct Case
    {
        const char *value;
        bool fits;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"42.000", true, 42},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775807.0", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"1.5", false, 0},
        {"123456789012345678901234567890123456789012", false, 0},
    };
    for (const auto &c : cases) {
        std::int64_t out = 0;
        EXPECT_EQ(d(c.value).toInt64(out), c.fits) << c.value;
        if (c.fits) {
            EXPECT_EQ(out, c.expected) << c.value;
        }
    }
}

TEST(Decimal, CopiesAndMovesKeepTheValue)
{
    const Decimal big = d("-123456789012345678901234567890123456789012.5");
    Decimal copy = big;
    Decimal moved = std::move(copy);
    EXPECT_EQ(moved, big);
    Decimal target = d("1.5");
    target = big;
    EXPECT_EQ(target, big);
    target = *&target;
    EXPECT_EQ(target, big);
    target = d("2.25");
    EXPECT_EQ(target.toPlainString(), "2.25");
    target = std::move(moved);
    EXPECT_EQ(target, big);
    EXPECT_EQ(big.abs().toPlainString(), "123456789012345678901234567890123456789012.5");
    EXPECT_EQ(big.fractionDigits(), 1);
    EXPECT_EQ(big.signum(), -1);
}

TEST(Decimal, DividesLargeValues)
{
    EXPECT_EQ(d("85070591730234615865843651857942052864").divided(d("3"), 2).toPlainString(),
              "28356863910078205288614550619314017621.33");
    EXPECT_EQ(d("12193263123456.119492745").divided(d("-98765.43210"), 5).toPlainString(), "-123456789.12345");
}
