/*
 * Checks the life of a receipt draft in the editor: following the device's profile, autosaving,
 * issuing, and closing at awkward moments. The tests drive a real controller over a test database
 * and read the outcome from its state, the stored rows and the requests that reached the fake API.
 * Failures are provoked by SQL triggers that abort one kind of statement and are dropped again
 * where a retry has to succeed. Since profile changes and autosaves arrive later, expected changes
 * are polled for with a time limit, and expected silence is checked after a fixed wait.
 */
#include "receipt_editor_fixture.h"

#include "support/log_capture.h"
#include "support/time_scale.h"

#include <QSignalSpy>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using test::dec;
using test::runTask;

// A complete, valid general sale in place of the draft, keeping its id and type.
ReceiptDraft completed(ReceiptDraft d)
{
    // Id and type have to survive: the id ties the draft to its stored row, and the type was set
    // from the device profile.
    ReceiptDraft sale = test::saleReceipt();
    sale.id = d.id;
    sale.type = d.type;
    return sale;
}

class ReceiptEditorEditingTest : public test::ReceiptEditorTest
{
protected:
    PosProfile device(ReceiptIndustry industry = ReceiptIndustry::general,
                      PaymentMethod method = PaymentMethod::cash)
    {
        // The serial is fixed, so calling this again replaces the profile of the same device
        // instead of adding a second one.
        PosProfile p = test::receiptProfile();
        p.serial = u"POS-1"_s;
        p.industry = industry;
        p.defaultPaymentMethod = method;
        return saveDevice(p);
    }

    // A saved, valid sale draft opened in the editor.
    std::shared_ptr<ReceiptEditorController> openSaved(const QString &id = u"draft-1"_s)
    {
        ReceiptDraft d = test::saleReceipt();
        d.id = id;
        // The draft is stored before the editor opens, so the controller starts in saved mode with
        // autosave already on.
        runTask(c().read(r().receiptDraftRepositoryProvider)->save(d, u"EGP"_s, u"114"_s));
        return open({ReceiptEditorMode::saved, id});
    }

    static void rename(const std::shared_ptr<ReceiptEditorController> &controller, const QString &name)
    {
        // The path passed along names the edited field, as a real input field would.
        controller->edit(
            [name](ReceiptDraft d) {
                d.buyer.name = name;
                return d;
            },
            u"buyer.name"_s);
    }
};

TEST_F(ReceiptEditorEditingTest, ThisDevicesProfileIsFollowedUntilTheReceiptIsIssued)
{
    const auto controller = open({ReceiptEditorMode::sale, {}});
    EXPECT_FALSE(state(controller).pos);
    EXPECT_TRUE(state(controller).issues.isEmpty());
    EXPECT_EQ(runTask(controller->issue()), std::nullopt); // nothing without a POS

    // The first profile: its sale type and its payment method, and validation starts.
    device(ReceiptIndustry::coffeeRestaurant, PaymentMethod::visa);
    // The profile reaches the open editor through the event loop, hence the polling.
    ASSERT_TRUE(test::waitUntil([&] { return state(controller).pos.has_value(); }, 5000));
    EXPECT_EQ(state(controller).draft.type, ReceiptType::coffeeRestaurant);
    EXPECT_EQ(state(controller).draft.paymentMethod, PaymentMethod::visa);
    EXPECT_FALSE(state(controller).issues.isEmpty()); // no lines

    // A later profile retypes the sale but keeps the method chosen.
    controller->edit([](ReceiptDraft d) {
        // Setting the method by hand marks the difference between the two profiles: the first one
        // supplied visa, while the later giftCard must not overwrite points.
        d.paymentMethod = PaymentMethod::points;
        return d;
    });
    device(ReceiptIndustry::retail, PaymentMethod::giftCard);
    ASSERT_TRUE(test::waitUntil([&] { return state(controller).draft.type == ReceiptType::retail; }, 5000));
    EXPECT_EQ(state(controller).draft.paymentMethod, PaymentMethod::points);

    // Neither a removed profile nor one after the issue changes anything.
    controller->edit([](ReceiptDraft d) {
        // The draft becomes complete but keeps its retail type, so the check after the issue can
        // tell whether the banking profile got through.
        d = completed(d);
        d.deliveryMode = DeliveryMode::fromCompany;
        return d;
    });
    ASSERT_TRUE(state(controller).errors().isEmpty()) << state(controller).errors().first().path.toStdString();
    ASSERT_TRUE(runTask(controller->issue()));
    device(ReceiptIndustry::banking);
    // Nothing is expected to happen, so there is no condition to poll for; the wait gives a wrong
    // update time to show up.
    QTest::qWait(200);
    EXPECT_EQ(state(controller).draft.type, ReceiptType::retail);
    EXPECT_EQ(state(controller).pos->industry, ReceiptIndustry::retail);
    runTask(c().read(r().posRepositoryProvider)->remove(u"POS-1"_s));
    QTest::qWait(200);
    EXPECT_TRUE(state(controller).pos);
}

