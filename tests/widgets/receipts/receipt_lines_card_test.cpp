/*
 * Checks the card that lists a receipt's lines, together with the text and suggestion functions
 * behind it. Plain tests cover the wording of counts and taxes and the order of suggestions. The
 * fixture tests open a receipt, host a ReceiptLinesCard and act on its tiles, rows and add field.
 * An action has one of two results: the receipt's draft changes at once, read through current(),
 * or the card emits editRequested, recorded by the spy edits. Many tests check both, so that a
 * line is not added and sent to the editor at the same time.
 */
#include "widgets/receipts/receipt_cards_fixture.h"

#include "core/errors/field_paths.h"
#include "l10n/formats.h"
#include "presentation/features/receipts/receipt_line_rules.h"
#include "presentation/features/receipts/view/receipt_lines_card.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::dec;

// Makes an item as the card would find it among recent ones. The price decides what adding it
// does: with one the line goes straight into the receipt, without one the editor is asked for. The
// id is built from the description, so a test can tell whether it was reused.
ReceiptLineDraft item(const QString &description, const QString &code, std::optional<const char *> price = std::nullopt)
{
    ReceiptLineDraft l;
    l.id = u"r-"_s + description;
    l.description = description;
    l.itemCode = code;
    l.quantity = dec("1");
    if (price)
        l.unitPrice = dec(*price);
    return l;
}

TEST(ReceiptLineTexts, CountAndTaxes)
{
    const AppLocalizations &en = lookupAppLocalizations(u"en"_s);
    // The wording depends on the sum. 1 + 2 + 0.5 gives 3.5, which is not whole and reads
    // "Quantity 3.5", while 1 + 2 reads "3 units". "1.0" counts as the whole number 1 and takes
    // the singular.
    const struct
    {
        QList<const char *> quantities;
        QString count;
    } counts[] = {
        {{"1", "2", "0.5"}, u"3 items · Quantity "_s + Formats::ltr(u"3.5"_s)},
        {{"1", "2"}, u"2 items · 3 units"_s},
        {{"1.0"}, u"1 item · 1 unit"_s},
        {{}, u"No items · 0 units"_s},
        {{"2", nullptr}, u"2 items · 2 units"_s},
    };
    for (const auto &c : counts) {
        QList<ReceiptLineDraft> lines;
        for (const char *q : c.quantities) {
            ReceiptLineDraft l;
            // A null pointer stands for a line without a quantity. It counts as an item but adds
            // nothing to the sum, hence "2 items · 2 units" for 2 and none.
            if (q)
                l.quantity = dec(q);
            lines << l;
        }
        EXPECT_EQ(receipt_lines::countText(en, lines), c.count);
    }
    // Two taxes share the type T1 and are both listed, not merged. T4 has a fixed amount and no
    // rate, so its type alone is shown.
    const QList<TaxDraft> taxes{{u"T1"_s, u"V009"_s, dec("14"), std::nullopt},
                                {u"T1"_s, u"V001"_s, dec("2.50"), std::nullopt},
                                {u"T4"_s, u"W001"_s, std::nullopt, dec("3")}};
    EXPECT_EQ(receipt_lines::taxesText(taxes), u"T1 14%, T1 2.5%, T4"_s);
    // Zeros are cut after the decimal point only: 14.000 becomes 14, but 100 keeps its zeros.
    EXPECT_EQ(receipt_lines::rateText(dec("14.000")), u"14"_s);
    EXPECT_EQ(receipt_lines::rateText(dec("100")), u"100"_s);
}

