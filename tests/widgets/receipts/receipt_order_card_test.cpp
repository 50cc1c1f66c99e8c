/*
 * Checks the card for a receipt's order, delivery, weights, return reason and original sale date,
 * along with the row that sums it up and the modal that hosts it. An edit goes from a field into
 * the editor's draft, and the new state comes back to the card, which picks its fields by receipt
 * type. A problem can exist in the draft before it is shown: touching its path or trying to issue
 * brings it out. The modal edits that same draft directly, so closing it has nothing left to apply
 * or undo.
 */
#include "widgets/receipts/receipt_cards_fixture.h"

#include "l10n/formats.h"
#include "presentation/features/receipts/view/receipt_order_card.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/scoped_time_zone.h"
#include "support/time_scale.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::dec;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ReceiptOrderCardTest : public test::ReceiptCardsTest
{
};

// Which fields show, and which carry the optional mark, by kind of receipt and industry.
TEST_F(ReceiptOrderCardTest, ShowsTheFieldsOfTheTypeWithTheirOptionalMarks)
{
    openEditor();
    auto *card = host(new ReceiptOrderCard(*services, args));
    struct Row
    {
        ReceiptType type;
        QStringList labels;
    };
    // Labels are compared as whole lists, so both order and the optional mark count. Delivery is
    // optional for a plain sale but not for coffeeRestaurant. The two returns show the same six
    // fields, but reason and date lose the mark when there is no reference.
    const Row rows[] = {
        {ReceiptType::sale,
         {u"Order / table (Optional)"_s, u"Delivery (Optional)"_s, u"Gross weight (kg) (Optional)"_s,
          u"Net weight (kg) (Optional)"_s}},
        {ReceiptType::coffeeRestaurant, {u"Order / table (Optional)"_s, u"Delivery"_s}},
        {ReceiptType::banking, {}},
        {ReceiptType::returnWithoutReference,
         {u"Why there is no reference"_s, u"Original sale date"_s, u"Order / table (Optional)"_s,
          u"Delivery (Optional)"_s, u"Gross weight (kg) (Optional)"_s, u"Net weight (kg) (Optional)"_s}},
        {ReceiptType::saleReturn,
         {u"Why there is no reference (Optional)"_s, u"Original sale date (Optional)"_s, u"Order / table (Optional)"_s,
          u"Delivery (Optional)"_s, u"Gross weight (kg) (Optional)"_s, u"Net weight (kg) (Optional)"_s}},
    };
    test::applyLook(test::Look{.arabic = false}, &window);
    // One card lives through the rows, so each step also checks that fields of the previous type
    // have gone.
    for (const Row &row : rows) {
        SCOPED_TRACE(valueName(row.type).toStdString());
        change([&row](ReceiptDraft d) {
            d.type = row.type;
            return d;
        });
        QStringList labels;
        for (QWidget *w : card->shownFields())
            labels << labelOf(w);
        EXPECT_EQ(labels, row.labels);
        // The static check must agree with what the card shows; among these rows it is false for
        // banking alone.
        EXPECT_EQ(ReceiptOrderCard::hasFields(state(editor)), !row.labels.isEmpty());
    }
    // A reference takes a row of its own, showing the referenced UUID outside a return of a sale.
    const QString uuid(64, u'c');
    change([&uuid](ReceiptDraft d) {
        d.type = ReceiptType::bankingReturn;
        d.referenceUuid = uuid;
        return d;
    });
    EXPECT_TRUE(ReceiptOrderCard::hasFields(state(editor)));
    // Banking types bring no fields of their own in the table above, so the single one counted
    // here is the reference.
    EXPECT_EQ(card->shownFields().size(), 1);
    EXPECT_EQ(card->referenceText(), uuid);
    test::applyLook(test::Look{}, &window);
}

