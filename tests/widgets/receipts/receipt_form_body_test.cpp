/*
 * Tests the form part of the receipt editor as a widget on a plain window, together with the
 * functions that place and open its problems. A test opens an editor, alters its draft with
 * change(), and the new state travels from the controller through a subscription into the body's
 * setState(). Clicks on the body go the other way, to the controller, and come back as messages on
 * a MessageHost, as dialogs on the window or as a new state. Where a state is needed that the
 * controller would not give, a copy is altered and handed over directly.
 */
#include "widgets/receipts/receipt_cards_fixture.h"

#include "data/sync/cloud_sync_controller.h"
#include "l10n/failure_sentences.h"
#include "presentation/app/router/router.h"
#include "presentation/features/receipts/receipt_problems.h"
#include "presentation/features/receipts/view/receipt_form_body.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_lines_card.h"
#include "presentation/features/receipts/view/receipt_payment_card.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <nlohmann/json.hpp>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::dec;
using test::runTask;

// Stands in for the screen around the form: it owns one body at a time and keeps it supplied with
// the editor's state.
class ReceiptFormBodyTest : public test::ReceiptCardsTest
{
protected:
    // Opens the editor first, since the arguments and the controller used below come from it. The
    // pointer returned belongs to the fixture and is dead after the next call, which deletes that
    // body before making another.
    ReceiptFormBody *openBody(int width, const ReceiptEditorArgs &a = {})
    {
        openEditor(a);
        body.reset();
        body = std::make_unique<ReceiptFormBody>(*services, args, &window);
        window.resize(width, 800);
        body->resize(width, 800);
        body->show();
        // Values without a state, as while loading, are passed over, and so is a change that comes
        // while there is no body.
        bodyWatch = c().listen<AsyncValue<ReceiptEditorState>>(entry(args), [this](const AsyncValue<ReceiptEditorState> &v) {
            if (v.value && body)
                body->setState(*v.value);
        });
        // The first state is handed over directly, so the form is filled whether or not the
        // subscription reports the current value.
        body->setState(state(editor));
        QApplication::processEvents();
        return body.get();
    }

    void TearDown() override
    {
        // The order matters: the subscription ends before the body it feeds, and the body goes
        // while the window, its parent, and the services it refers to still exist.
        bodyWatch = {};
        body.reset();
        test::ReceiptCardsTest::TearDown();
    }

    const ReceiptDraft &current() { return state(editor).draft; }

    std::unique_ptr<ReceiptFormBody> body;
    Subscription bodyWatch;
};

TEST_F(ReceiptFormBodyTest, TwoPanesFrom900PixelsAndTheNarrowFormShowsItsCardsOnlyWhenDue)
{
    // One pixel on either side of the limit: at 899 the footer shows and the side pane does not,
    // at 900 it is the reverse.
    for (const auto &[width, two] : {std::pair{899, false}, std::pair{900, true}}) {
        auto *form = openBody(width);
        EXPECT_EQ(form->twoPanes(), two) << width;
        EXPECT_EQ(form->sidePane()->isVisibleTo(form), two) << width;
        EXPECT_EQ(form->phoneFooter()->isVisibleTo(form), !two) << width;
        if (two) {
            EXPECT_EQ(form->sidePane()->width(), 380);
        }
    }
    // Narrow: no payment card for a cash sale, one for a contractor's method of a general sale.
    auto *form = openBody(899);
    EXPECT_FALSE(form->shownCards().contains(u"ReceiptPaymentCard"_s));
    // The change goes through the controller and the subscription, so the card has to appear on
    // the open form without a new one being made.
    change([](ReceiptDraft d) {
        d.paymentMethod = PaymentMethod::cashWithContractor;
        return d;
    });
    QApplication::processEvents();
    const QStringList cards = form->shownCards();
    ASSERT_TRUE(cards.contains(u"ReceiptPaymentCard"_s)) << cards.join(u',').toStdString();
    // One place further on means directly after the customer's card, where the method's contractor
    // is filled in.
    EXPECT_EQ(cards.indexOf(u"ReceiptPaymentCard"_s), cards.indexOf(u"ReceiptCustomerCard"_s) + 1);
    // The totals card only while a problem of the whole receipt shows.
    EXPECT_FALSE(form->inlineTotals()->isVisibleTo(form));
    editor->touchAll({});
    // Called for the problems it raises, not to obtain a receipt: they are what brings the totals
    // card into the narrow form.
    runTask(editor->issue());
    QApplication::processEvents();
    EXPECT_TRUE(form->inlineTotals()->isVisibleTo(form));
    EXPECT_FALSE(form->inlineTotals()->bannerTexts().isEmpty());
}

