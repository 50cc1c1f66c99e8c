/*
 * Checks how the editor's first state is built from its arguments: an empty draft, a stored
 * receipt, a saved draft or a document fetched from the authority. Sources are put in place first,
 * by issuing receipts or writing drafts straight to the repository; then the editor is opened and
 * its state or failure read. A failed start leaves its exception in the watched entry, and two
 * helpers rethrow it to read its message and its type. The tests build on one device and one
 * issued sale made by the constructor.
 */
#include "receipt_editor_fixture.h"

#include "domain/services/draft_factory.h"

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;

// Rethrowing is the way to look inside an exception_ptr. Null gives an empty string, so a start
// that wrongly succeeds fails the message comparison.
QString messageOf(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Matches as a catch clause does, so a base type also accepts the types derived from it. Null
// gives false.
template<typename F>
bool holds(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const F &) {
        return true;
    } catch (...) {
    }
    return false;
}

class ReceiptEditorStartTest : public test::ReceiptEditorTest
{
protected:
    // The device has to be stored before the sale, which is issued on it.
    ReceiptEditorStartTest()
    {
        PosProfile p = test::receiptProfile();
        p.serial = u"POS-1"_s;
        device = saveDevice(p);
        sale = storeReceipt(test::saleReceipt(), device);
    }

    // Takes the same three steps as a real return: ask what is still returnable, draft from that,
    // then issue against it. The sale must still be returnable, since the answer is dereferenced
    // unchecked.
    LocalReceipt storeReturnOf(const LocalReceipt &of)
    {
        auto issuer = c().read(r().issueReceiptProvider);
        const std::optional<ReturnableSale> returnable = runTask(issuer->returnable(of));
        ReceiptDraft d = IssueReceiptUseCase::returnDraftOf(of, *returnable, DraftFactory::newId());
        return runTask(issuer->issue(d, device, returnable));
    }

    // Writes through the repository and not the editor, so a test can store a draft that is
    // incomplete or points to an unknown sale.
    void saveDraft(const ReceiptDraft &draft)
    {
        runTask(c().read(r().receiptDraftRepositoryProvider)->save(draft, u"EGP"_s, u"0"_s));
    }

    PosProfile device;
    LocalReceipt sale;
};