// Calls the suggestion functions with fixed lists, so the order and the duplicates can be checked
// without a card or stored receipts.
TEST(ReceiptAddItemSuggestions, RecentItemsFirstThenApprovedCodes)
{
    // Supplies the new line that a code is turned into. The fixed id and quantity let the checks
    // below see that they are carried over.
    const auto blank = [] {
        ReceiptLineDraft l;
        l.id = u"new"_s;
        l.quantity = dec("1");
        return l;
    };
    // The first item shares its code with the first entry of the list below, which is what tests
    // the removal of duplicates.
    const QList<ReceiptLineDraft> recent{item(u"COFFEE BEANS"_s, u"EG-100200300-CB"_s, "120"),
                                         item(u"Tea"_s, u"6221234567890"_s, "15")};
    const QList<CodeEntry> codes{{u"EG-100200300-CB"_s, u"Coffee beans"_s, u"بن"_s},
                                 {u"EG-100200300-TEA"_s, u"Green tea"_s, u"شاي أخضر"_s},
                                 {u"EG-ABC"_s, u"Tea cups"_s},
                                 {u"6229876543210"_s, u"Teapot"_s}};
    // Reduces the suggestions to their descriptions, in order. The language decides which
    // description an option shows.
    const auto descriptions = [&](const QString &text, const QString &language = u"en"_s) {
        QStringList out;
        for (const ReceiptLineDraft &l : receipt_lines::suggestions(text, recent, codes, language, blank))
            out << l.description;
        return out;
    };
    // Blanks count as no text; they do not match everything.
    EXPECT_TRUE(descriptions(u"   "_s).isEmpty());
    // Case is ignored; the option with a recent item's code is left out.
    EXPECT_EQ(descriptions(u"Coffee"_s), QStringList{u"COFFEE BEANS"_s});
    // The option's Arabic description matches, and the recent item does not: the option is offered.
    EXPECT_EQ(descriptions(u"بن"_s, u"ar"_s), QStringList{u"بن"_s});
    // The text may match anywhere in the description, as in "Green tea" and "Teapot". The recent
    // item leads, and the options follow in the order of their list.
    EXPECT_EQ(descriptions(u"tea"_s), (QStringList{u"Tea"_s, u"Green tea"_s, u"Tea cups"_s, u"Teapot"_s}));

    // The shape of the code gives the item type and the internal code.
    const struct
    {
        QString code;
        ItemType type;
        // With three parts the internal code is the last one, so EG-100200300-TEA gives TEA.
        // EG-ABC has two parts and is kept whole, and so is the code made of digits.
        QString internal;
    } shapes[] = {
        {u"EG-100200300-TEA"_s, ItemType::egs, u"TEA"_s},
        {u"EG-ABC"_s, ItemType::egs, u"EG-ABC"_s},
        {u"6229876543210"_s, ItemType::gs1, u"6229876543210"_s},
    };
    for (const auto &shape : shapes) {
        const ReceiptLineDraft l = receipt_lines::lineFromCode(CodeEntry(shape.code, u"x"_s), u"en"_s, blank());
        EXPECT_EQ(l.itemType, shape.type) << shape.code.toStdString();
        EXPECT_EQ(l.internalCode, shape.internal) << shape.code.toStdString();
        EXPECT_EQ(l.itemCode, shape.code);
        // A code brings no price, so a line made from one still needs it filled in.
        EXPECT_FALSE(l.unitPrice);
        EXPECT_EQ(l.id, u"new"_s);
    }

    // Fifteen matches: the first twelve, recent items first.
    QList<ReceiptLineDraft> many;
    QList<CodeEntry> manyCodes;
    for (int i = 0; i < 8; ++i) {
        // The codes of the two lists differ (B0 to B7 against C0 to C7), so no option is dropped
        // as a duplicate and the cut below comes from the limit alone.
        many << item(u"Bread %1"_s.arg(i), u"EG-100200300-B%1"_s.arg(i), "5");
        manyCodes << CodeEntry(u"EG-100200300-C%1"_s.arg(i), u"Bread code %1"_s.arg(i));
    }
    // Seven recent items and eight options match. Places 0 to 6 go to the recent items and 7 to 11
    // to the options 0 to 4, so options 5 to 7 fall away.
    const auto found = receipt_lines::suggestions(u"bread"_s, many.mid(0, 7), manyCodes, u"en"_s, blank);
    ASSERT_EQ(found.size(), 12);
    EXPECT_EQ(found.at(6).description, u"Bread 6"_s);
    EXPECT_EQ(found.at(7).description, u"Bread code 0"_s);
    EXPECT_EQ(found.at(11).description, u"Bread code 4"_s);
}