TEST_F(ReceiptFormBodyTest, IssuingWithProblemsCountsThemAndOpensTheLineOfTheFirst)
{
    test::applyLook(test::Look{.arabic = false}, &window);
    auto *host = new MessageHost(&window);
    // Longer than the waits below, so the message is still there when its text is compared.
    host->setDisplayTime(std::chrono::seconds(30));
    auto *form = openBody(1000);
    ReceiptLineDraft a = test::receiptLine("a", "1", "10");
    ReceiptLineDraft b = test::receiptLine("b", "1", "5");
    // Line "b" lacks quantity and description while "a" is complete, so the first problem of a
    // line belongs to the second line and its editor must open.
    b.quantity.reset();
    b.description.clear();
    change([a, b](ReceiptDraft d) {
        d.lines = {a, b};
        d.buyer.type = PartyType::business; // a business buyer needs its number
        return d;
    });
    QTest::mouseClick(form->issueFooter()->issueButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return host->currentText().has_value(); }, 20000));
    // The number is taken from the state, so a further validation rule would change both sides of
    // the comparison alike. It must be at least 2 for the plural sentence.
    const int count = int(state(editor).errors().size());
    EXPECT_GE(count, 2);
    EXPECT_EQ(host->currentText(), u"%1 problems to fix"_s.arg(count));
    FormModal *modal = nullptr;
    // The dialog is a child of the window, and the condition stores it as soon as it is found.
    ASSERT_TRUE(test::waitUntil([&] { return (modal = window.findChild<FormModal *>()) != nullptr; }, 2000));
    auto *line = modal->findChild<ReceiptItemEditor *>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->line().id, u"b"_s);
    EXPECT_TRUE(line->shownError(u"quantity"_s)) << "all problems are shown now";
    closeFormModal(modal);
    QTest::qWait(20);
}

TEST_F(ReceiptFormBodyTest, AProblemIsPlacedWhereItCanBeFixed)
{
    const AppLocalizations &en = lookupAppLocalizations(u"en"_s);
    openEditor();
    ReceiptLineDraft third = test::receiptLine("c", "1", "1");
    third.description = u"  "_s;
    change([third](ReceiptDraft d) {
        d.lines = {test::receiptLine("a", "1", "1"), test::receiptLine("b", "1", "1"), third};
        return d;
    });
    // A copy, so its type and issues can be altered below without the controller knowing.
    ReceiptEditorState s = state(editor);
    // Captures the copy by reference, so a call after the type has changed sees the return. Code
    // and severity are the same for every path, which leaves the path to decide the place.
    const auto placeOf = [&](const QString &path) {
        return receipt_problems::place(en, ValidationIssue{path, IssueCode::required, IssueSeverity::error, {}}, s);
    };
    EXPECT_TRUE(placeOf(u"lines.c.quantity"_s).startsWith(u"Line 3"_s)) << placeOf(u"lines.c.quantity"_s).toStdString();
    EXPECT_TRUE(placeOf(u"lines.a.unitPrice"_s).startsWith(u"Item a"_s));
    EXPECT_TRUE(placeOf(u"buyer.name"_s).startsWith(u"Customer"_s));
    EXPECT_TRUE(placeOf(u"returnReason"_s).startsWith(u"Order"_s));
    EXPECT_TRUE(placeOf(u"extraDiscounts.0.amount"_s).startsWith(u"More fields"_s));
    EXPECT_TRUE(placeOf(u"paymentMethod"_s).startsWith(u"Payment"_s));
    // The same path moves from "Order" to "Return" once the receipt is a return.
    s.draft.type = ReceiptType::saleReturn;
    EXPECT_TRUE(placeOf(u"returnReason"_s).startsWith(u"Return"_s));
    // The list leaves the receipt's and the POS's problems to the totals.
    s.issues = {{u"document"_s, IssueCode::noLines, IssueSeverity::error, {}},
                {u"lines.a.quantity"_s, IssueCode::required, IssueSeverity::error, {}}};
    // Of the two issues, the one on "document" is left out, so one remains: the quantity of line
    // "a".
    EXPECT_EQ(receipt_problems::listed(s).size(), 1);
    EXPECT_EQ(receipt_problems::firstLineProblem(s)->path, u"lines.a.quantity"_s);
}