TEST_F(ReceiptEditorEditingTest, ACorrectionIgnoresThisDevicesProfileAndIsNeverStored)
{
    const LocalReceipt sale = storeReceipt(test::saleReceipt(), device());
    const auto controller = open({ReceiptEditorMode::correction, sale.uuid});
    // Counted after the setup, so that any later difference comes from the correction itself.
    const std::int64_t before = draftWrites();
    device(ReceiptIndustry::retail);
    QTest::qWait(200);
    EXPECT_EQ(state(controller).draft.type, ReceiptType::sale);
    EXPECT_EQ(state(controller).pos->industry, ReceiptIndustry::general);
    // The edit leaves a change pending, so the explicit save, the autosave and the closing each
    // have something they could wrongly write.
    rename(controller, u"Mona"_s);
    runTask(controller->saveDraft());
    EXPECT_FALSE(state(controller).saved);
    close({ReceiptEditorMode::correction, sale.uuid});
    QTest::qWait(100);
    EXPECT_EQ(draftWrites(), before);
}

TEST_F(ReceiptEditorEditingTest, AutosaveWritesOnceAfterThePauseAndOnClosing)
{
    device();
    const auto controller = openSaved();
    const std::int64_t before = draftWrites();
    rename(controller, u"A"_s);
    // Each edit restarts the pause: 300, 300 and 500 ms add up to 1100 ms without a write. A pause
    // that really lasted too long could let the autosave run rightly, so the test is then skipped
    // rather than failed.
    bool keptUp = test::pausedWithin(300, 760);
    rename(controller, u"B"_s);
    keptUp = test::pausedWithin(300, 760) && keptUp;
    rename(controller, u"C"_s);
    keptUp = test::pausedWithin(500, 760) && keptUp;
    if (!keptUp)
        GTEST_SKIP() << "the machine overslept a pause between the edits";
    EXPECT_EQ(draftWrites(), before);
    ASSERT_TRUE(test::waitUntil([&] { return draftWrites() > before; }, 2000));
    // The extra wait would reveal a second write; the three edits must end up as a single one
    // holding the last name.
    QTest::qWait(100);
    EXPECT_EQ(draftWrites(), before + 1);
    EXPECT_EQ(storedDraft(u"draft-1"_s)->draft.buyer.name, u"C"_s);

    // Closing 300 ms after an edit still stores it.
    rename(controller, u"D"_s);
    QTest::qWait(300);
    // Closing comes before the pause is over, so the write has to come from the disposal. The
    // count of before + 2 shows that the timer does not write the change once more.
    close({ReceiptEditorMode::saved, u"draft-1"_s});
    ASSERT_TRUE(test::waitUntil([&] { return draftWrites() == before + 2; }, 2000));
    EXPECT_EQ(storedDraft(u"draft-1"_s)->draft.buyer.name, u"D"_s);
}

// The first save marks the draft saved before it writes; the currency is stored upper-cased.
TEST_F(ReceiptEditorEditingTest, SavingOnRequestTurnsAutosaveOn)
{
    device();
    const auto controller = open({ReceiptEditorMode::sale, {}});
    controller->edit([](ReceiptDraft d) {
        // The leading space is part of the check: " usd" is stored trimmed as well as upper-cased,
        // "USD".
        d.currency = u" usd"_s;
        return d;
    });
    EXPECT_FALSE(state(controller).saved);
    // The coroutine runs up to its first suspension as soon as it is called, so the saved flag can
    // be checked before the task is awaited.
    auto saving = controller->saveDraft();
    EXPECT_TRUE(state(controller).saved);
    runTask(std::move(saving));
    const QString id = state(controller).draft.id;
    EXPECT_EQ(storedDraft(id)->currency, u"USD"_s);
    // No save is requested this time, so the new name can reach the database through autosave
    // alone.
    rename(controller, u"Later"_s);
    ASSERT_TRUE(test::waitUntil([&] { return storedDraft(id)->draft.buyer.name == u"Later"_s; }, 2000));
}

