/*
 * Drives the receipt editor's card for currency, exchange rate and extra discount, and reads the
 * outcome back from the editor's draft. The editor is opened before a card or modal is made. Edits
 * then run from a field into the draft, while drafts replaced through change() run the other way,
 * into the card. The last two tests render pictures, one of the card by itself and one of the
 * modals opened over the test window. The look is set on that shared window, so a test that
 * switches it puts the default back at its end.
 */
#include "widgets/receipts/receipt_cards_fixture.h"

#include "presentation/features/receipts/view/receipt_more_card.h"
#include "presentation/features/receipts/view/receipt_order_card.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/form_modal.h"
#include "support/time_scale.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::dec;

class ReceiptMoreCardTest : public test::ReceiptCardsTest
{
protected:
    // Sends real key events to the line edit inside the field, so the text passes through the
    // field's own input handling. The field must contain a QLineEdit.
    static void type(DecimalField *field, const QString &text)
    {
        auto *edit = field->findChild<QLineEdit *>();
        // Typed over the selection: one change, as a user replacing the value makes.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(ReceiptMoreCardTest, TheCurrencyKeepsItsRateAwayFromPoundsAndNamesTheDiscount)
{
    openEditor();
    auto *card = host(new ReceiptMoreCard(*services, args, false));
    EXPECT_FALSE(card->expanded()); // a new sale in pounds
    EXPECT_EQ(card->discountField()->findChild<FieldShell *>()->isVisibleTo(card), false);

    // Emitting the picker's signal by hand stands in for a user's pick, without opening the
    // picker.
    Q_EMIT card->currencyField()->changed(u"USD"_s);
    EXPECT_TRUE(card->expanded());
    EXPECT_TRUE(card->rateField()->isVisibleTo(card));
    type(card->rateField(), u"48.5"_s);
    EXPECT_EQ(state(editor).draft.exchangeRate, dec("48.5"));
    EXPECT_TRUE(state(editor).touched.contains(u"exchangeRate"_s));

    // The code is what the picker hands over, stored is what the draft must then hold, and rate
    // tells whether an exchange rate is still there.
    struct Row
    {
        const char *code;
        const char *stored;
        bool rate;
    };
    // The rows share one draft, so their order matters. It starts at USD with 48.5: EUR keeps that
    // rate, EGP drops it, and going back to USD finds none to restore. An empty code falls back to
    // EGP.
    const Row rows[] = {{"EUR", "EUR", true}, {"EGP", "EGP", false}, {"USD", "USD", false}, {"", "EGP", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        Q_EMIT card->currencyField()->changed(QString::fromLatin1(row.code));
        EXPECT_EQ(state(editor).draft.currency, QString::fromLatin1(row.stored));
        EXPECT_EQ(state(editor).draft.exchangeRate.has_value(), row.rate);
        // Visibility follows the currency and not the rate: in the USD row the field shows
        // although the draft has no rate.
        EXPECT_EQ(card->rateField()->isVisibleTo(card), QString::fromLatin1(row.stored) != u"EGP"_s);
    }
    EXPECT_TRUE(card->expanded()); // opened once, it stays open

    // The discount takes the currency as suffix and a default description in the language.
    test::applyLook(test::Look{.arabic = false}, &window);
    type(card->discountField(), u"5"_s);
    // The draft had no discount, so typing has to create the entry. The size is asserted because
    // the next line indexes the list.
    ASSERT_EQ(state(editor).draft.extraDiscounts.size(), 1);
    EXPECT_EQ(state(editor).draft.extraDiscounts[0], (ReceiptDiscountDraft{u"Discount"_s, std::nullopt, dec("5")}));
    EXPECT_EQ(labelOf(card->discountField()), u"Extra discount (Optional)"_s);
    test::applyLook(test::Look{}, &window);
}

// A draft with discounts the card cannot show keeps them: only the first one changes.
TEST_F(ReceiptMoreCardTest, OnlyTheFirstExtraDiscountIsChanged)
{
    openEditor();
    change([](ReceiptDraft d) {
        d.extraDiscounts = {ReceiptDiscountDraft{u"Loyalty"_s, std::nullopt, dec("2")},
                            ReceiptDiscountDraft{u"Coupon"_s, std::nullopt, dec("3")}};
        return d;
    });
    auto *card = host(new ReceiptMoreCard(*services, args, false));
    // Expanded from the start, unlike for a new sale in pounds, because the draft already holds
    // discounts.
    EXPECT_TRUE(card->expanded());
    type(card->discountField(), u"7"_s);
    ASSERT_EQ(state(editor).draft.extraDiscounts.size(), 2);
    EXPECT_EQ(state(editor).draft.extraDiscounts[0].description, u"Loyalty"_s);
    EXPECT_EQ(state(editor).draft.extraDiscounts[0].amount, dec("7"));
    // Zero removes the entry instead of storing it: Loyalty 7 and Coupon 3 become Coupon alone,
    // which moves up to index 0.
    type(card->discountField(), u"0"_s);
    ASSERT_EQ(state(editor).draft.extraDiscounts.size(), 1);
    EXPECT_EQ(state(editor).draft.extraDiscounts[0].description, u"Coupon"_s);
    // The path names a position, so it stays touched even though the entry edited there is gone.
    EXPECT_TRUE(state(editor).touched.contains(u"extraDiscounts.0.amount"_s));

    // Paths of later discounts count as this card's too, although its field edits just the first.
    EXPECT_TRUE(ReceiptMoreCard::isMorePath(u"extraDiscounts.1.description"_s));
    EXPECT_FALSE(ReceiptMoreCard::isMorePath(u"contractor.amount"_s));
}

TEST_F(ReceiptMoreCardTest, Screenshots)
{
    openEditor();
    // A copy, so the later change to the draft does not reach it.
    const ReceiptEditorState pounds = state(editor);
    change([](ReceiptDraft d) {
        d.currency = u"USD"_s;
        d.extraDiscounts = {ReceiptDiscountDraft{u"Discount"_s, std::nullopt, dec("12.5")}};
        return d;
    });
    // No rate is set for the dollars here; touching the path lets a problem with it show in the
    // picture.
    editor->touch(u"exchangeRate"_s);
    const ReceiptEditorState dollars = state(editor);
    for (const auto &[name, s] : {std::pair{"receipt-more-card-collapsed", pounds}, std::pair{"receipt-more-card-open", dollars}}) {
        // Both pictures are made after the editor has moved on to dollars, so the collapsed one
        // depends on the state captured by value and handed over with setState. The frame is the
        // card's parent and deletes it.
        test::saveScreenshots(QString::fromLatin1(name), QSize(720, 260), [this, s]() -> std::unique_ptr<QWidget> {
            auto frame = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(frame.get());
            auto *card = new ReceiptMoreCard(*services, args, false, frame.get());
            layout->addWidget(card);
            layout->addStretch();
            card->setState(s);
            return frame;
        });
    }
}

// The modals as a dialog and as a sheet, in a window wide or narrow.
TEST_F(ReceiptMoreCardTest, ModalScreenshots)
{
    const QByteArray folder = qgetenv("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    openEditor();
    change([](ReceiptDraft d) {
        d.currency = u"EUR"_s;
        d.orderNameCode = u"Table 4"_s;
        return d;
    });
    struct Kind
    {
        const char *name;
        std::function<QCoro::Task<>(QWidget *)> open;
    };
    const Kind kinds[] = {
        {"receipt-more-fields-modal", [this](QWidget *w) { return openMoreFields(w, *services, args); }},
        {"receipt-order-modal", [this](QWidget *w) { return openOrderDetails(w, *services, args); }},
    };
    for (const Kind &kind : kinds) {
        for (const auto &[form, width] : {std::pair{"dialog", 900}, std::pair{"sheet", 420}}) {
            // Two modals, two widths and four looks give 16 pictures, each under its own file
            // name.
            for (const test::Look look : {test::Look{true, false}, test::Look{false, false}, test::Look{true, true},
                                          test::Look{false, true}}) {
                // Size and look are set before opening, so the modal is built for them.
                window.resize(width, 640);
                test::applyLook(look, &window);
                // The task is kept in a variable so that its end can be awaited below.
                auto opening = kind.open(&window);
                QApplication::processEvents();
                QTest::qWait(300);
                const QString file = QString::fromLocal8Bit(folder) + u'/' + QString::fromLatin1(kind.name) + u'-'
                                     + QString::fromLatin1(form) + u'-' + look.suffix() + u".png"_s;
                FormModal *modal = nullptr;
                // The modal may sit inside the test window or in a window of its own, so the
                // visible top-level windows are searched and the first match is kept.
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (!modal && top->isVisible())
                        modal = top->findChild<FormModal *>();
                }
                ASSERT_TRUE(modal);
                QWidget *shown = modal->window() == &window ? &window : modal->window();
                shown->grab().save(file);
                // Closing the modal and waiting for its task keeps the next pass from finding this
                // one, and ends the task before its variable goes out of scope.
                modal->primaryButton()->click();
                ASSERT_TRUE(test::waitUntil([&opening] { return opening.isReady(); }, 2000));
            }
        }
    }
    test::applyLook(test::Look{}, &window);
}

} // namespace
} // namespace ravlo