// Hosts one card at a time on an open receipt and records its requests for the editor.
class ReceiptLinesCardTest : public test::ReceiptCardsTest
{
protected:
    // The receipt is opened first, then the card is built with the fixture's args. The spy is made
    // anew for each card, so its count starts at 0 and covers just that card.
    ReceiptLinesCard *openCard(const ReceiptEditorArgs &a = {})
    {
        openEditor(a);
        auto *card = host(new ReceiptLinesCard(*services, args));
        // The signal's first argument is the line, the second tells whether it is new.
        edits = std::make_unique<QSignalSpy>(card, &ReceiptLinesCard::editRequested);
        return card;
    }

    // Replaces the receipt's lines with the given ones, so row 0 shows the first line passed.
    void addLines(const QList<ReceiptLineDraft> &lines)
    {
        change([lines](ReceiptDraft d) {
            d.lines = lines;
            return d;
        });
    }

    // Reads the draft from the state at each call, so it shows what the card's last action did to
    // the receipt.
    const ReceiptDraft &current() { return state(editor).draft; }

    std::unique_ptr<QSignalSpy> edits;
};

// Takes the three ways to add in turn: a tile with a price, an item without one, and the "Add
// item" button. Only the first changes the receipt, so its size stays 1 through the rest.
TEST_F(ReceiptLinesCardTest, ATileWithAPriceAddsAtOnceAndOneWithoutOpensTheEditor)
{
    // Stored before the card opens, because the tiles come from the items of stored receipts.
    storeReceipt(test::saleReceipt(), device);
    auto *card = openCard();
    test::applyLook(test::Look{.arabic = false}, &window);
    // The tiles are loaded in the background, so the test waits for them before it takes the
    // first.
    EXPECT_TRUE(test::waitUntil([&] { return !card->recentTiles()->tiles().isEmpty(); }, 20000));
    RecentItemTile *tile = card->recentTiles()->tiles().first();
    EXPECT_EQ(tile->item().description, u"Item l1"_s);
    EXPECT_EQ(tile->priceText(), u"50.00"_s);
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_EQ(current().lines.size(), 1);
    EXPECT_EQ(current().lines.first().unitPrice, dec("50"));
    EXPECT_EQ(current().lines.first().quantity, dec("1"));
    EXPECT_EQ(edits->count(), 0);
    // The card remembers the id of the added line, and the row uses it for its "just added" note.
    EXPECT_EQ(card->justAdded(), current().lines.first().id);
    ASSERT_EQ(card->rows().size(), 1);
    EXPECT_TRUE(card->rows().first()->wide());
    EXPECT_TRUE(card->rows().first()->subtitleText().endsWith(u" · just added"_s)) << card->rows().first()->subtitleText().toStdString();

    // Without a price: the editor is asked for, on a new line; the receipt stays as it was.
    card->add(item(u"Loose tea"_s, u"EG-100200300-LT"_s));
    ASSERT_EQ(edits->count(), 1);
    const auto line = edits->at(0).at(0).value<ReceiptLineDraft>();
    EXPECT_TRUE(edits->at(0).at(1).toBool());
    EXPECT_EQ(line.description, u"Loose tea"_s);
    // The new line gets an id of its own. With the recent item's id, adding the item twice would
    // give two lines that rows and field paths could not tell apart.
    EXPECT_NE(line.id, u"r-Loose tea"_s);
    EXPECT_EQ(current().lines.size(), 1);

    // "Add item": a default line.
    QTest::mouseClick(card->addButton(), Qt::LeftButton);
    ASSERT_EQ(edits->count(), 2);
    const auto blank = edits->at(1).at(0).value<ReceiptLineDraft>();
    EXPECT_EQ(blank.quantity, dec("1"));
    EXPECT_TRUE(blank.description.isEmpty());
    EXPECT_FALSE(blank.unitPrice);
    EXPECT_EQ(current().lines.size(), 1);
}