// The seven ways in, each with what it carries.
TEST_F(ReceiptEditorStartTest, EachModeStartsFromItsSource)
{
    ReceiptDraft savedSale = test::saleReceipt();
    savedSale.id = u"saved-sale"_s;
    savedSale.type = ReceiptType::retail; // saved under another industry
    saveDraft(savedSale);
    ReceiptDraft savedReturn = IssueReceiptUseCase::returnDraftOf(
        sale, *runTask(c().read(r().issueReceiptProvider)->returnable(sale)), u"saved-return"_s);
    saveDraft(savedReturn);

    struct Row
    {
        const char *name;
        ReceiptEditorArgs args;
        // The mode expected in the state. It differs from the one in the arguments for saved
        // drafts, which open as the sale or return they hold.
        ReceiptEditorMode mode;
        // The type expected after the start: the draft stored as retail comes back as a sale.
        ReceiptType type;
        bool saved;
        // Whether the source receipt stays attached: it does for a return and a correction, but a
        // copy keeps only its number.
        bool base;
        bool returnable;
        std::optional<QString> sourceNumber;
    };
    using M = ReceiptEditorMode;
    const Row rows[] = {
        {"sale", {M::sale, {}}, M::sale, ReceiptType::sale, false, false, false, {}},
        {"return of a sale", {M::returnOf, sale.uuid}, M::returnOf, ReceiptType::saleReturn, false, true, true, {}},
        {"return without reference", {M::returnWithoutReference, {}}, M::returnWithoutReference,
         ReceiptType::returnWithoutReference, false, false, false, {}},
        {"correction", {M::correction, sale.uuid}, M::correction, ReceiptType::sale, false, true, false, {}},
        {"copy", {M::copy, sale.uuid}, M::copy, ReceiptType::sale, false, false, false, sale.receiptNumber},
        {"saved sale", {M::saved, u"saved-sale"_s}, M::sale, ReceiptType::sale, true, false, false, {}},
        {"saved return", {M::saved, u"saved-return"_s}, M::returnOf, ReceiptType::saleReturn, true, true, true, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto controller = open(row.args);
        const ReceiptEditorState &s = state(controller);
        EXPECT_EQ(s.mode, row.mode);
        EXPECT_EQ(s.draft.type, row.type);
        EXPECT_EQ(s.saved, row.saved);
        EXPECT_EQ(s.baseReceipt.has_value(), row.base);
        EXPECT_EQ(s.returnableSale.has_value(), row.returnable);
        EXPECT_EQ(s.sourceNumber, row.sourceNumber);
        // Stops the test here if there is no device, because the next line dereferences it.
        ASSERT_TRUE(s.pos);
        EXPECT_EQ(s.pos->serial, u"POS-1"_s);
        EXPECT_FALSE(s.showAll || s.issuing || s.failure || s.issued);
        // Recalculated: the lines carry their amounts.
        EXPECT_EQ(s.calc.lines.size(), s.draft.lines.size());
        // A saved draft goes on under its own id, while a draft made from a receipt must not reuse
        // that receipt's uuid.
        if (row.args.mode == M::saved) {
            EXPECT_EQ(s.draft.id, *row.args.id);
        } else if (row.args.id) {
            EXPECT_NE(s.draft.id, *row.args.id);
        }
        switch (row.args.mode) {
        case M::returnOf:
            EXPECT_EQ(s.draft.referenceUuid, sale.uuid);
            ASSERT_EQ(s.draft.lines.size(), 1);
            EXPECT_EQ(s.draft.lines[0].id, u"l1"_s); // the sale's line ids
            break;
        case M::copy:
            ASSERT_EQ(s.draft.lines.size(), 1);
            // A copy gets new line ids, unlike a return, whose lines must be found again in the
            // sale.
            EXPECT_NE(s.draft.lines[0].id, u"l1"_s);
            EXPECT_EQ(s.draft.lines[0].id.size(), 36);
            break;
        case M::sale:
        case M::returnWithoutReference:
            EXPECT_TRUE(s.draft.lines.isEmpty());
            EXPECT_EQ(s.draft.currency, u"EGP"_s);
            EXPECT_EQ(s.draft.paymentMethod, PaymentMethod::cash);
            break;
        default:
            break;
        }
        // Drops the watch, so the entry of this row is let go before the next one opens.
        close(row.args);
    }
}

TEST_F(ReceiptEditorStartTest, AStartRefusesWhatItCannotOpen)
{
    const LocalReceipt aReturn = storeReturnOf(sale);
    ReceiptDraft orphan = IssueReceiptUseCase::returnDraftOf(
        sale, *runTask(c().read(r().issueReceiptProvider)->returnable(sale)), u"orphan"_s);
    // The draft itself is stored and found; only the sale it refers to is missing. Its row
    // therefore expects the receipt message and not the draft one.
    orphan.referenceUuid = QString(64, u'a');
    saveDraft(orphan);

    using M = ReceiptEditorMode;
    struct Row
    {
        const char *name;
        ReceiptEditorArgs args;
        bool notFound; // else invalid input
        QString message;
    };
    // An unknown source is a not-found failure. The two rows on a stored return find their receipt
    // and are refused for its type, so they expect invalid input.
    const Row rows[] = {
        {"return of an unknown receipt", {M::returnOf, QString(64, u'f')}, true, u"Receipt not found"_s},
        {"correction of an unknown receipt", {M::correction, QString(64, u'f')}, true, u"Receipt not found"_s},
        {"return of a return", {M::returnOf, aReturn.uuid}, false, u"Only sales can be returned"_s},
        {"copy of a return of a sale", {M::copy, aReturn.uuid}, false, u"Returns are made from their sale"_s},
        {"unknown draft", {M::saved, u"nope"_s}, true, u"Receipt draft not found"_s},
        {"saved return of a sale not stored", {M::saved, u"orphan"_s}, true, u"Receipt not found"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::exception_ptr error = startFailure(row.args);
        EXPECT_EQ(messageOf(error), row.message);
        EXPECT_TRUE(row.notFound ? holds<NotFoundFailure>(error) : holds<InvalidInputFailure>(error));
        close(row.args);
    }
}

// A copy of a receipt known only to the authority comes from its raw document.
TEST_F(ReceiptEditorStartTest, ACopyOfAnUnstoredReceiptIsReadFromTheAuthority)
{
    // Two lines, so the new ids can be compared with each other as well as with the old ones.
    ReceiptDraft two = test::saleReceipt();
    two.lines.append(test::receiptLine("l2", "1", "10"));
    const LocalReceipt elsewhere = storeReceipt(two, device);
    // Issuing first gives a complete document and number to compare with; deleting the row then
    // leaves them known only to this test and the fake authority.
    sql(u"DELETE FROM pos_receipts WHERE uuid = '"_s + elsewhere.uuid + u"'"_s);
    api.setReply(test::FakeReceiptApi::Endpoint::raw,
                 test::FakeReply::json(200, nlohmann::ordered_json{{"rawDocument", elsewhere.json.toStdString()}}));

    const auto controller = open({ReceiptEditorMode::copy, elsewhere.uuid});
    const ReceiptEditorState &s = state(controller);
    EXPECT_EQ(s.sourceNumber, elsewhere.receiptNumber);
    ASSERT_EQ(s.draft.lines.size(), 2);
    EXPECT_NE(s.draft.lines[0].id, u"l1"_s);
    EXPECT_NE(s.draft.lines[1].id, u"l2"_s);
    EXPECT_NE(s.draft.lines[0].id, s.draft.lines[1].id);
    EXPECT_EQ(s.draft.lines[1].description, two.lines[1].description);
    EXPECT_EQ(s.draft.buyer.name, u"Amr"_s);

    // Not stored either, so this start also has to ask the authority, which now answers with an
    // error.
    const ReceiptEditorArgs failing{ReceiptEditorMode::copy, QString(64, u'b')};
    api.setReply(test::FakeReceiptApi::Endpoint::raw,
                 test::FakeReply::json(400, nlohmann::ordered_json{
                                                {"error", {{"code", "BadRequest"}, {"message", "Malformed uuid"}}}}));
    const std::exception_ptr error = startFailure(failing);
    EXPECT_TRUE(holds<Failure>(error));
    // The authority's refusal must come through as itself and not be reported as a missing
    // receipt.
    EXPECT_NE(messageOf(error), u"Receipt not found"_s);
}

TEST_F(ReceiptEditorStartTest, AReopenedDraftShowsOnlyItsLineProblems)
{
    ReceiptDraft d = test::saleReceipt();
    d.id = u"with-problems"_s;
    d.buyer.type = PartyType::business; // needs an id
    // The first line lacks its price and the second its item code, so both have a problem besides
    // the buyer's.
    d.lines[0].unitPrice.reset();
    ReceiptLineDraft second = test::receiptLine("l2", "1", "5");
    second.itemCode.clear();
    d.lines.append(second);
    saveDraft(d);

    const auto controller = open({ReceiptEditorMode::saved, d.id});
    const ReceiptEditorState &s = state(controller);
    // Sorts the errors by path: those of lines are collected to compare with the touched set,
    // those of the buyer only noted.
    QSet<QString> lineErrors;
    bool buyerError = false;
    for (const ValidationIssue &issue : s.errors()) {
        if (issue.path.startsWith(u"lines."))
            lineErrors.insert(issue.path);
        buyerError = buyerError || issue.path.startsWith(u"buyer.");
    }
    // Without a real buyer error, finding it hidden at the end would prove nothing.
    ASSERT_TRUE(buyerError);
    EXPECT_TRUE(s.lineHasVisibleErrors(u"l1"_s));
    EXPECT_TRUE(s.lineHasVisibleErrors(u"l2"_s));
    // Exactly the line errors are marked as touched, which is what makes them visible on opening;
    // the buyer's stays out.
    EXPECT_EQ(s.touched, lineErrors);
    EXPECT_FALSE(s.visibleIssue(u"buyer.id"_s));
}

TEST_F(ReceiptEditorStartTest, ACorrectionOfAnUnknownDeviceHasNoPos)
{
    PosProfile other = test::receiptProfile();
    other.serial = u"POS-9"_s;
    auto pos = c().read(r().posRepositoryProvider);
    // Stored without credentials, and only so that a receipt can be issued on it.
    runTask(pos->save(other, std::nullopt));
    const LocalReceipt issued = storeReceipt(test::saleReceipt(), other);
    // The receipt outlives its device, so the correction finds a serial that no stored profile
    // has.
    runTask(pos->remove(u"POS-9"_s));

    const auto controller = open({ReceiptEditorMode::correction, issued.uuid});
    const ReceiptEditorState &s = state(controller);
    // The editor does not fall back to POS-1, although that one is stored as this device.
    EXPECT_FALSE(s.pos);
    EXPECT_TRUE(s.issues.isEmpty());
    // With no device, issuing ends without a receipt and without an exception.
    EXPECT_EQ(runTask(controller->issue()), std::nullopt);
    // The constructor's sale and the one issued above; the correction added none.
    EXPECT_EQ(storedReceipts(), 2);
}

} // namespace
} // namespace ravlo