TEST_F(ReceiptFormBodyTest, ACorrectionIssuesACorrectedReceiptAndHasNoSaveButton)
{
    const LocalReceipt sale = storeReceipt(test::saleReceipt(), device);
    test::applyLook(test::Look{.arabic = false}, &window);
    auto *sold = openBody(1000);
    EXPECT_EQ(sold->issueFooter()->issueButton()->text(), u"Issue receipt"_s);
    EXPECT_TRUE(sold->issueFooter()->saveButton()->isVisibleTo(sold));
    // Replaces the body before it, so the first form's buttons have to be checked above this line.
    auto *form = openBody(1000, {ReceiptEditorMode::correction, sale.uuid});
    EXPECT_EQ(form->issueFooter()->issueButton()->text(), u"Issue corrected receipt"_s);
    EXPECT_FALSE(form->issueFooter()->saveButton()->isVisibleTo(form));
    // The corrected receipt can be issued without an edit, as its draft is filled from the sale.
    EXPECT_TRUE(form->issueFooter()->issueButton()->isEnabled());
}

// Each problem is opened where it can be fixed, its path touched: a line's in that line's editor,
// the order's and the more fields' in their dialogs; the customer's is on the form itself.
TEST_F(ReceiptFormBodyTest, EachKindOfProblemOpensWhereItIsFixed)
{
    test::applyLook(test::Look{.arabic = false}, &window);
    openBody(1000);
    change([](ReceiptDraft d) {
        d.lines = {test::receiptLine("a", "1", "10"), test::receiptLine("b", "1", "5")};
        return d;
    });
    QApplication::processEvents();
    struct Case
    {
        const char *name;
        QString path;
        const char *opened; // the class shown in the dialog; none when nothing opens
        QString lineId = {};
    };
    // Line "z" is not in the draft, so there is nothing to open. Nothing opens for the customer
    // either, whose card is already on the form.
    const Case cases[] = {
        {"a line's field", u"lines.b.unitPrice"_s, "ravlo::ReceiptItemEditor", u"b"_s},
        {"a line that is gone", u"lines.z.unitPrice"_s, nullptr},
        {"the order", u"orderNameCode"_s, "ravlo::ReceiptOrderCard"},
        {"the more fields", u"extraDiscounts.0.amount"_s, "ravlo::ReceiptMoreCard"},
        {"the customer", u"buyer.name"_s, nullptr},
    };
    for (const Case &c : cases) {
        openReceiptProblem(body.get(), *services, args, ValidationIssue{c.path, IssueCode::required, IssueSeverity::error, {}});
        // Holds for the rows that open no dialog as well, so the field shows its error in either
        // case.
        EXPECT_TRUE(state(editor).touched.contains(c.path)) << c.name;
        FormModal *modal = nullptr;
        if (c.opened) {
            ASSERT_TRUE(test::waitUntil([&] { return (modal = window.findChild<FormModal *>()) != nullptr; }, 5000)) << c.name;
            bool found = false;
            for (QWidget *w : modal->findChildren<QWidget *>()) {
                // The class is compared by its meta-object name, which includes the namespace, so
                // these strings must follow a renamed class.
                if (qstrcmp(w->metaObject()->className(), c.opened) == 0)
                    found = true;
            }
            EXPECT_TRUE(found) << c.name;
            if (!c.lineId.isEmpty()) {
                auto *line = modal->findChild<ReceiptItemEditor *>();
                ASSERT_TRUE(line) << c.name;
                EXPECT_EQ(line->line().id, c.lineId) << c.name;
            }
            closeFormModal(modal);
            // The next row looks for a dialog on the same window, so this one has to be gone or it
            // would be found instead.
            EXPECT_TRUE(test::waitUntil([&] { return window.findChild<FormModal *>() == nullptr; }, 5000)) << c.name;
        } else {
            // Gives a dialog that should not open the time to appear before its absence is
            // checked.
            QTest::qWait(20);
            EXPECT_EQ(window.findChild<FormModal *>(), nullptr) << c.name;
        }
    }
}