// Follows the same rows through a removal, a tap, a change of language and a narrower window. The
// steps build on each other: from the removal on, the receipt holds lines a and c.
TEST_F(ReceiptLinesCardTest, RowsShowTheirLineAndAreKeptPerLine)
{
    auto *card = openCard();
    test::applyLook(test::Look{.arabic = false}, &window);
    ReceiptLineDraft a = test::receiptLine("a", "1", "10");
    a.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    ReceiptLineDraft b = test::receiptLine("b", "2", "5");
    b.taxes = {{u"T1"_s, u"V009"_s, dec("2.50"), std::nullopt}};
    ReceiptLineDraft c = test::receiptLine("c", "0.5", "4");
    // A description of blanks alone counts as none, so the row is titled "New line".
    c.description = u"  "_s;
    addLines({a, b, c});
    EXPECT_EQ(card->countText(), u"3 items · Quantity "_s + Formats::ltr(u"3.5"_s));
    // A copy of the list as it is now. After the removal below, the test asks the card again
    // instead of using the entry of the removed row.
    auto rows = card->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->titleText(), u"Item a"_s);
    EXPECT_TRUE(rows[0]->subtitleText().contains(u"T1 14%"_s)) << rows[0]->subtitleText().toStdString();
    EXPECT_TRUE(rows[1]->subtitleText().contains(u"T1 2.5%"_s)) << rows[1]->subtitleText().toStdString();
    EXPECT_EQ(rows[2]->titleText(), u"New line"_s);
    EXPECT_TRUE(rows[0]->removeButton()->isVisible());

    // An edit updates the rows in place; a removal drops only its row.
    ReceiptItemRow *first = rows[0];
    QTest::mouseClick(rows[1]->removeButton(), Qt::LeftButton);
    // Without b's 2 the sum is 1 + 0.5, so the text stays in the form for quantities that are not
    // whole.
    EXPECT_EQ(card->countText(), u"2 items · Quantity "_s + Formats::ltr(u"1.5"_s));
    ASSERT_EQ(card->rows().size(), 2);
    EXPECT_EQ(card->rows()[0], first);
    EXPECT_EQ(card->rows()[1]->lineId(), u"c"_s);

    // A tap asks for the line's editor.
    QTest::mouseClick(card->rows()[0], Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(edits->count(), 1);
    EXPECT_EQ(edits->at(0).at(0).value<ReceiptLineDraft>().id, u"a"_s);
    // False, because the line is already in the receipt; the editor is to change it and not to add
    // it.
    EXPECT_FALSE(edits->at(0).at(1).toBool());

    // In Arabic the taxes read the same way.
    test::applyLook(test::Look{.arabic = true}, &window);
    QApplication::processEvents();
    EXPECT_TRUE(card->rows()[0]->subtitleText().contains(u"T1 14%"_s)) << card->rows()[0]->subtitleText().toStdString();

    // Narrow: price and total in the subtitle, no remove button.
    test::applyLook(test::Look{.arabic = false}, &window);
    // Below some width the row drops its columns and moves the price and the line total to the
    // front of the subtitle.
    window.resize(420, 600);
    settle();
    EXPECT_FALSE(card->rows()[0]->wide());
    EXPECT_FALSE(card->rows()[0]->removeButton()->isVisible());
    EXPECT_TRUE(card->rows()[0]->subtitleText().startsWith(u"10.00 · Line total "_s)) << card->rows()[0]->subtitleText().toStdString();
}

