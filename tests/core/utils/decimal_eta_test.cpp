#include "core/utils/decimal_eta.h"

#include "core/errors/argument_error.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using ravlo::Decimal;

namespace {

Decimal etaDec(const char *text)
{
    return Decimal::fromString(text);
}

} // namespace

TEST(DecimalEta, Round5RoundsHalfAwayFromZeroAndKeepsShortValues)
{
    struct Case
    {
        const char *value;
        const char *expected;
        int scale; // scale of the result
    };
    const Case cases[] = {
        {"1.234565", "1.23457", 5},
        {"-1.234565", "-1.23457", 5},
        {"1.2345649", "1.23456", 5},
        {"0.000005", "0.00001", 5},
        {"-0.000005", "-0.00001", 5},
        {"0.0000049999", "0", 5},
        {"2.5", "2.5", 1},
        {"7", "7", 0},
        {"1.2345600000", "1.23456", 5},
        // Products of 5-decimal quantities and prices: beyond 64 bits before rounding.
        {"98765432.12345" "67891", "98765432.12346", 5},
        {"-123456789012345.6789012345", "-123456789012345.6789", 5},
        {"12345678901234567890123456789.999995", "12345678901234567890123456790", 5},
        {"123456789012345678901234567890123456789012.3456749", "123456789012345678901234567890123456789012.34567", 5},
        {"-123456789012345678901234567890123456789012.345675", "-123456789012345678901234567890123456789012.34568", 5},
    };
    for (const auto &c : cases) {
        const Decimal r = ravlo::round5(etaDec(c.value));
        EXPECT_EQ(r.toPlainString(), c.expected) << c.value;
        EXPECT_EQ(r.scale(), c.scale) << c.value;
    }
}

TEST(DecimalEta, PercentIsExactWithoutRounding)
{
    struct Case
    {
        const char *value;
        const char *rate;
        const char *expected;
    };
    const Case cases[] = {
        {"150", "14", "21"},
        {"0.1", "0.5", "0.0005"},
        {"-200", "14", "-28"},
        {"33.33333", "14.5", "4.833332850"},
        {"999999999999999.99999", "99.99999", "999999899999999.999990000001"},
        {"123456789012345678901234567890", "10", "12345678901234567890123456789"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ravlo::percent(etaDec(c.value), etaDec(c.rate)), etaDec(c.expected)) << c.value << " × " << c.rate;
    EXPECT_EQ(ravlo::hundred(), Decimal(100));
}

TEST(DecimalEta, SumOfAddsExactlyAcrossSixtyFourBits)
{
    EXPECT_EQ(ravlo::sumOf({}), Decimal());
    EXPECT_TRUE(ravlo::sumOf({}).isZero());
    EXPECT_EQ(ravlo::sumOf({etaDec("0.1"), etaDec("0.2"), etaDec("-0.3")}), Decimal());
    const std::vector<Decimal> big(4, etaDec("9223372036854775807.12345"));
    EXPECT_EQ(ravlo::sumOf(big).toPlainString(), "36893488147419103228.4938");
    const std::vector<Decimal> crossing = {etaDec("99999999999999999999999999999999999999"), etaDec("1"), etaDec("-1e38"), etaDec("0.5")};
    EXPECT_EQ(ravlo::sumOf(crossing).toPlainString(), "0.5");
}

TEST(DecimalEta, ParsesWhatAUserTypes)
{
    struct Case
    {
        QString text;
        const char *expected; // nullptr: absent
    };
    const Case cases[] = {
        {u"1,234.50"_s, "1234.5"},
        {u"1 234 567"_s, "1234567"},
        {u"  42  "_s, "42"},
        {u"\t-7.25\n"_s, "-7.25"},
        {u"-.5"_s, "-0.5"},
        {u".5"_s, "0.5"},
        {u"12."_s, "12"},
        {u"-0"_s, "0"},
        {u"0.10"_s, "0.1"},
        {u"123,456,789,012,345,678,901,234,567,890.123456"_s, "123456789012345678901234567890.123456"},
        {u"+5"_s, nullptr},
        {u"\u0661\u0662\u0663"_s, nullptr}, // Arabic-Indic digits
        {u"\u06F1\u06F2"_s, nullptr},       // extended Arabic-Indic digits
        {u"1e3"_s, nullptr},
        {u"-"_s, nullptr},
        {u"."_s, nullptr},
        {u"-."_s, nullptr},
        {u" , ,, "_s, nullptr},
        {u""_s, nullptr},
        {u"1.2.3"_s, nullptr},
        {u"--1"_s, nullptr},
        {u"1\t000"_s, nullptr},     // white space other than a space inside
        {u"1\u00A0000"_s, nullptr}, // no-break space inside
        {u"12a"_s, nullptr},
        {u"1\n"_s, "1"},
    };
    for (const auto &c : cases) {
        const auto parsed = ravlo::parseDecimalInput(c.text);
        if (!c.expected) {
            EXPECT_FALSE(parsed.has_value()) << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text.toStdString();
        EXPECT_EQ(parsed->toPlainString(), c.expected) << c.text.toStdString();
    }
}

TEST(DecimalEta, ConverterWritesPlainTextAndReadsTheDecimalSyntax)
{
    struct Case
    {
        const char *value;
        QString json;
    };
    const Case cases[] = {
        {"14.000", u"14"_s},
        {"0.50", u"0.5"_s},
        {"1E+3", u"1000"_s},
        {"-0.10", u"-0.1"_s},
        {"-0.000", u"0"_s},
        {"1e-7", u"0.0000001"_s},
        {"123456789012345678901234567890.5", u"123456789012345678901234567890.5"_s},
    };
    for (const auto &c : cases) {
        const Decimal value = etaDec(c.value);
        EXPECT_EQ(ravlo::DecimalConverter::toJson(value), c.json) << c.value;
        EXPECT_EQ(ravlo::DecimalConverter::fromJson(c.json), value) << c.value;
    }
    EXPECT_EQ(ravlo::DecimalConverter::fromJson(u"2e3"_s), Decimal(2000));
    EXPECT_EQ(ravlo::DecimalConverter::fromJson(u"+.5"_s), etaDec("0.5"));
}

TEST(DecimalEta, ConverterRefusesTextOutsideTheSyntax)
{
    for (const QString &text : {u""_s, u"."_s, u"-"_s, u"1,000"_s, u"abc"_s, u" 1"_s, u"\u0661"_s, u"1e99999"_s}) {
        try {
            ravlo::DecimalConverter::fromJson(text);
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const ravlo::ArgumentError &e) {
            EXPECT_EQ(e.name(), u"value"_s);
            EXPECT_EQ(e.value(), text);
        }
    }
}