TEST_F(ReceiptOrderCardTest, EditsGoToTheDraftWithTheirPaths)
{
    openEditor({ReceiptEditorMode::returnWithoutReference, {}});
    auto *card = host(new ReceiptOrderCard(*services, args));
    // Choices are made by index: 1 is beforeAdoption here, and 2 in the delivery field below is
    // transportedByCompany.
    card->reasonField()->choose(1);
    EXPECT_EQ(state(editor).draft.returnReason, ReturnReason::beforeAdoption);
    EXPECT_TRUE(state(editor).touched.contains(u"returnReason"_s));
    card->deliveryField()->choose(2);
    EXPECT_EQ(state(editor).draft.deliveryMode, DeliveryMode::transportedByCompany);
    card->orderField()->setFocus();
    QTest::keyClicks(card->orderField()->findChild<QLineEdit *>(), u"T 4 "_s);
    // The trailing space stays in the draft as typed.
    EXPECT_EQ(state(editor).draft.orderNameCode, u"T 4 "_s);
    // The minus is refused key by key, so "-12.5" ends as 12.5. Unlike the return reason, an
    // edited weight does not mark its path as touched.
    QTest::keyClicks(card->grossField()->findChild<QLineEdit *>(), u"-12.5"_s);
    EXPECT_EQ(state(editor).draft.grossWeight, dec("12.5"));
    EXPECT_FALSE(state(editor).touched.contains(u"grossWeight"_s));

    // All problems shown: the reason's is gone, the date's shows; weights never show one.
    EXPECT_EQ(test::runTask(editor->issue()), std::nullopt);
    EXPECT_EQ(errorOf(card->reasonField()), QString());
    // The date was never filled in or edited, so it is the attempt to issue that brings its error
    // out.
    EXPECT_FALSE(errorOf(card->dateField()).isEmpty());
    EXPECT_EQ(errorOf(card->grossField()), QString());
}

// A picked day is stored at noon UTC; today no later than now.
TEST_F(ReceiptOrderCardTest, APickedDayIsStoredAtNoonUtcAndTodayIsNeverInTheFuture)
{
    // Set before the dates are built, since DateTime::local depends on the zone. Cairo is two
    // hours ahead of UTC on these days, so local midnight of 31 January is 22:00 UTC on 30
    // January; taking the day from the UTC value would store the wrong one.
    const test::ScopedTimeZone cairo("Africa/Cairo");
    openEditor({ReceiptEditorMode::returnWithoutReference, {}});
    auto *card = host(new ReceiptOrderCard(*services, args));
    struct Row
    {
        const char *name;
        DateTime now;
        DateTime picked; // local midnight of the day, as the field hands it over
        DateTime stored;
    };
    // The stored moment is the earlier of noon UTC on the picked day and now. At 08:00 UTC noon is
    // still ahead, so 08:00 is stored; at 14:00 UTC it has passed, so 12:00 is.
    const Row rows[] = {
        {"31 January", DateTime::utc(2024, 3, 1, 8), DateTime::local(2024, 1, 31), DateTime::utc(2024, 1, 31, 12)},
        {"today at 10:00", DateTime::utc(2024, 3, 1, 8), DateTime::local(2024, 3, 1), DateTime::utc(2024, 3, 1, 8)},
        {"today at 16:00", DateTime::utc(2024, 3, 1, 14), DateTime::local(2024, 3, 1), DateTime::utc(2024, 3, 1, 12)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The clock must be set before the pick, because the stored moment is capped by the time
        // at which the pick arrives.
        clock.set(row.now);
        Q_EMIT card->dateField()->changed(row.picked);
        ASSERT_TRUE(state(editor).draft.salesIssuedDateTime);
        EXPECT_TRUE(state(editor).draft.salesIssuedDateTime->isAtSameMomentAs(row.stored));
        EXPECT_FALSE(state(editor).visibleIssue(u"salesIssuedDateTime"_s)); // never "in the future"
    }
    // Clearing the field removes the date from the draft instead of leaving the last one.
    Q_EMIT card->dateField()->changed(std::nullopt);
    EXPECT_FALSE(state(editor).draft.salesIssuedDateTime);
}

TEST_F(ReceiptOrderCardTest, TheRowSummarisesAndTurnsRedOnAProblem)
{
    openEditor();
    auto *row = host(new ReceiptOrderRow(*services, args));
    test::applyLook(test::Look{.arabic = false}, &window);
    EXPECT_EQ(row->summary(), u"Add details"_s);
    change([](ReceiptDraft d) {
        d.orderNameCode = u" Table 4 "_s;
        d.deliveryMode = DeliveryMode::transportedByCompany;
        return d;
    });
    // The summary trims the order text, which the draft holds with its spaces, and joins the parts
    // with a dot.
    EXPECT_EQ(row->summary(), Formats::isolate(u"Table 4"_s) + u" · Delivered by us"_s);
    EXPECT_FALSE(row->warned());
    change([](ReceiptDraft d) {
        // At 201 characters the text is too long to be valid, yet the row stays calm until the
        // path is touched.
        d.orderNameCode = QString(201, u'x');
        return d;
    });
    EXPECT_FALSE(row->warned()); // not touched yet
    editor->touch(u"orderNameCode"_s);
    EXPECT_TRUE(row->warned());
    test::applyLook(test::Look{}, &window);
}

// Cancelling the modal keeps what was chosen in it.
TEST_F(ReceiptOrderCardTest, TheModalKeepsItsEditsOnCancel)
{
    openEditor();
    bool ended = false;
    // The task is not awaited here: the modal stays open while the test works in it.
    auto opening = openOrderDetails(&window, *services, args);
    // The modal is either a child of the test window or found below another top-level window, so
    // both places are tried.
    auto *modal = window.findChild<FormModal *>();
    if (!modal) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!modal)
                modal = top->findChild<FormModal *>();
        }
    }
    ASSERT_TRUE(modal);
    auto *card = modal->findChild<ReceiptOrderCard *>();
    ASSERT_TRUE(card);
    card->deliveryField()->choose(0);
    // Lets pending events run so that the changed state can reach the card before its shown value
    // is read.
    QApplication::processEvents();
    EXPECT_EQ(card->deliveryField()->shownValue(), u"fromCompany"_s); // the card follows the edit
    modal->cancelButton()->click();
    // The draft is read after the task has ended, so anything the modal did on closing would show
    // up.
    ended = test::waitUntil([&opening] { return opening.isReady(); }, 2000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(state(editor).draft.deliveryMode, DeliveryMode::fromCompany);
}