// A description of one long word (a pasted code, say) is cut at the row's edge: it neither widens
// the rows past the card nor, typed on, changes the width every row is measured at.
TEST_F(ReceiptLinesCardTest, ALongUnbrokenDescriptionKeepsTheRowsToTheCardsWidth)
{
    auto *card = openCard();
    test::applyLook(test::Look{.arabic = false}, &window);
    ReceiptLineDraft a = test::receiptLine("a", "1", "10");
    ReceiptLineDraft b = test::receiptLine("b", "2", "5");
    // 200 letters without a space give the label no place to wrap, so its natural width is far
    // more than the card's.
    b.description = QString(200, u'X');
    addLines({a, b});
    // Both layouts of a row are checked, the wide one and the narrow one.
    for (int width : {760, 420}) {
        window.resize(width, 600);
        card->resize(width, card->sizeHint().height());
        settle();
        ASSERT_EQ(card->rows().size(), 2);
        ReceiptItemRow *plain = card->rows()[0];
        ReceiptItemRow *longWord = card->rows()[1];
        // The row still holds the full text; just its drawing is cut.
        EXPECT_EQ(longWord->titleText(), b.description);
        // The long word must not raise the row's minimum width above that of the plain row, or the
        // layout would widen the whole card to fit it.
        EXPECT_LE(longWord->minimumSizeHint().width(), plain->minimumSizeHint().width()) << width;
        EXPECT_EQ(longWord->width(), plain->width()) << width;
        EXPECT_LE(card->minimumSizeHint().width(), 760) << width;
    }
}

// The cases run in order on one row, so each replaces the text left by the one before. The last
// one also shows that the error goes away once the quantity is valid again.
TEST_F(ReceiptLinesCardTest, TypingAQuantityEditsTheLineAndShowsItsErrorAtOnce)
{
    auto *card = openCard();
    addLines({test::receiptLine("a", "1", "10")});
    const struct
    {
        const char *typed;
        std::optional<Decimal> quantity;
    } cases[] = {
        {"2,5", dec("25")},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"3", dec("3")},
    };
    for (const auto &c : cases) {
        QuantityStepper *stepper = card->rows().first()->stepper();
        stepper->lineEdit()->selectAll();
        // Deletes the selected text as a step of its own. For the empty case this is the whole
        // edit, as no keys follow.
        QTest::keyClick(stepper->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(stepper->lineEdit(), QString::fromLatin1(c.typed));
        QApplication::processEvents();
        EXPECT_EQ(current().lines.first().quantity, c.quantity) << c.typed;
        EXPECT_EQ(card->rows().first()->showsErrors(), !c.quantity) << c.typed;
        // The path is touched whether or not the value is valid, which is why the row can show the
        // error without waiting for a save.
        EXPECT_TRUE(state(editor).touched.contains(FieldPaths::line(u"a", u"quantity"))) << c.typed;
    }
}

// Opens a return of a sale with one line, then of a sale with two. The last line of a return has
// to stay, so the remove buttons work in the second turn only.
TEST_F(ReceiptLinesCardTest, AReturnOnlyLowersQuantitiesAndDropsLines)
{
    ReceiptDraft twoLines = test::saleReceipt();
    twoLines.lines << test::receiptLine("l2", "3", "7");
    const LocalReceipt one = storeReceipt(test::saleReceipt(), device);
    const LocalReceipt two = storeReceipt(twoLines, device);
    for (const auto &[sale, removable] : {std::pair{one, false}, std::pair{two, true}}) {
        auto *card = openCard({ReceiptEditorMode::returnOf, sale.uuid});
        // A return can't gain items, so both ways to add are hidden.
        EXPECT_FALSE(card->addField()->isVisibleTo(card));
        EXPECT_FALSE(card->addButton()->isVisibleTo(card));
        EXPECT_TRUE(card->returnBannerShown());
        for (ReceiptItemRow *row : card->rows()) {
            EXPECT_EQ(row->removeButton()->isEnabled(), removable);
            // No look is applied in this test, and the text is expected in Arabic.
            EXPECT_EQ(row->removeButton()->toolTip(), u"لن يُرجع"_s);
        }
        // Lowering a quantity scales the sold line.
        QuantityStepper *stepper = card->rows().first()->stepper();
        QTest::mouseClick(stepper->decreaseButton(), Qt::LeftButton);
        // The sale's first line was sold with quantity 2, so one step down gives 1.
        EXPECT_EQ(current().lines.first().quantity, dec("1"));
        // The card of this turn is deleted before the next one is opened, and the list is then
        // cleared so that it keeps no pointers to deleted widgets.
        for (QWidget *w : std::as_const(shownCards))
            delete w;
        shownCards.clear();
    }
}