// The POS's own problem comes with the way to fix it: the POS settings.
TEST_F(ReceiptFormBodyTest, AnIncompletePosLeadsToItsSettings)
{
    test::applyLook(test::Look{.arabic = false}, &window);
    auto *form = openBody(1000);
    // The state is made up here: a later state of the controller (its loads end late under load)
    // must not replace it.
    bodyWatch = {};
    ReceiptEditorState s = state(editor);
    // Shows the problem although its field was never touched.
    s.showAll = true;
    s.issues = {{u"pos"_s, IssueCode::posProfileIncomplete, IssueSeverity::error, {}}};
    form->setState(s);
    ReceiptTotalsCard *totals = form->sideTotals();
    // The card takes a new state on the next turn of the loop.
    ASSERT_TRUE(test::waitUntil([&] { return totals->bannerTexts().size() == 1; }, 20000));
    QPushButton *setUp = nullptr;
    for (auto *button : totals->findChildren<QPushButton *>()) {
        if (button->text() == u"Set up POS"_s)
            setUp = button;
    }
    ASSERT_TRUE(setUp);
    QTest::mouseClick(setUp, Qt::LeftButton);
    // No screen is shown here, so the router's location is what tells where the button leads.
    EXPECT_EQ(c().read(services->shell.routerProvider)->location(), u"/settings?section=pos"_s);
}

// Saving tells whether the draft reaches the user's other devices; a failed save shows its failure.
TEST_F(ReceiptFormBodyTest, SavingTellsItsOutcome)
{
    test::applyLook(test::Look{.arabic = false}, &window);
    auto *host = new MessageHost(&window);
    host->setDisplayTime(std::chrono::seconds(30));
    auto *form = openBody(1000);
    change([](ReceiptDraft d) {
        d.lines = {test::receiptLine("a", "1", "10")};
        return d;
    });
    // The old message is dismissed first, so a text left from the save before cannot pass for the
    // new one.
    const auto saveShows = [&](const QString &text) {
        host->dismiss();
        QTest::mouseClick(form->issueFooter()->saveButton(), Qt::LeftButton);
        return test::waitUntil([&] { return host->currentText() == std::optional(text); }, 20000);
    };
    EXPECT_TRUE(saveShows(u"Draft saved"_s)) << host->currentText().value_or(u"none"_s).toStdString();

    // A cloud account (its service out of reach) turns sync on.
    const nlohmann::json account{{"serviceUrl", "http://127.0.0.1:9"}, {"credential", "unused"}, {"deviceId", "device-a"}};
    runTask(c().read(services->data.secureStoreProvider)->write(u"cloud.installation"_s, QString::fromStdString(account.dump())));
    // The account has been written behind the provider's back, so it must be read again before
    // sync can turn on. The wait below is needed because the message depends on that.
    c().invalidate(services->cloud.cloudAccountProvider);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(services->cloud.cloudSyncProvider)->state().enabled; }, 10000));
    EXPECT_TRUE(saveShows(u"Draft saved. Your other devices get it too."_s))
        << host->currentText().value_or(u"none"_s).toStdString();

    // The draft is already stored by the saves above, so the next save is an update and meets this
    // trigger.
    sql(u"CREATE TRIGGER refuse_drafts BEFORE UPDATE ON receipt_drafts BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    QString failure;
    // Saves once through the controller to learn the sentence for this failure. The button is then
    // expected to show the same one.
    try {
        runTask(editor->saveDraft());
    } catch (const Failure &f) {
        failure = describeFailure(lookupAppLocalizations(u"en"_s), f);
    }
    ASSERT_FALSE(failure.isEmpty()) << "the store refuses the draft";
    EXPECT_TRUE(saveShows(failure)) << host->currentText().value_or(u"none"_s).toStdString();
    sql(u"DROP TRIGGER refuse_drafts"_s);
    // A sync pass under way must end before the fixture takes its services down.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->cloud.cloudSyncProvider)->state().running; }, 10000));
}

TEST_F(ReceiptFormBodyTest, Screenshots)
{
    for (int width : {899, 900}) {
        openEditor();
        ReceiptLineDraft a = test::receiptLine("a", "1", "10");
        a.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
        ReceiptLineDraft b = test::receiptLine("b", "2", "5");
        // The missing quantity gives the pictures a problem to show, and issue() below brings it
        // out.
        b.quantity.reset();
        change([a, b](ReceiptDraft d) {
            d.lines = {a, b};
            return d;
        });
        runTask(editor->issue());
        // Captured by value, so the form made for a picture shows this state whatever the editor
        // does meanwhile.
        const ReceiptEditorState s = state(editor);
        // The function makes a new body without a parent and hands it over, so these forms are
        // independent of the fixture's own.
        test::saveScreenshots(u"receipt-form-%1"_s.arg(width), QSize(width, 900), [this, s]() -> std::unique_ptr<QWidget> {
            auto made = std::make_unique<ReceiptFormBody>(*services, args);
            made->setState(s);
            return made;
        });
    }
}

} // namespace
} // namespace ravlo
