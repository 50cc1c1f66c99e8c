/*
 * Checks when the receipt editor's customer card folds into its walk-in row, how typed text
 * reaches the draft and how the tags agree with the validator. An editor is opened first, then
 * host() puts a card on the same args and hands it each new editor state. change() edits the draft
 * and so tests the way from editor to card, while typeInto() tests the way from a field back to
 * the draft. Tests that switch the language restore the default look at their end.
 */
#include "widgets/receipts/receipt_cards_fixture.h"

#include "presentation/features/receipts/view/receipt_customer_card.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/receiver_block.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;

class ReceiptCustomerCardTest : public test::ReceiptCardsTest
{
protected:
    // Sends real key events, so the field reacts as it does to a user. The old text is selected
    // first, so the first key replaces it. An empty text would send no keys at all, hence the
    // Backspace that deletes the selection.
    static void typeInto(QWidget *field, const QString &text)
    {
        auto *edit = field->findChild<QLineEdit *>();
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
};

TEST_F(ReceiptCustomerCardTest, TheWalkInRowOpensOnATapOrWhenTheBuyerNeedsTheForm)
{
    openEditor();
    auto *tapped = host(new ReceiptCustomerCard(*services, args));
    // Both cards follow the same editor, so any difference between them below comes from the tap
    // alone.
    auto *untapped = host(new ReceiptCustomerCard(*services, args));
    EXPECT_TRUE(tapped->walkInShown());
    auto *outline = tapped->findChild<DashedOutline *>();
    ASSERT_TRUE(outline);
    // Picks whatever child lies at the centre, as a user's click would, so the row must react even
    // when a widget inside it is hit.
    QWidget *spot = outline->childAt(outline->rect().center());
    ASSERT_TRUE(spot);
    QTest::mouseClick(spot, Qt::LeftButton); // anywhere on the row
    EXPECT_FALSE(tapped->walkInShown());

    // Data opens the other card; emptied again it collapses, unless it was tapped.
    change([](ReceiptDraft d) {
        d.buyer.mobileNumber = u"0100"_s;
        return d;
    });
    EXPECT_FALSE(untapped->walkInShown());
    change([](ReceiptDraft d) {
        d.buyer.mobileNumber.clear();
        return d;
    });
    EXPECT_TRUE(untapped->walkInShown());
    EXPECT_FALSE(tapped->walkInShown());

    // A visible buyer problem holds it open; so does a required payment reference.
    change([](ReceiptDraft d) {
        // One unit at 200,000 is above the 150,000 limit, so the empty buyer ID is now a problem,
        // though not yet a visible one.
        d.lines = {test::receiptLine("l1", "1", "200000")};
        return d;
    });
    EXPECT_TRUE(untapped->walkInShown()); // not shown until all problems are
    // The receipt is refused, so no result comes back, and the attempt makes all problems visible.
    // That opens the untapped card.
    EXPECT_EQ(runTask(editor->issue()), std::nullopt);
    EXPECT_FALSE(untapped->walkInShown());
    // Replaces both args and editor, so the card for the utility receipt has to be created after
    // this call.
    openEditor({ReceiptEditorMode::returnWithoutReference, {}});
    change([](ReceiptDraft d) {
        d.type = ReceiptType::utility;
        return d;
    });
    auto *utility = host(new ReceiptCustomerCard(*services, args));
    // Nobody tapped this card and the buyer is empty. Only the payment reference that a utility
    // receipt needs keeps it open.
    EXPECT_FALSE(utility->walkInShown());
    EXPECT_EQ(labelOf(utility->paymentField()), u"مرجع الدفع"_s);
}

// A person's ID and name are optional below EGP 150,000; from it on the validator asks for them
// and their tags say "Required" instead (in EGP or through the exchange rate), in both languages.
TEST_F(ReceiptCustomerCardTest, APersonsIdAndNameAreTaggedRequiredFromTheThreshold)
{
    // Prices are for one unit before 14% tax. In the dollar case 3,000 becomes 3,420 with tax, and
    // 3,420 * 50 = 171,000 EGP. It is over the limit only once the rate is applied.
    struct Case
    {
        const char *name;
        const char *price;
        const char *currency;
        const char *rate;
        bool required;
    };
    const Case cases[] = {{"below", "131578", "EGP", "", false},   // 149,998.92 with 14% tax
                          {"at", "131579", "EGP", "", true},       // 150,000.06
                          {"dollars", "3000", "USD", "50", true}}; // 3,420 USD at 50
    for (const bool arabic : {false, true}) {
        openEditor();
        // Set before the card is created, so that its texts are in the language under test from
        // the start.
        test::applyLook(test::Look{.arabic = arabic}, &window);
        const AppLocalizations &l10n = activeL10n();
        auto *card = host(new ReceiptCustomerCard(*services, args));
        // In the "below" case nothing forces the card open, so it is opened by hand to have its
        // fields on show.
        card->openDetails();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (arabic ? " ar" : " en"));
            // Sets the lines, currency and rate anew each time, so no case inherits a value from
            // the one before.
            change([&c](ReceiptDraft d) {
                ReceiptLineDraft line = test::receiptLine("l1", "1", c.price);
                line.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
                d.lines = {line};
                d.currency = QString::fromLatin1(c.currency);
                // An empty rate text starts with the terminating zero, which counts as false, so
                // the draft gets no rate instead of a failed parse.
                d.exchangeRate = *c.rate ? std::optional(Decimal::fromString(c.rate)) : std::nullopt;
                return d;
            });
            settle();
            for (QWidget *field : {static_cast<QWidget *>(card->idField()), static_cast<QWidget *>(card->nameField())}) {
                auto *shell = field->findChild<FieldShell *>();
                ASSERT_TRUE(shell);
                EXPECT_EQ(shell->tagText(), c.required ? (arabic ? u"مطلوب"_s : u"Required"_s)
                                                       : (arabic ? u"اختياري"_s : u"Optional"_s));
                EXPECT_EQ(shell->optionalTagShown(), !c.required);
            }
            // What the tag says, the validator holds.
            const bool asked = std::any_of(state(editor).issues.cbegin(), state(editor).issues.cend(),
                                           [](const ValidationIssue &i) { return i.path == u"buyer.id"_s; });
            EXPECT_EQ(asked, c.required);
            // The limit concerns the ID and the name only, so the mobile number stays optional in
            // each case.
            EXPECT_EQ(card->mobileField()->shell()->tagText(), l10n.isEnglish() ? u"Optional"_s : u"اختياري"_s);
        }
    }
    test::applyLook(test::Look{}, &window);
}