// Uses one field three times in a row: blanks, a text that matches nothing, and a text that
// matches a recent item. The spy's count goes from 0 to 1 and stays there, as the last one is
// added without the editor.
TEST_F(ReceiptLinesCardTest, TheAddItemFieldAddsWhatIsPickedOrTyped)
{
    storeReceipt(test::saleReceipt(), device);
    auto *card = openCard();
    // The last step needs the recent item among the suggestions, so the test waits until it is
    // loaded.
    EXPECT_TRUE(test::waitUntil([&] { return !card->recentTiles()->tiles().isEmpty(); }, 20000));
    FieldLineEdit *edit = card->addField()->lineEdit();
    edit->setFocus();

    // Blanks add nothing.
    QTest::keyClicks(edit, u"   "_s);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edits->count(), 0);
    EXPECT_TRUE(current().lines.isEmpty());

    // A text matching nothing opens the editor on a new line described by it.
    edit->clear();
    QTest::keyClicks(edit, u"  Gift wrap "_s);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(edits->count(), 1);
    const auto typed = edits->at(0).at(0).value<ReceiptLineDraft>();
    // The spaces around the text are trimmed before it becomes the description.
    EXPECT_EQ(typed.description, u"Gift wrap"_s);
    EXPECT_EQ(typed.quantity, dec("1"));
    EXPECT_TRUE(edits->at(0).at(1).toBool());
    // The field is emptied when the editor is asked for, not only when a line is added, so the
    // next keys start a new text.
    EXPECT_TRUE(edit->text().isEmpty());

    // Enter picks the first suggestion: the recent item, added at once, and the field is cleared.
    QTest::keyClicks(edit, u"item"_s);
    EXPECT_TRUE(card->addField()->completer()->popup()->isVisible());
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(current().lines.size(), 1);
    EXPECT_EQ(current().lines.first().description, u"Item l1"_s);
    EXPECT_EQ(current().lines.first().unitPrice, dec("50"));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edits->count(), 1);
}

// Renders the card at a wide and a narrow width, with one English and one Arabic description. It
// has no expectations of its own.
TEST_F(ReceiptLinesCardTest, Screenshots)
{
    storeReceipt(test::saleReceipt(), device);
    openEditor();
    ReceiptLineDraft a = test::receiptLine("a", "1", "10");
    a.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    ReceiptLineDraft b = test::receiptLine("b", "2.5", "4.75");
    b.description = u"قهوة تركي"_s;
    addLines({a, b});
    // Taken once and captured by value, so both widths draw the same receipt.
    const ReceiptEditorState s = state(editor);
    for (const auto &[name, width] : {std::pair{"wide", 760}, std::pair{"narrow", 420}}) {
        test::saveScreenshots(u"receipt-lines-card-%1"_s.arg(QString::fromLatin1(name)), QSize(width, 520),
                              [this, s]() -> std::unique_ptr<QWidget> {
                                  // Each call builds a new frame that owns its card. The card is
                                  // not put through host(), so it is given the state by hand.
                                  auto frame = std::make_unique<QWidget>();
                                  auto *layout = new QVBoxLayout(frame.get());
                                  auto *card = new ReceiptLinesCard(*services, args, frame.get());
                                  layout->addWidget(card);
                                  layout->addStretch();
                                  card->setState(s);
                                  return frame;
                              });
    }
}

} // namespace
} // namespace ravlo
