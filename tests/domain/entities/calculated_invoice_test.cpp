/*
 * Pins down the shared empty invoice, which has no lines and zero totals, and the search for a
 * line by its id.
 */
#include "domain/entities/calculated_invoice.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(CalculatedInvoice, EmptyIsOneSharedInstanceWithZeroTotals)
{
    const CalculatedInvoice &empty = CalculatedInvoice::empty();
    // Compares addresses, so a new but equal object on each call would fail.
    EXPECT_EQ(&empty, &CalculatedInvoice::empty());
    EXPECT_TRUE(empty.lines.isEmpty());
    EXPECT_TRUE(empty.taxTotals.isEmpty());
    for (const Decimal *amount : {&empty.totalSalesAmount, &empty.totalDiscountAmount, &empty.netAmount,
                                  &empty.extraDiscountAmount, &empty.totalItemsDiscountAmount, &empty.totalAmount})
        EXPECT_TRUE(amount->isZero());
}

TEST(CalculatedInvoice, LineFindsTheFirstLineWithThatId)
{
    CalculatedInvoice invoice;
    // Two lines share the id "b", with quantities 2 and 3; getting 2 back below shows that the
    // search stops at the first match.
    for (const auto &[id, quantity] : {std::pair{u"a"_s, 1}, std::pair{u"b"_s, 2}, std::pair{u"b"_s, 3}}) {
        CalculatedLine line;
        line.lineId = id;
        line.quantity = Decimal(quantity);
        invoice.lines.append(line);
    }
    ASSERT_TRUE(invoice.line(u"b"));
    EXPECT_EQ(invoice.line(u"b")->quantity, Decimal(2));
    EXPECT_FALSE(invoice.line(u"c"));
    EXPECT_FALSE(CalculatedInvoice::empty().line(u"a"));
}