TEST_F(ReceiptCustomerCardTest, FieldsStoreTrimmedTextsButTheNameAsTyped)
{
    openEditor();
    test::applyLook(test::Look{.arabic = false}, &window);
    auto *card = host(new ReceiptCustomerCard(*services, args));
    card->openDetails();
    EXPECT_EQ(labelOf(card->idField()), u"National ID (Optional)"_s);
    // Spaces around the ID and the payment reference are dropped on the way to the draft: " 123 "
    // is stored as "123".
    typeInto(card->idField(), u" 123 "_s);
    // The name keeps its last space, since a user typing two words passes through exactly this
    // state, and trimming it could join the words.
    typeInto(card->nameField(), u"Mona "_s);
    typeInto(card->paymentField(), u" P-9 "_s);
    const ReceiptBuyerDraft b = state(editor).draft.buyer;
    EXPECT_EQ(b.id, u"123"_s);
    EXPECT_EQ(b.name, u"Mona "_s);
    EXPECT_EQ(b.paymentNumber, u"P-9"_s);
    // Typing alone marks the path as touched, without an attempt to issue.
    EXPECT_TRUE(state(editor).touched.contains(u"buyer.id"_s));

    // Another type keeps the ID, which is now that type's.
    Q_EMIT card->typeChoice()->changed(QVariant::fromValue(PartyType::business));
    EXPECT_EQ(state(editor).draft.buyer.type, PartyType::business);
    EXPECT_EQ(state(editor).draft.buyer.id, u"123"_s);
    EXPECT_EQ(labelOf(card->idField()), u"Registration number (RIN)"_s);
    EXPECT_EQ(labelOf(card->nameField()), u"Name"_s);
    // The kept "123" is judged by the new type's rule, and the error shows at once because the
    // field is already touched.
    EXPECT_FALSE(errorOf(card->idField()).isEmpty()); // not nine digits
    EXPECT_TRUE(card->idField()->numberKeyboard());
    Q_EMIT card->typeChoice()->changed(QVariant::fromValue(PartyType::foreigner));
    EXPECT_FALSE(card->idField()->numberKeyboard());
    test::applyLook(test::Look{}, &window);
}

