/*
 * Exercises the ways to choose a receipt's payment method: the card in its compact and full forms,
 * and the separate strip. Methods without a tile are reached through a menu, whose own tile takes
 * the name of the chosen one. A choice goes into the editor's draft, and the draft in turn decides
 * which tile is checked and whether the contractor fields show. The contractor's values are kept
 * in the draft apart from the method, so switching methods hides them without losing them.
 */
#include "widgets/receipts/receipt_cards_fixture.h"

#include "presentation/features/receipts/view/receipt_payment_card.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/synced_text_field.h"

#include <QLineEdit>
#include <QMenu>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::dec;

// Collects the texts in menu order, so a comparison with the whole list also fixes the positions.
QStringList texts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions())
        out << action->text();
    return out;
}

class ReceiptPaymentCardTest : public test::ReceiptCardsTest
{
protected:
    // Changes the draft directly instead of clicking, which tests the way from state to widgets.
    // It works before a card exists as well as after.
    void setMethod(PaymentMethod method)
    {
        change([method](ReceiptDraft d) {
            d.paymentMethod = method;
            return d;
        });
    }
};

// Each form's tiles and menu, for a method on a tile and one in the menu.
TEST_F(ReceiptPaymentCardTest, TheMenuTileStandsForTheMethodsNotOnATile)
{
    openEditor();
    test::applyLook(test::Look{.arabic = false}, &window);
    // The three widgets follow one editor, so a single setMethod() call updates them together.
    auto *compact = host(new ReceiptPaymentCard(*services, args, true));
    auto *full = host(new ReceiptPaymentCard(*services, args, false));
    auto *strip = host(new ReceiptPaymentMethods(*services, args));

    setMethod(PaymentMethod::giftCard);
    // Gift card has no tile in the compact form, so the menu tile takes over its name and its
    // checked mark.
    EXPECT_EQ(compact->menuTile()->text(), u"Gift card"_s);
    EXPECT_TRUE(compact->menuTile()->isChecked());
    // The order matters beyond this line: index 3, Promotion, is triggered by position further
    // down.
    EXPECT_EQ(texts(compact->menu()), (QStringList{u"Cash with contractor"_s, u"Card with contractor"_s, u"Vouchers"_s,
                                                   u"Promotion"_s, u"Gift card"_s, u"Points"_s, u"Other"_s}));

    // Vouchers has a tile of its own in the full form, at index 2, but not on the strip. The same
    // method therefore leaves the full form's menu tile neutral and fills in the strip's.
    setMethod(PaymentMethod::vouchers);
    EXPECT_EQ(full->menuTile()->text(), u"More methods"_s);
    EXPECT_FALSE(full->menuTile()->isChecked());
    EXPECT_TRUE(full->tiles().at(2)->isChecked());
    EXPECT_FALSE(texts(full->menu()).contains(u"Vouchers"_s));
    EXPECT_EQ(strip->menuTile()->text(), u"Vouchers"_s);
    EXPECT_TRUE(strip->menuTile()->isChecked());
    EXPECT_TRUE(texts(strip->menu()).contains(u"Vouchers"_s));

    // Choosing from a menu or a tile changes the method and touches nothing.
    compact->menu()->actions().at(3)->trigger();
    EXPECT_EQ(state(editor).draft.paymentMethod, PaymentMethod::promotion);
    compact->tiles().at(1)->click();
    EXPECT_EQ(state(editor).draft.paymentMethod, PaymentMethod::visa);
    EXPECT_TRUE(state(editor).touched.isEmpty());
    EXPECT_TRUE(compact->tiles().at(1)->isChecked());
    EXPECT_FALSE(compact->tiles().at(0)->isChecked());
    test::applyLook(test::Look{}, &window);
}

TEST_F(ReceiptPaymentCardTest, ContractorMethodsOnlyForGeneralAndProfessionalSales)
{
    openEditor();
    auto *card = host(new ReceiptPaymentCard(*services, args, false));
    // Walks through the industries by casting an index, which needs the enum to count up from 0 in
    // step with its names.
    for (int i = 0; i < int(EnumNames<ReceiptIndustry>::values.size()); ++i) {
        const auto ind = static_cast<ReceiptIndustry>(i);
        SCOPED_TRACE(valueName(ind).toStdString());
        // The contractor method is put into the draft even where the industry does not offer it,
        // so hiding the fields has to depend on the industry and not on the method alone.
        change([ind](ReceiptDraft d) {
            d.type = saleType(ind);
            d.paymentMethod = PaymentMethod::cashWithContractor;
            return d;
        });
        const bool allowed = ind == ReceiptIndustry::general || ind == ReceiptIndustry::professional;
        // Looks for the contractor method that is not selected, so a menu that merely listed the
        // current method would not pass.
        EXPECT_EQ(card->menuMethods().contains(PaymentMethod::visaWithContractor), allowed);
        EXPECT_EQ(card->contractorShown(), allowed);
    }
}