TEST_F(ReceiptOrderCardTest, Screenshots)
{
    // The return needs a stored sale to refer to by UUID.
    const LocalReceipt sale = storeReceipt(test::saleReceipt(), device);
    // The change may be null, which leaves the draft as the editor opened it.
    struct Shot
    {
        const char *name;
        ReceiptEditorArgs args;
        ReceiptEditorController::DraftUpdate change;
    };
    const Shot shots[] = {
        {"receipt-order-card-sale", {}, [](ReceiptDraft d) {
             d.orderNameCode = u"Table 4"_s;
             return d;
         }},
        {"receipt-order-card-return-of-sale", {ReceiptEditorMode::returnOf, sale.uuid}, nullptr},
        {"receipt-order-card-return-without-reference", {ReceiptEditorMode::returnWithoutReference, {}}, nullptr},
    };
    for (const Shot &shot : shots) {
        openEditor(shot.args);
        if (shot.change)
            change(shot.change);
        // Reason and date are required here and still empty, so touching them puts their errors in
        // the picture.
        if (shot.args.mode == ReceiptEditorMode::returnWithoutReference)
            editor->touchAll({u"returnReason"_s, u"salesIssuedDateTime"_s});
        const ReceiptEditorState s = state(editor);
        // Card and row get the same captured state, so the picture shows them in agreement.
        test::saveScreenshots(QString::fromLatin1(shot.name), QSize(720, 320), [this, s]() -> std::unique_ptr<QWidget> {
            auto frame = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(frame.get());
            auto *card = new ReceiptOrderCard(*services, args, frame.get());
            layout->addWidget(card);
            auto *row = new ReceiptOrderRow(*services, args, frame.get());
            layout->addWidget(row);
            layout->addStretch();
            card->setState(s);
            row->setState(s);
            return frame;
        });
    }
}

} // namespace
} // namespace ravlo
