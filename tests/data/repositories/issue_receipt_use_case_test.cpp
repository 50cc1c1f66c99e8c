/*
 * Exercises issuing, correcting and returning receipts through the use case, with the database
 * rows checked behind it. Receipts that must exist first are stored straight through the
 * repository by a helper that skips validation, so a test can set up lines the use case might
 * refuse. The return tests then change the status column by hand and ask what may still be
 * returned. Codes are compared trimmed and without regard to case, so the spelling in the test
 * data varies on purpose.
 */
#include "receipt_fixture.h"

#include "core/errors/failure.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

class IssueReceiptUseCaseTest : public ReceiptRepositoryTest
{
protected:
    // Stored without validation, as an import would leave it.
    LocalReceipt store(const PosProfile &profile, const ReceiptDraft &draft)
    {
        // The draft and profile are captured by value because the callback is moved into the
        // repository, which calls it later with the facts it has fixed for this receipt.
        ReceiptBuild build = [draft, profile](const ReceiptIssue &facts) {
            return receiptBuilder().issue(draft, receiptCalculator().calculate(draft), profile, facts);
        };
        return runTask(repository()->issue(profile, std::move(build)));
    }

    static ReceiptLineDraft line(const char *id, const char *code, const char *quantity, const char *price)
    {
        ReceiptLineDraft l = receiptLine(id, quantity, price);
        l.itemCode = QString::fromLatin1(code);
        return l;
    }
};

TEST_F(IssueReceiptUseCaseTest, ADraftWithErrorsIsRefusedWithThemAndNothingIsStored)
{
    const PosProfile profile = addDevice();
    ReceiptDraft empty;
    // The expected issues come from the validator itself, so the test holds whichever rules an
    // empty draft breaks.
    const QList<ValidationIssue> issues = useCase().validate(empty, profile);
    ASSERT_FALSE(issues.isEmpty());
    // Caught by hand rather than with EXPECT_THROW, as the issues and the message of the failure
    // are compared too.
    try {
        runTask(useCase().issue(empty, profile, std::nullopt));
        FAIL() << "an invalid draft was issued";
    } catch (const DraftInvalidFailure &failure) {
        EXPECT_EQ(failure.issues(), issues);
        EXPECT_EQ(failure.message(),
                  u"The document has "_s + QString::number(issues.size()) + u" validation error(s)"_s);
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM pos_receipts"_s), 0);
    // A refused draft must not use up a number: the device's chain still offers 1.
    EXPECT_EQ(runTask(pos()->chain(u"POS-1"_s)).nextSequence, 1);
}

TEST_F(IssueReceiptUseCaseTest, AValidDraftIsIssuedAndCorrected)
{
    const PosProfile profile = addDevice();
    ASSERT_EQ(useCase().validate(saleReceipt(), profile), QList<ValidationIssue>());
    const LocalReceipt sale = runTask(useCase().issue(saleReceipt(), profile, std::nullopt));
    EXPECT_EQ(stored(sale.uuid), sale);

    ReceiptDraft changed = saleReceipt();
    changed.lines[0].quantity = dec("3");
    const LocalReceipt correction = runTask(useCase().correct(sale, changed, profile));
    // A correction is a new receipt that points at the old uuid but keeps the old receipt number.
    EXPECT_EQ(correction.referenceOldUuid, sale.uuid);
    EXPECT_EQ(correction.receiptNumber, sale.receiptNumber);
}

TEST_F(IssueReceiptUseCaseTest, WhatIsLeftToReturnCountsValidAndCancelledReturnsOnly)
{
    const PosProfile profile = addDevice();
    ReceiptDraft saleDraft;
    // The code " ab " is sold twice, 2 at 10 and 3 at 12, so its lines must be added up to 5 under
    // one code.
    saleDraft.lines = {line("l1", " ab ", "2", "10"), line("l2", "cd", "5", "3"), line("l3", " ab ", "3", "12")};
    const LocalReceipt sale = store(profile, saleDraft);

    const auto returnOf = [&](const char *code, const char *quantity, const char *status) {
        ReceiptDraft r;
        r.type = ReceiptType::saleReturn;
        r.referenceUuid = sale.uuid;
        // The second line has a code the sale lacks; it must not appear in the result.
        r.lines = {line("l1", code, quantity, "12"), line("l2", "unknown", "9", "1")};
        const LocalReceipt stored = store(profile, r);
        runTask(db().execute(u"UPDATE pos_receipts SET status = ? WHERE uuid = ?"_s,
                             {QString::fromLatin1(status), stored.uuid}));
    };
    returnOf("AB", "1", "valid");
    returnOf("AB", "4", "invalid");
    returnOf("cd", "2", "cancelled");

    const std::optional<ReturnableSale> left = runTask(useCase().returnable(sale));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->type, ReceiptType::sale);
    EXPECT_EQ(left->dateTimeIssued, sale.dateTimeIssued);
    // AB: 5 sold less the valid return of 1 leaves 4, the invalid return of 4 not counting; 12 is
    // the price of the second line, both the later and the higher. CD: 5 less the cancelled 2
    // leaves 3.
    const QList<std::pair<QString, ReturnableLine>> expected = {{u"AB"_s, {dec("12"), dec("4")}},
                                                                {u"CD"_s, {dec("3"), dec("3")}}};
    EXPECT_EQ(left->lines, expected);

    // Returns beyond the sale leave nothing, and the return draft leaves that code out.
    returnOf("ab", "9", "submitted");
    // The submitted return counts as well: 5 - 1 - 9 is below zero and is reported as 0.
    const ReturnableSale none = *runTask(useCase().returnable(sale));
    EXPECT_EQ(none.line(u"AB"_s)->maxQuantity, dec("0"));
    const ReceiptDraft draft = IssueReceiptUseCase::returnDraftOf(sale, none, u"ret-1"_s);
    ASSERT_EQ(draft.lines.size(), 1);
    // The draft carries the code as the sale spelled it, not the upper-case form used for
    // matching.
    EXPECT_EQ(draft.lines[0].itemCode, u"cd"_s);
    EXPECT_EQ(draft.referenceUuid, sale.uuid);
    EXPECT_EQ(draft.type, ReceiptType::saleReturn);
}

TEST_F(IssueReceiptUseCaseTest, NothingIsReturnableFromAReturnOrAnUnknownType)
{
    const PosProfile profile = addDevice();
    LocalReceipt r = store(profile, saleReceipt());
    // Only the copy in memory changes; the stored row is still a sale, so the answer has to follow
    // the receipt passed in.
    r.typeCode = u"R"_s;
    EXPECT_FALSE(runTask(useCase().returnable(r)));
    r.typeCode = u"zz"_s;
    EXPECT_FALSE(runTask(useCase().returnable(r)));
}

} // namespace