// A failed autosave is told, and the change stays pending for the disposal.
TEST_F(ReceiptEditorEditingTest, AFailedAutosaveIsSignalledAndWrittenOnClosing)
{
    device();
    const auto controller = openSaved();
    QSignalSpy failures(controller.get(), &ReceiptEditorController::autosaveFailed);
    // The draft's row exists already, so saving it again is an update, and the trigger aborts it.
    sql(u"CREATE TRIGGER refuse_drafts BEFORE UPDATE ON receipt_drafts BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    rename(controller, u"Kept"_s);
    ASSERT_TRUE(failures.wait(test::scaled(3000)));
    EXPECT_EQ(storedDraft(u"draft-1"_s)->draft.buyer.name, u"Amr"_s.prepend(u' ').append(u' '));
    // The trigger has to be gone before the closing, whose write would otherwise be refused too.
    sql(u"DROP TRIGGER refuse_drafts"_s);
    close({ReceiptEditorMode::saved, u"draft-1"_s});
    EXPECT_TRUE(test::waitUntil([&] { return storedDraft(u"draft-1"_s)->draft.buyer.name == u"Kept"_s; }, 2000));
}

TEST_F(ReceiptEditorEditingTest, EditsDuringAndAfterAnIssueAreDropped)
{
    device();
    const auto controller = openSaved();
    // The call itself already sets the issuing flag, before the task is awaited. Both the edit and
    // the second issue below rely on meeting that state.
    auto issuing = controller->issue();
    EXPECT_TRUE(state(controller).issuing);
    rename(controller, u"During"_s);
    EXPECT_EQ(runTask(controller->issue()), std::nullopt); // a second call while one runs
    const std::optional<LocalReceipt> issued = runTask(std::move(issuing));
    ASSERT_TRUE(issued);
    rename(controller, u"After"_s);
    controller->addLine(test::receiptLine("x", "1", "1"));
    // The spaces come from the sample sale, so this is the untouched original and not a renamed
    // buyer.
    EXPECT_EQ(state(controller).draft.buyer.name, u" Amr "_s);
    EXPECT_EQ(state(controller).draft.lines.size(), 1);
    EXPECT_EQ(storedReceipts(), 1);
    // The issued draft is gone, and closing does not bring it back.
    close({ReceiptEditorMode::saved, u"draft-1"_s});
    QTest::qWait(100);
    EXPECT_FALSE(storedDraft(u"draft-1"_s));
}

// An editor closed while it issues: the receipt is stored and sent, its draft deleted, nothing
// is published to the gone editor.
TEST_F(ReceiptEditorEditingTest, AnIssueOutlivesItsEditor)
{
    device();
    std::weak_ptr<ReceiptEditorController> gone;
    // The task lives outside the inner block, because it must go on after the controller pointer
    // in the block is gone.
    std::optional<QCoro::Task<std::optional<LocalReceipt>>> issuing;
    {
        const auto controller = openSaved();
        gone = controller;
        rename(controller, u"Pending"_s);
        issuing.emplace(controller->issue());
    }
    close({ReceiptEditorMode::saved, u"draft-1"_s});
    // The running issue must not keep the controller alive: it expires on closing, although the
    // task has not finished.
    EXPECT_TRUE(gone.expired());
    const std::optional<LocalReceipt> issued = runTask(std::move(*issuing));
    ASSERT_TRUE(issued);
    EXPECT_EQ(storedReceipts(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return api.submissions() > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(storedDraft(u"draft-1"_s)); // the pending edit was not written back
}

TEST_F(ReceiptEditorEditingTest, AnIssueStoresAChainedPendingReceiptAndSendsIt)
{
    const PosProfile pos = device();
    // An earlier receipt of the same device becomes the chain head that the issued one has to
    // point to.
    const LocalReceipt first = storeReceipt(test::saleReceipt(), pos);
    const auto controller = openSaved();
    const std::optional<LocalReceipt> issued = runTask(controller->issue());
    ASSERT_TRUE(issued);
    EXPECT_EQ(issued->previousUuid, first.uuid);
    EXPECT_EQ(issued->status, LocalReceiptStatus::pending);
    EXPECT_EQ(state(controller).issued->uuid, issued->uuid);
    EXPECT_FALSE(state(controller).issuing);
    EXPECT_FALSE(storedDraft(u"draft-1"_s));
    ASSERT_TRUE(test::waitUntil([&] { return api.submissions() > 0; }, 5000));
    bool carried = false;
    // The other receipt is pending as well, so a submission alone proves little; the requests are
    // searched for the uuid just issued.
    for (const auto &request : authority.requests())
        carried = carried || test::FakeReceiptApi::uuidsOf(request).contains(issued->uuid);
    EXPECT_TRUE(carried);

    // A new sale after it: blank, unsaved, on this device.
    controller->newSale();
    const ReceiptEditorState &s = state(controller);
    EXPECT_EQ(s.mode, ReceiptEditorMode::sale);
    EXPECT_FALSE(s.saved || s.issued || s.showAll || s.baseReceipt);
    EXPECT_TRUE(s.draft.lines.isEmpty());
    // A fresh id keeps the new sale from writing over the row of the draft before it.
    EXPECT_NE(s.draft.id, u"draft-1"_s);
    EXPECT_EQ(s.pos->serial, u"POS-1"_s);
}

TEST_F(ReceiptEditorEditingTest, RefusalsAndFailuresOfAnIssueAreKeptInTheState)
{
    const PosProfile pos = device();
    // This receipt is the base of the return further down, and it is the 1 in the receipt count.
    const LocalReceipt sale = storeReceipt(test::saleReceipt(), pos);

    // Errors of the live validation: only everything shown, nothing sent to the engine.
    const auto blank = open({ReceiptEditorMode::sale, {}});
    // The blank sale has no lines, so its live issues contain errors and the issue ends before it
    // stores a receipt.
    EXPECT_EQ(runTask(blank->issue()), std::nullopt);
    EXPECT_TRUE(state(blank).showAll);
    EXPECT_FALSE(state(blank).failure);
    EXPECT_EQ(storedReceipts(), 1);

    // The engine's refusal replaces the issues: the return period ran out meanwhile.
    const auto returning = open({ReceiptEditorMode::returnOf, sale.uuid});
    ASSERT_TRUE(state(returning).errors().isEmpty());
    // Moving the clock does not validate the draft again, so the live issues still show no error
    // and the refusal has to come from the issue itself.
    clock.advance(std::chrono::hours(24 * 600));
    EXPECT_EQ(runTask(returning->issue()), std::nullopt);
    EXPECT_TRUE(state(returning).showAll);
    EXPECT_FALSE(state(returning).issuing);
    ASSERT_FALSE(state(returning).issues.isEmpty());
    EXPECT_EQ(state(returning).issues.first().code, IssueCode::returnPeriodOver);
    // Put back so that the following issue runs at the usual time.
    clock.advance(-std::chrono::hours(24 * 600));

    // Another failure is kept, and cleared by the next attempt.
    const auto controller = openSaved();
    sql(u"CREATE TRIGGER refuse_receipts BEFORE INSERT ON pos_receipts BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    EXPECT_EQ(runTask(controller->issue()), std::nullopt);
    ASSERT_TRUE(state(controller).failure);
    EXPECT_FALSE(state(controller).issuing);
    // A failed write is no fault of the input, so the fields are not all marked as they are after
    // a refusal.
    EXPECT_FALSE(state(controller).showAll);
    sql(u"DROP TRIGGER refuse_receipts"_s);
    // The same controller succeeds on the second try, so the failure left neither the issuing flag
    // nor the draft in a state that blocks it.
    EXPECT_TRUE(runTask(controller->issue()));
    EXPECT_FALSE(state(controller).failure);
}

// A stored receipt is an issued one, even when its draft cannot be deleted.
TEST_F(ReceiptEditorEditingTest, AFailingDraftDeleteStillIssues)
{
    device();
    const auto controller = openSaved();
    // The receipt is inserted as usual; the trigger stops just the clean-up of the draft after it.
    sql(u"CREATE TRIGGER keep_drafts BEFORE DELETE ON receipt_drafts BEGIN SELECT RAISE(ABORT, 'locked'); END"_s);
    test::LogCapture logs(u"ReceiptEditor");
    const std::optional<LocalReceipt> issued = runTask(controller->issue());
    ASSERT_TRUE(issued);
    EXPECT_EQ(state(controller).issued->uuid, issued->uuid);
    // The failed delete is logged as a warning and not put into the state, where it would suggest
    // that the issue could be repeated.
    EXPECT_FALSE(state(controller).failure);
    EXPECT_TRUE(storedDraft(u"draft-1"_s));
    EXPECT_TRUE(logs.lines(LogLevel::warning).join(u'\n').contains(u"draft could not be deleted"_s));
}

// Contractor values the cashier switched away from stay in the draft but are not issued.
TEST_F(ReceiptEditorEditingTest, ACashReceiptCarriesNoContractor)
{
    device();
    const auto controller = openSaved();
    controller->edit([](ReceiptDraft d) {
        // With cash chosen, the contractor and beneficiary values below are leftovers that have to
        // be filtered out while the receipt is built.
        d.paymentMethod = PaymentMethod::cash;
        d.contractor = ContractorDraft{u"Builder"_s, dec("10"), dec("1")};
        d.beneficiary = BeneficiaryDraft{dec("5"), dec("1")};
        return d;
    });
    const std::optional<LocalReceipt> issued = runTask(controller->issue());
    ASSERT_TRUE(issued);
    EXPECT_FALSE(issued->json.contains(u"contractor"_s));
    EXPECT_FALSE(issued->json.contains(u"beneficiary"_s));
    // The filtering works on what is issued and leaves the draft in the state unchanged.
    EXPECT_TRUE(state(controller).draft.contractor);
}

} // namespace
} // namespace ravlo
