/*
 * Runs invoice drafts through one shared InvoiceCalculator and compares the results with amounts
 * worked out by hand. The helpers build lines and taxes from decimal text, and the tests set
 * discounts or currency on them before calling calculateLine or calculate. Many expected values
 * depend on rounding to five decimals at intermediate steps, so a change in where rounding happens
 * shows up in the last digits.
 */
#include "domain/services/invoice_calculator.h"

#include "invoice_test_tables.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// Amounts come in as text, so digits such as 10.123456 reach Decimal without passing through a
// binary double.
Decimal d(const char *text)
{
    return Decimal::fromString(text);
}

// Same parsing as d, wrapped in an optional for draft fields, where std::nullopt stands for a
// number not given.
std::optional<Decimal> calculatorOd(const char *text)
{
    return Decimal::fromString(text);
}

// A percentage tax passes only a rate; a fixed one passes the amount, after std::nullopt or a rate
// that the result must ignore.
TaxDraft calculatorTax(const QString &type, const QString &subType, std::optional<Decimal> rate,
             std::optional<Decimal> amount = std::nullopt)
{
    return TaxDraft{type, subType, std::move(rate), std::move(amount)};
}

// Fills in only id, quantity, unit price and taxes; a test that needs discounts, a currency or an
// exchange rate sets them on the returned draft.
LineDraft line(const QString &id, const char *quantity, const char *unitPrice, QList<TaxDraft> taxes = {})
{
    LineDraft l;
    l.id = id;
    l.quantity = calculatorOd(quantity);
    l.unitPrice = calculatorOd(unitPrice);
    l.taxes = std::move(taxes);
    return l;
}

const InvoiceCalculator &invoiceCalculator()
{
    static const InvoiceCalculator c(test::invoiceCodeTables());
    return c;
}

// Amounts as plain text, so that a failure shows the whole line at once, scale included.
QStringList taxAmounts(const CalculatedLine &l)
{
    // Entries follow the order and letter case of the calculated taxes; a fixed tax shows rate 0,
    // as in T3=5@0.
    QStringList out;
    for (const CalculatedTax &t : l.taxes)
        out << t.taxType + u'=' + t.amount.toString() + u'@' + t.rate.toString();
    return out;
}

} // namespace

struct LineCase
{
    const char *name;
    LineDraft draft;
    const char *amountEGP;
    const char *salesTotal;
    const char *discountAmount;
    const char *netTotal;
    // In these rows it sums the T5, T6 and T7 amounts, 2 + 3 = 5 in "all groups"; T3, T13 and T14
    // stay out of it.
    const char *totalTaxableFees;
    QStringList taxes; // type=amount@rate in draft order
    // Net total plus taxes and fees, minus withholding (T4) and the items discount; a fixed VAT is
    // left out.
    const char *total;
};