TEST_F(ReceiptCustomerCardTest, AChosenSavedCustomerIsMarkedUsedAndKeepsTheTypedMobile)
{
    SavedReceiver saved;
    saved.id = u"r1"_s;
    // The spaces around the number are deliberate: choosing this customer must put the trimmed
    // number into the draft.
    saved.party = PartyDraft{PartyType::business, u" 200300400 "_s, u"Buyer Co"_s, {}};
    runTask(c().read(services->repositories.receiverRepositoryProvider)->save(saved));
    openEditor();
    auto *card = host(new ReceiptCustomerCard(*services, args));
    // Saved customers load asynchronously, and without them the name field would have nothing to
    // suggest.
    ASSERT_TRUE(test::waitUntil(
        [&] { return c().read(services->repositories.savedReceiversProvider).value.value_or(QList<SavedReceiver>{}).size() == 1; },
        5000));
    change([](ReceiptDraft d) {
        // Typed before the customer is chosen, to prove that filling in the buyer doesn't wipe it.
        d.buyer.mobileNumber = u"0100"_s;
        return d;
    });
    settle();
    typeInto(card->nameField(), u"Buy"_s);
    // An assertion, because choose(0) below needs a first row.
    ASSERT_GT(card->nameField()->suggestions()->rowCount(), 0);
    card->nameField()->choose(0);
    const ReceiptBuyerDraft b = state(editor).draft.buyer;
    EXPECT_EQ(b.type, PartyType::business);
    EXPECT_EQ(b.id, u"200300400"_s);
    EXPECT_EQ(b.name, u"Buyer Co"_s);
    EXPECT_EQ(b.mobileNumber, u"0100"_s);
    // The time of use is written in the background after the choice, so the table is polled until
    // the row has one.
    EXPECT_TRUE(test::waitUntil(
        [&] { return count(u"SELECT COUNT(*) FROM saved_receivers WHERE id = 'r1' AND last_used_at IS NOT NULL"_s) == 1; },
        5000));
}

TEST_F(ReceiptCustomerCardTest, Screenshots)
{
    openEditor();
    // A copy taken before the draft changes, so both pictures can be made later from fixed states.
    const ReceiptEditorState walkIn = state(editor);
    change([](ReceiptDraft d) {
        d.buyer = ReceiptBuyerDraft{PartyType::business, u"2003"_s, u"شركة المثال للتجارة"_s, u"01000000000"_s, {}};
        return d;
    });
    // "2003" is too short for a registration number. Touching the path makes that error visible in
    // the picture.
    editor->touch(u"buyer.id"_s);
    const ReceiptEditorState full = state(editor);
    for (const auto &[name, s] : {std::pair{"receipt-customer-card-walk-in", walkIn}, std::pair{"receipt-customer-card-full", full}}) {
        // This card isn't passed to host(), so it gets a single state and no updates. The frame is
        // the parent of the card and the layout, so returning it hands over everything.
        test::saveScreenshots(QString::fromLatin1(name), QSize(560, 320), [this, s]() -> std::unique_ptr<QWidget> {
            auto frame = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(frame.get());
            auto *card = new ReceiptCustomerCard(*services, args, frame.get());
            layout->addWidget(card);
            // Takes up the spare height, so the card keeps its natural size at the top.
            layout->addStretch();
            card->setState(s);
            return frame;
        });
    }
}

} // namespace
} // namespace ravlo