// The contractor's values stay in the draft across a method switch and come back with it.
TEST_F(ReceiptPaymentCardTest, ContractorFieldsRefuseAMinusAndKeepTheirValues)
{
    openEditor();
    // Set before the card is made, so the fields must show from its first state, without a change
    // to trigger them.
    setMethod(PaymentMethod::cashWithContractor);
    auto *card = host(new ReceiptPaymentCard(*services, args, false));
    ASSERT_TRUE(card->contractorShown());
    QTest::keyClicks(card->contractorName()->findChild<QLineEdit *>(), u"Insurer "_s);
    // Used by position: 0 is the contractor's amount, 1 its rate and 3 the beneficiary's rate.
    // Nothing is typed into 2, and the beneficiary's amount stays absent.
    const QList<DecimalField *> fields = card->amountFields();
    QTest::keyClicks(fields[0]->findChild<QLineEdit *>(), u"-40"_s);
    QTest::keyClicks(fields[1]->findChild<QLineEdit *>(), u"40"_s);
    QTest::keyClicks(fields[3]->findChild<QLineEdit *>(), u"60"_s);
    // A copy taken before the method switch, compared with the draft after it.
    const ReceiptDraft typed = state(editor).draft;
    ASSERT_TRUE(typed.contractor);
    EXPECT_EQ(typed.contractor->name, u"Insurer "_s);
    EXPECT_EQ(typed.contractor->amount, dec("40")); // the minus was refused
    EXPECT_EQ(typed.contractor->rate, dec("40"));
    EXPECT_EQ(typed.beneficiary->rate, dec("60"));
    EXPECT_FALSE(typed.beneficiary->amount);
    EXPECT_TRUE(state(editor).touched.contains(u"contractor.amount"_s));

    card->tiles().at(0)->click(); // cash
    EXPECT_FALSE(card->contractorShown());
    // Compares the contractor as a whole, so name, amount and rate must each survive the switch to
    // cash.
    EXPECT_EQ(state(editor).draft.contractor, typed.contractor);
    card->menu()->actions().at(0)->trigger(); // cash with contractor
    EXPECT_TRUE(card->contractorShown());
    // Reads through the pointer fetched before the switch, so the card has to hide and show the
    // same fields and not build new ones.
    EXPECT_EQ(fields[0]->findChild<QLineEdit *>()->text(), u"40"_s);

    // Emptied, an amount is absent.
    fields[0]->findChild<QLineEdit *>()->selectAll();
    QTest::keyClick(fields[0]->findChild<QLineEdit *>(), Qt::Key_Backspace);
    // Absent means no value, which is different from zero. The contractor itself remains, still
    // holding its name and rate.
    EXPECT_FALSE(state(editor).draft.contractor->amount);
}

TEST_F(ReceiptPaymentCardTest, Screenshots)
{
    openEditor();
    const ReceiptEditorState cash = state(editor);
    change([](ReceiptDraft d) {
        d.paymentMethod = PaymentMethod::visaWithContractor;
        // The beneficiary is left out on purpose of the values set here, and its two paths are
        // touched below so that their problems can show.
        d.contractor = ContractorDraft{u"شركة التأمين"_s, dec("250"), dec("25")};
        return d;
    });
    editor->touchAll({u"beneficiary.amount"_s, u"beneficiary.rate"_s});
    const ReceiptEditorState contractor = state(editor);
    struct Shot
    {
        const char *name;
        ReceiptEditorState state;
        bool compact;
    };
    // The cash state is used for both forms, so those two pictures differ only in layout.
    const Shot shots[] = {
        {"receipt-payment-card-compact", cash, true},
        {"receipt-payment-card-full", cash, false},
        {"receipt-payment-card-contractor", contractor, false},
    };
    for (const Shot &shot : shots) {
        test::saveScreenshots(QString::fromLatin1(shot.name), QSize(560, shot.compact ? 200 : 420),
                              [this, shot]() -> std::unique_ptr<QWidget> {
                                  auto frame = std::make_unique<QWidget>();
                                  auto *layout = new QVBoxLayout(frame.get());
                                  auto *card = new ReceiptPaymentCard(*services, args, shot.compact, frame.get());
                                  layout->addWidget(card);
                                  auto *strip = new ReceiptPaymentMethods(*services, args, frame.get());
                                  layout->addWidget(strip);
                                  layout->addStretch();
                                  // By now the editor holds the contractor draft, so the cash
                                  // pictures depend on the state captured in the shot. Card and
                                  // strip are given the same one.
                                  card->setState(shot.state);
                                  strip->setState(shot.state);
                                  return frame;
                              });
    }
}

} // namespace
} // namespace ravlo