TEST(InvoiceCalculator, ComputesLinesByTheThreeTaxPasses)
{
    // The price is rounded before it is multiplied: 10.123456 becomes 10.12346, times 3 is
    // 30.37038, whereas the raw price would end in 30.37037. Ten percent off is 3.03704, net is
    // 27.33334, and 14% of that is 3.82667.
    LineDraft discounted = line(u"a"_s, "3", "10.123456", {calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14"))});
    discounted.discountRate = calculatorOd("10");

    // Withholding, VAT and table tax listed before the fixed T3 that their bases include.
    LineDraft ordered = line(u"b"_s, "1", "100",
                             {calculatorTax(u"T4"_s, u"W010"_s, calculatorOd("1")), calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14")),
                              calculatorTax(u"T2"_s, u"Tbl01"_s, calculatorOd("10")), calculatorTax(u"T3"_s, u"Tbl02"_s, std::nullopt, calculatorOd("5"))});

    // Every group at once, fees after the taxes whose bases they enter: fees 2 + 3 taxable,
    // 4 + 1 non-taxable; table base 200 + 5 + 10 = 215; VAT base 215 + 21.5 = 236.5;
    // withholding base 200 - 2.
    LineDraft allGroups = line(u"c"_s, "2", "100",
                               {calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14")), calculatorTax(u"T2"_s, u"Tbl01"_s, calculatorOd("10")),
                                calculatorTax(u"T4"_s, u"W010"_s, calculatorOd("1")), calculatorTax(u"T5"_s, u"ST01"_s, calculatorOd("1")),
                                calculatorTax(u"T6"_s, u"ST02"_s, calculatorOd("99"), calculatorOd("3")), calculatorTax(u"T13"_s, u"RD01"_s, calculatorOd("2")),
                                calculatorTax(u"T14"_s, u"RD02"_s, std::nullopt, calculatorOd("1"))});
    // Raises the table tax and VAT bases by 10 but is not itself added to the line total.
    allGroups.valueDifference = calculatorOd("10");
    // Comes off the withholding base and the total, while the net total stays 200: 200 + 21.5 +
    // 33.11 + 5 + 5 - 1.98 - 2 = 260.63.
    allGroups.itemsDiscount = calculatorOd("2");

    // A by-subtype fee: the subtype decides between a rate and a fixed amount.
    LineDraft bySubtype = line(u"d"_s, "1", "50",
                               {calculatorTax(u"T7"_s, u"Ent01"_s, calculatorOd("10")), calculatorTax(u"T7"_s, u"ent02"_s, calculatorOd("10"), calculatorOd("2")),
                                calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14"))});

    // A fixed VAT is listed and totalled but enters no sum of the line.
    LineDraft fixedVat = line(u"e"_s, "1", "100",
                              {calculatorTax(u"T1"_s, u"V900"_s, calculatorOd("14"), calculatorOd("7.5")), calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14"))});

    // Lower-case codes find their rows; "t3" still counts as T3.
    LineDraft lowerCase = line(u"f"_s, "1", "100",
                               {calculatorTax(u"t3"_s, u"tbl02"_s, std::nullopt, calculatorOd("5")), calculatorTax(u"t1"_s, u"v009"_s, calculatorOd("14"))});

    // A type the tables do not know keeps its rate and gets nothing.
    LineDraft unknownType = line(u"g"_s, "1", "100", {calculatorTax(u"T99"_s, u"X1"_s, calculatorOd("5"), calculatorOd("5"))});

    LineDraft nothing;
    nothing.id = u"h"_s;

    // Rounds up twice: 0.000005 becomes 0.00001, and half of that, again 0.000005, becomes 0.00001
    // once more. The VAT of 0.0000014 then rounds to 0.
    LineDraft rounding = line(u"i"_s, "0.5", "0.000005", {calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14"))});

    // Taxes are expected in draft order even where one depends on a later entry. In the second row
    // T3 adds 5, T2 is 10% of 105 = 10.5, VAT is 14% of 115.5 = 16.17, and T4 takes off 1% of 100,
    // leaving 130.67.
    const LineCase cases[] = {
        {"worked example: discount rate and VAT", discounted, "10.12346", "30.37038", "3.03704", "27.33334", "0",
         {u"T1=3.82667@14"_s}, "31.16001"},
        {"worked example: bases after earlier passes", ordered, "100", "100", "0", "100", "0",
         {u"T4=1@1"_s, u"T1=16.17@14"_s, u"T2=10.5@10"_s, u"T3=5@0"_s}, "130.67"},
        {"all groups", allGroups, "100", "200", "0", "200", "5",
         {u"T1=33.11@14"_s, u"T2=21.5@10"_s, u"T4=1.98@1"_s, u"T5=2@1"_s, u"T6=3@0"_s, u"T13=4@2"_s, u"T14=1@0"_s},
         "260.63"},
        {"by-subtype fee", bySubtype, "50", "50", "0", "50", "7",
         {u"T7=5@10"_s, u"T7=2@0"_s, u"T1=7.98@14"_s}, "64.98"},
        {"fixed VAT", fixedVat, "100", "100", "0", "100", "0", {u"T1=7.5@0"_s, u"T1=14@14"_s}, "114"},
        {"lower-case codes", lowerCase, "100", "100", "0", "100", "0", {u"t3=5@0"_s, u"t1=14.7@14"_s}, "119.7"},
        {"unknown tax type", unknownType, "100", "100", "0", "100", "0", {u"T99=0@5"_s}, "100"},
        {"missing numbers count as 0", nothing, "0", "0", "0", "0", "0", {}, "0"},
        {"tiny amounts round half away from zero", rounding, "0.00001", "0.00001", "0", "0.00001", "0",
         {u"T1=0@14"_s}, "0.00001"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CalculatedLine l = invoiceCalculator().calculateLine(c.draft);
        EXPECT_EQ(l.lineId, c.draft.id);
        EXPECT_EQ(l.amountEGP.toString(), QString::fromLatin1(c.amountEGP));
        EXPECT_EQ(l.salesTotal.toString(), QString::fromLatin1(c.salesTotal));
        EXPECT_EQ(l.discountAmount.toString(), QString::fromLatin1(c.discountAmount));
        EXPECT_EQ(l.netTotal.toString(), QString::fromLatin1(c.netTotal));
        EXPECT_EQ(l.totalTaxableFees.toString(), QString::fromLatin1(c.totalTaxableFees));
        EXPECT_EQ(taxAmounts(l), c.taxes);
        EXPECT_EQ(l.total.toString(), QString::fromLatin1(c.total));
        // Every computed amount carries at most five decimals.
        for (const Decimal *amount : {&l.amountEGP, &l.salesTotal, &l.discountAmount, &l.netTotal, &l.total})
            EXPECT_LE(amount->fractionDigits(), 5);
    }
}

TEST(InvoiceCalculator, RoundsHalfAwayFromZeroWithoutPadding)
{
    // 2.345674999 must give 2.34567 in a single rounding; going through six places first would
    // make it 2.345675 and then 2.34568.
    const struct
    {
        const char *unitPrice;
        const char *amountEGP;
        int scale; // as kept: never padded to five places
    } cases[] = {
        {"0.000005", "0.00001", 5},  {"-0.000005", "-0.00001", 5}, {"2.345675", "2.34568", 5},
        {"-2.345675", "-2.34568", 5}, {"2.345674999", "2.34567", 5}, {"1.5", "1.5", 1},
        {"1.50", "1.5", 2},           {"7", "7", 0},
    };
    for (const auto &c : cases) {
        const CalculatedLine l = invoiceCalculator().calculateLine(line(u"x"_s, "1", c.unitPrice));
        EXPECT_EQ(l.amountEGP.toString(), QString::fromLatin1(c.amountEGP)) << c.unitPrice;
        // Scale is checked apart from the text because toString drops trailing zeros: 1.50 prints
        // as 1.5 but keeps scale 2.
        EXPECT_EQ(l.amountEGP.scale(), c.scale) << c.unitPrice;
    }
}

// Each line sells 2 × 100 = 200. A rate above 0 is used and the amount ignored, so 10% gives 20
// and not 50; a rate of 0 counts as not given, and the amount of 50 applies.
TEST(InvoiceCalculator, DiscountRateWinsOverDiscountAmount)
{
    const struct
    {
        std::optional<Decimal> rate;
        std::optional<Decimal> amount;
        const char *discount;
        const char *net;
    } cases[] = {
        {calculatorOd("10"), calculatorOd("50"), "20", "180"},   {calculatorOd("0"), calculatorOd("50"), "50", "150"},
        {std::nullopt, calculatorOd("50"), "50", "150"}, {calculatorOd("12.5"), std::nullopt, "25", "175"},
        {std::nullopt, calculatorOd("0.123456"), "0.12346", "199.87654"},
    };
    for (const auto &c : cases) {
        LineDraft l = line(u"x"_s, "2", "100");
        l.discountRate = c.rate;
        l.discountAmount = c.amount;
        const CalculatedLine r = invoiceCalculator().calculateLine(l);
        EXPECT_EQ(r.discountAmount.toString(), QString::fromLatin1(c.discount));
        EXPECT_EQ(r.netTotal.toString(), QString::fromLatin1(c.net));
        EXPECT_EQ(r.discountRate, c.rate.value_or(Decimal()));
    }
}

TEST(InvoiceCalculator, ForeignLinesConvertAtTheirExchangeRate)
{
    // The rate must enter the product unrounded: 2.5 × 48.1234567 = 120.30864175 gives 120.30864,
    // while a rate first rounded to 48.12346 would give 120.30865.
    const struct
    {
        QString currency;
        std::optional<Decimal> exchangeRate;
        bool foreign;
        const char *amountEGP;
    } cases[] = {
        {u"USD"_s, calculatorOd("50.123456"), true, "125.30864"}, // 2.5 × 50.123456, exact at five places
        {u"usd"_s, calculatorOd("48.1234567"), true, "120.30864"},
        {u"EUR"_s, std::nullopt, true, "0"},            // no rate: no value, for the validator to flag
        {u"EGP"_s, calculatorOd("50"), false, "2.5"},             // a rate on a local line is ignored
        {u"egp"_s, std::nullopt, false, "2.5"},
        // One normalisation for calculator, validator and document: blanks do not make a currency.
        {u" EGP "_s, std::nullopt, false, "2.5"},
        {u"\tegp"_s, calculatorOd("50"), false, "2.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.currency.toStdString());
        LineDraft l = line(u"x"_s, "2", "2.5");
        l.currencySold = c.currency;
        l.exchangeRate = c.exchangeRate;
        const CalculatedLine r = invoiceCalculator().calculateLine(l);
        EXPECT_EQ(r.amountEGP.toString(), QString::fromLatin1(c.amountEGP));
        // A foreign line reports its price in the sold currency and its rate, 0 if missing; a
        // local line leaves both without a value, even when the draft holds a rate.
        if (c.foreign) {
            EXPECT_EQ(r.amountSold, calculatorOd("2.5"));
            EXPECT_EQ(r.currencyExchangeRate, c.exchangeRate.value_or(Decimal()));
        } else {
            EXPECT_EQ(r.amountSold, std::nullopt);
            EXPECT_EQ(r.currencyExchangeRate, std::nullopt);
        }
    }
}

TEST(InvoiceCalculator, NegativeInputsGiveNegativeResults)
{
    // 10.000005 rounds to 10.00001 before the multiplication, so sales are -20.00002 and not
    // -20.00001.
    LineDraft l = line(u"x"_s, "-2", "10.000005", {calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14"))});
    const CalculatedLine r = invoiceCalculator().calculateLine(l);
    EXPECT_EQ(r.amountEGP, d("10.00001"));
    EXPECT_EQ(r.salesTotal, d("-20.00002"));
    EXPECT_EQ(r.taxes[0].amount, d("-2.8")); // -2.8000028
    EXPECT_EQ(r.total, d("-22.80002"));
}

// Document totals add up amounts already rounded per line, so they agree with the figures the
// lines themselves show.
TEST(InvoiceCalculator, DocumentTotalsSumTheRoundedLines)
{
    InvoiceDraft draft;
    draft.lines = {
        line(u"1"_s, "3", "10.123456", {calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14")), calculatorTax(u"T2"_s, u"Tbl01"_s, calculatorOd("5"))}),
        line(u"2"_s, "1", "100",
             {calculatorTax(u"T2"_s, u"Tbl01"_s, calculatorOd("10")), calculatorTax(u"t1"_s, u"V009"_s, calculatorOd("14")), calculatorTax(u"T4"_s, u"W010"_s, calculatorOd("1")),
              calculatorTax(u"T99"_s, u"X"_s, calculatorOd("3"))}),
        line(u"3"_s, "1", "1.5", {calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14"))}),
    };
    draft.lines[0].discountRate = calculatorOd("10");
    // Lowers the second line's withholding base to 98.75 and also its total, but netAmount still
    // counts the full 100.
    draft.lines[1].itemsDiscount = calculatorOd("1.25");
    draft.extraDiscountAmount = calculatorOd("0.123456");

    const CalculatedInvoice r = invoiceCalculator().calculate(draft);
    ASSERT_EQ(r.lines.size(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(r.lines[i], invoiceCalculator().calculateLine(draft.lines[i]));

    // Line 1: net 27.33334, table 1.36667, VAT 14% of 28.70001 = 4.018; total 32.71801.
    // Line 2: table 10, "t1" 15.4, WHT 0.9875 -> 0.98750, total 100 + 25.4 - 1.25 - 0.9875 = 123.1625.
    // Line 3: VAT 0.21, total 1.71.
    EXPECT_EQ(r.lines[0].total, d("32.71801"));
    EXPECT_EQ(r.lines[1].total, d("123.1625"));
    EXPECT_EQ(r.lines[2].total, d("1.71"));
    EXPECT_EQ(r.totalSalesAmount, d("131.87038"));
    EXPECT_EQ(r.totalDiscountAmount, d("3.03704"));
    // 27.33334 + 100 + 1.5; the items discount and the extra discount reduce only the total
    // amounts, not this sum.
    EXPECT_EQ(r.netAmount, d("128.83334"));
    EXPECT_EQ(r.totalItemsDiscountAmount, d("1.25"));
    EXPECT_EQ(r.extraDiscountAmount, d("0.12346"));
    EXPECT_EQ(r.totalAmount, d("157.46705")); // 157.59051 - 0.12346

    // First appearance order; "t1" is its own entry; an all-zero type is still listed.
    const QList<TaxTotal> expected = {
        {u"T1"_s, d("4.228")},  {u"T2"_s, d("11.36667")}, {u"t1"_s, d("15.4")},
        {u"T4"_s, d("0.9875")}, {u"T99"_s, d("0")},
    };
    // T1 is 4.018 + 0.21 and T2 is 1.36667 + 10. T4 is listed as a positive amount although the
    // line total subtracts it.
    EXPECT_EQ(r.taxTotals, expected);
}

// The second line names T2 before T1, which must not change the order set by the first line.
TEST(InvoiceCalculator, TaxTotalsKeepTheOrderOfFirstAppearance)
{
    InvoiceDraft draft;
    draft.lines = {line(u"1"_s, "1", "10", {calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14")), calculatorTax(u"T2"_s, u"Tbl01"_s, calculatorOd("5"))}),
                   line(u"2"_s, "1", "10", {calculatorTax(u"T2"_s, u"Tbl01"_s, calculatorOd("5")), calculatorTax(u"T1"_s, u"V009"_s, calculatorOd("14"))})};
    const CalculatedInvoice r = invoiceCalculator().calculate(draft);
    ASSERT_EQ(r.taxTotals.size(), 2);
    EXPECT_EQ(r.taxTotals[0].taxType, u"T1"_s);
    EXPECT_EQ(r.taxTotals[1].taxType, u"T2"_s);
    EXPECT_EQ(r.taxTotals[1].amount, d("1"));
}

TEST(InvoiceCalculator, DraftWithoutLinesTotalsMinusTheExtraDiscount)
{
    InvoiceDraft draft;
    EXPECT_EQ(invoiceCalculator().calculate(draft), CalculatedInvoice::empty());

    draft.extraDiscountAmount = calculatorOd("12.345675");
    const CalculatedInvoice r = invoiceCalculator().calculate(draft);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.taxTotals.isEmpty());
    EXPECT_EQ(r.netAmount, Decimal());
    EXPECT_EQ(r.extraDiscountAmount, d("12.34568"));
    // With no lines to sum, the total is 0 minus the rounded discount, and it may go below zero.
    EXPECT_EQ(r.totalAmount, d("-12.34568"));
}
