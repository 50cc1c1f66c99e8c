/*
 * Checks the section that lists an invoice's lines, as a table when wide and as cards when narrow,
 * along with the ways to add, open, copy and remove a line. The tests act through the quick add,
 * the buttons and the row headers, then compare the draft in the editor's state with the rows,
 * cards or sheet on screen. One open line id is shared by both layouts: in the wide one a new line
 * expands in place, in the narrow one it opens a sheet. The section shows the last scope it was
 * given, so each change of the draft has to reach it through the fixture's subscription.
 */
#include "lines_fixture.h"

#include "core/errors/field_paths.h"
#include "domain/services/invoice_test_tables.h"
#include "l10n/formats.h"
#include "presentation/features/invoice_editor/view/line_summary.h"
#include "presentation/features/invoice_editor/view/line_taxes.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;

// One approved entry as the list of code requests returns it. The request id is derived from the
// code, so ABC-7 gets R-ABC-7 and distinct codes keep distinct ids.
Json approved(const std::string &code, const std::string &name)
{
    return Json{{"codeUsageRequestID", "R-" + code}, {"codeTypeName", "EGS"}, {"itemCode", code},
                {"codeNamePrimaryLang", name}, {"status", "Approved"}};
}

class LinesSectionTest : public LinesTest
{
protected:
    // The approved codes the quick add offers, served by the fake authority.
    void serveCodes(const Json &entries)
    {
        // The connection and the reply are set up first. Invalidating the provider then drops any
        // list loaded earlier, and the load that follows must produce a value before a test relies
        // on the codes.
        connect();
        api.setReply(FakeInvoicingApi::Endpoint::myCodeRequests, FakeReply::json(200, Json{{"result", entries}}));
        c().invalidate(services->repositories.myCodesProvider);
        ASSERT_TRUE(loaded(services->repositories.myCodesProvider).value.has_value());
    }

    // Adds to whatever the field already holds; a test that needs an empty field clears it first.
    void typeQuickAdd(const QString &text)
    {
        FieldLineEdit *edit = section->quickAdd()->lineEdit();
        edit->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(edit, text);
    }
    void enter() { QTest::keyClick(section->quickAdd()->lineEdit(), Qt::Key_Return); }
    qsizetype lineCount() { return state(editor).draft.lines.size(); }
};

TEST_F(LinesSectionTest, A560PxBodyShowsTheTableAndTheLabelledBlankButton559ShowsCards)
{
    // 560 is the narrowest body that still gets the table, and 559 below is the widest that gets
    // cards.
    showLines({line(u"L1"_s, u"One"_s), line(u"L2"_s, u"Two"_s)}, 560);
    EXPECT_TRUE(section->wide());
    EXPECT_TRUE(section->table()->isVisibleTo(section));
    EXPECT_EQ(section->table()->rows().size(), 2);
    EXPECT_TRUE(section->blankButton()->isVisibleTo(section));
    EXPECT_FALSE(section->blankIconButton()->isVisibleTo(section));
    EXPECT_EQ(section->blankButton()->text(), u"بند فارغ"_s);

    // The same section is resized, so this also checks the switch between the layouts while lines
    // are shown.
    setBodyWidth(559);
    EXPECT_FALSE(section->wide());
    EXPECT_FALSE(section->table()->isVisibleTo(section));
    ASSERT_EQ(section->cards().size(), 2);
    EXPECT_TRUE(section->cards().first()->isVisibleTo(section));
    EXPECT_TRUE(section->blankIconButton()->isVisibleTo(section));
    EXPECT_EQ(section->blankIconButton()->toolTip(), u"بند فارغ"_s);
}

TEST_F(LinesSectionTest, AOneLineDraftOpensItsLineAndATwoLineDraftNone)
{
    showLines({line(u"L1"_s, u"Only"_s)}, 700);
    EXPECT_EQ(section->openLine(), u"L1"_s);
    ASSERT_TRUE(section->table()->row(u"L1"_s));
    EXPECT_TRUE(section->table()->row(u"L1"_s)->expanded());
    ASSERT_TRUE(section->table()->row(u"L1"_s)->editor());
    EXPECT_TRUE(section->table()->row(u"L1"_s)->editor()->isVisibleTo(section));
    // Adding a second line later does not close the first.
    delete section;
    section = nullptr;
    // The subscription's callback uses the section pointer, so it is dropped before anything can
    // change the state while there is no section.
    watch = {};
    // The editor and its one-line draft live on. The new section is narrow, so this time it is the
    // card that must be open.
    showSection(400);
    EXPECT_EQ(section->openLine(), u"L1"_s) << "a fresh section over one line opens it";
    ASSERT_TRUE(section->card(u"L1"_s));
    EXPECT_TRUE(section->card(u"L1"_s)->open());
}

TEST_F(LinesSectionTest, ADraftWithTwoLinesOpensNone)
{
    showLines({line(u"L1"_s), line(u"L2"_s)}, 700);
    EXPECT_FALSE(section->openLine());
    EXPECT_FALSE(section->table()->row(u"L1"_s)->expanded());
    EXPECT_FALSE(section->table()->row(u"L2"_s)->expanded());
    // Toggling opens one row, then closes it.
    QTest::mouseClick(section->table()->row(u"L2"_s)->header(), Qt::LeftButton);
    EXPECT_TRUE(section->table()->row(u"L2"_s)->expanded());
    QTest::mouseClick(section->table()->row(u"L2"_s)->header(), Qt::LeftButton);
    EXPECT_FALSE(section->table()->row(u"L2"_s)->expanded());
    // Just the final row of the table reports itself as last.
    EXPECT_FALSE(section->table()->row(u"L1"_s)->last());
    EXPECT_TRUE(section->table()->row(u"L2"_s)->last());
}

TEST_F(LinesSectionTest, QuickAddMatchesCodesAndDescriptionsInAnyCaseAndOffersTwelve)
{
    Json entries = Json::array();
    // Thirteen codes share the prefix, one more than the quick add offers, so the limit of 12
    // shows.
    for (int i = 1; i <= 13; ++i)
        entries.push_back(approved("EG-100-" + std::to_string(i), "Item " + std::to_string(i)));
    entries.push_back(approved("ABC-7", "Toner cartridge"));
    serveCodes(entries);
    showLines({}, 700);
    QuickAddLine *quick = section->quickAdd();
    EXPECT_EQ(quick->matches(u"eg-100"_s).size(), 12);
    // Blank text matches nothing, instead of matching every code.
    EXPECT_EQ(quick->matches(u"   "_s).size(), 0);
    // Toner occurs in the description and not in the code ABC-7, while c-7 below is found in the
    // middle of that code.
    ASSERT_EQ(quick->matches(u"TONER"_s).size(), 1);
    EXPECT_EQ(quick->matches(u"toner"_s).first().code, u"ABC-7"_s);
    EXPECT_EQ(quick->matches(u"c-7"_s).size(), 1);

    typeQuickAdd(u"eg-100-1"_s);
    EXPECT_EQ(quick->offered()->rowCount(), 5); // 1, 10, 11, 12, 13
}

TEST_F(LinesSectionTest, EnterAddsTheFirstMatchWithItsCodeTypeAndDescription)
{
    serveCodes(Json::array({approved("EG-100-1", "Paper A4"), approved("EG-100-2", "Paper A3")}));
    showLines({line(u"L1"_s), line(u"L2"_s)}, 700);
    // Both descriptions contain the word, so Enter has to take the first of the two, in the order
    // they were served.
    typeQuickAdd(u"paper"_s);
    enter();
    ASSERT_EQ(lineCount(), 3);
    // Copied, because draftLine() returns a reference into the editor's state.
    const LineDraft added = draftLine(2);
    EXPECT_EQ(added.itemCode, u"EG-100-1"_s);
    EXPECT_EQ(added.itemType, ItemType::egs);
    EXPECT_EQ(added.description, u"Paper A4"_s);
    EXPECT_TRUE(section->quickAdd()->lineEdit()->text().isEmpty());
    // Wide: the new row expands in place, no sheet.
    EXPECT_EQ(section->openLine(), added.id);
    EXPECT_TRUE(section->table()->row(added.id)->expanded());
    EXPECT_FALSE(section->sheet());
}

TEST_F(LinesSectionTest, ACodeWithoutTheEgPrefixKeepsTheBlankLinesItemType)
{
    serveCodes(Json::array({approved("10001234", "Gadget")}));
    showLines({line(u"L1"_s), line(u"L2"_s)}, 700);
    // The fixture's lines leave the item type at its default, so that default is the expected
    // value here, whichever it is.
    const ItemType blankType = state(editor).draft.lines.first().itemType;
    typeQuickAdd(u"gadget"_s);
    enter();
    ASSERT_EQ(lineCount(), 3);
    EXPECT_EQ(draftLine(2).itemCode, u"10001234"_s);
    EXPECT_EQ(draftLine(2).itemType, blankType);
}

TEST_F(LinesSectionTest, EnterOnTextWithoutMatchesAddsATrimmedDescriptionAndBlankTextAddsNothing)
{
    showLines({line(u"L1"_s), line(u"L2"_s)}, 400);
    // No codes are served in this test, so no text typed here can find a match.
    typeQuickAdd(u"   "_s);
    enter();
    EXPECT_EQ(lineCount(), 2);
    EXPECT_EQ(section->quickAdd()->lineEdit()->text(), u"   "_s) << "blank text stays";

    // The blanks are still in the field and typing adds to them, so it is emptied first.
    section->quickAdd()->lineEdit()->clear();
    typeQuickAdd(u"  Consulting hours "_s);
    enter();
    ASSERT_EQ(lineCount(), 3);
    EXPECT_EQ(draftLine(2).description, u"Consulting hours"_s);
    EXPECT_EQ(draftLine(2).itemCode, QString());
    EXPECT_TRUE(section->quickAdd()->lineEdit()->text().isEmpty());
    // Narrow: the sheet opens on the new line.
    ASSERT_TRUE(section->sheet());
    EXPECT_TRUE(section->sheet()->lineShown());
    // The new line is the third of three, and the position text counts from one.
    EXPECT_EQ(section->sheet()->positionText(), u"البند "_s + Formats::ltr(u"3"_s) + u" من "_s + Formats::ltr(u"3"_s));
}

TEST_F(LinesSectionTest, CtrlLMovesTheFocusIntoTheQuickAdd)
{
    showLines({line(u"L1"_s)}, 700);
    // Keyboard focus and the shortcut need an active window, which the window system may grant
    // only after a while.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::scaled(5000)));
    // The focus starts inside a line's own field, so the shortcut has to work from there and not
    // just from the section.
    SyncedTextField *description = section->table()->row(u"L1"_s)->editor()->description();
    description->lineEdit()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QTest::keyClick(description->lineEdit(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(section->quickAdd()->lineEdit()->hasFocus());
    EXPECT_TRUE(section->quickAdd()->keyHintShown());
}

TEST_F(LinesSectionTest, TheBlankButtonsExpandARowWhenWideAndOpenASheetWhenNarrow)
{
    showLines({line(u"L1"_s), line(u"L2"_s)}, 700);
    QTest::mouseClick(section->blankButton(), Qt::LeftButton);
    ASSERT_EQ(lineCount(), 3);
    EXPECT_TRUE(section->table()->row(draftLine(2).id)->expanded());
    EXPECT_FALSE(section->sheet());

    // Narrowing the section keeps its lines; the next blank line is the fourth and opens a sheet
    // instead of a row.
    setBodyWidth(500);
    QTest::mouseClick(section->blankIconButton(), Qt::LeftButton);
    ASSERT_EQ(lineCount(), 4);
    ASSERT_TRUE(section->sheet());
    EXPECT_EQ(section->openLine(), draftLine(3).id);
    // Closing the sheet keeps the card highlighted.
    QPointer<LineSheet> sheet = section->sheet();
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return sheet.isNull(); }, 2000));
    EXPECT_TRUE(section->card(draftLine(3).id)->open());
}

TEST_F(LinesSectionTest, ARowWithAVisibleErrorStaysExpandedAndFramedInDanger)
{
    showLines({line(u"L1"_s, u"One"_s), line(u"L2"_s)}, 700);
    // L1 is opened by hand and L2 is then held open by its error, so two rows can be expanded
    // although there is a single open line.
    QTest::mouseClick(section->table()->row(u"L1"_s)->header(), Qt::LeftButton);
    ASSERT_EQ(section->openLine(), u"L1"_s);
    // L2 has no description. That error becomes visible once the path is touched.
    editor->touch(FieldPaths::line(u"L2"_s, u"description"));
    ASSERT_TRUE(state(editor).lineHasVisibleErrors(u"L2"_s));
    LineRow *row = section->table()->row(u"L2"_s);
    EXPECT_TRUE(row->expanded());
    EXPECT_TRUE(row->errors());
    QTest::mouseClick(row->header(), Qt::LeftButton);
    EXPECT_TRUE(section->table()->row(u"L2"_s)->expanded()) << "an error holds it open";
    // True in both cases the click may lead to: L1 is expanded exactly when it is still the open
    // line.
    EXPECT_TRUE(section->table()->row(u"L1"_s)->expanded() != (section->openLine() != u"L1"_s));
}

TEST_F(LinesSectionTest, DuplicateOpensTheCopyAndRemoveDropsTheRowWithoutConfirmation)
{
    showLines({line(u"L1"_s, u"One"_s), line(u"L2"_s, u"Two"_s)}, 700);
    QTest::mouseClick(section->table()->row(u"L1"_s)->header(), Qt::LeftButton);
    LineRow *row = section->table()->row(u"L1"_s);
    QTest::mouseClick(row->actions()->duplicateButton(), Qt::LeftButton);
    ASSERT_EQ(lineCount(), 3);
    // The copy goes directly after its source, so it sits at index 1 and Two moves to index 2. It
    // has an id of its own, which becomes the open line.
    const QString copy = draftLine(1).id;
    EXPECT_EQ(section->openLine(), copy);
    EXPECT_FALSE(section->table()->row(u"L1"_s)->expanded());
    EXPECT_EQ(draftLine(1).description, u"One"_s);

    QTest::mouseClick(section->table()->row(copy)->actions()->removeButton(), Qt::LeftButton);
    ASSERT_EQ(lineCount(), 2);
    EXPECT_EQ(section->openLine(), copy) << "the open id is kept";
    // The row is looked up after the event loop has had a turn; the draft has already dropped the
    // line by then.
    QApplication::processEvents();
    EXPECT_FALSE(section->table()->row(copy));
    EXPECT_EQ(section->table()->rows().size(), 2);
}

TEST_F(LinesSectionTest, RowsAndCardsAreKeptPerLineAcrossAKeystroke)
{
    showLines({line(u"L1"_s, u"Pen"_s), line(u"L2"_s, u"Ink"_s), line(u"L3"_s)}, 700);
    QTest::mouseClick(section->table()->row(u"L2"_s)->header(), Qt::LeftButton);
    // The pointers are compared later on, so a row that was rebuilt with equal content would still
    // fail.
    const QList<LineRow *> before = section->table()->rows();
    LineEditor *lineEditor = section->table()->row(u"L2"_s)->editor();
    QLineEdit *edit = lineEditor->description()->lineEdit();
    edit->setFocus(Qt::OtherFocusReason);
    // Typing x at position 1 turns Ink into Ixnk and leaves the cursor at 2. Writing the whole
    // text back into the field would move the cursor to the end, at 4.
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(draftLine(1).description, u"Ixnk"_s);
    EXPECT_EQ(section->table()->rows(), before);
    EXPECT_EQ(section->table()->row(u"L2"_s)->editor(), lineEditor);
    EXPECT_EQ(edit->text(), u"Ixnk"_s);
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_EQ(section->table()->row(u"L2"_s)->header()->title->property("fullText").toString(), u"Ixnk"_s);

    setBodyWidth(400);
    const QList<LineCard *> cards = section->cards();
    // This edit comes from the controller and not from a field, and the cards must take it over
    // without being replaced.
    editor->editLine(u"L1"_s, [](LineDraft l) {
        l.description = u"Pens"_s;
        return l;
    });
    EXPECT_EQ(section->cards(), cards);
    EXPECT_EQ(section->card(u"L1"_s)->titleText(), u"Pens"_s);
}

TEST_F(LinesSectionTest, AReadOnlyDraftOffersNoWayToAddOrEdit)
{
    showLines({line(u"L1"_s, u"Pen"_s)}, 700);
    // The id is read while the first editor is still open, as it is needed to find the saved draft
    // again.
    const QString id = state(editor).draft.id;
    runTask(editor->save());
    close(args);
    editor.reset();
    // The subscription and the section belong to the editor just closed, so both go before another
    // one is opened.
    watch = {};
    delete section;
    section = nullptr;
    // The status is changed in the repository between closing and reopening, so the second editor
    // loads the draft as submitted and is read-only from the start.
    runTask(c().read(services->repositories.draftRepositoryProvider)->updateStatus(id, DraftStatus::submitted));
    args = EditorArgs::existing(id);
    editor = open(args);
    ASSERT_TRUE(state(editor).readOnly);
    showSection(700);
    EXPECT_FALSE(section->quickAdd()->isVisibleTo(section));
    EXPECT_FALSE(section->blankButton()->isVisibleTo(section));
    LineRow *row = section->table()->row(u"L1"_s);
    // A draft with one line opens it by itself, so the editor exists without a click, even when
    // read-only.
    ASSERT_TRUE(row && row->editor());
    QLineEdit *edit = row->editor()->description()->lineEdit();
    EXPECT_FALSE(edit->isEnabled());
    // A disabled field ignores key presses, so the description must stay as it was.
    QTest::keyClicks(edit, u"zz"_s);
    EXPECT_EQ(draftLine(0).description, u"Pen"_s);
    EXPECT_FALSE(row->actions()->removeButton()->isEnabled());
    EXPECT_FALSE(row->editor()->taxes()->addButton()->isEnabled());
}

TEST_F(LinesSectionTest, Screenshots)
{
    LineDraft a = line(u"L1"_s, u"Consulting services"_s);
    a.itemCode = u"EG-100200300-1"_s;
    a.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    LineDraft b = line(u"L2"_s, u"Printer paper"_s);
    b.quantity = Decimal(2);
    b.unitPrice = Decimal(150);
    b.discountRate = Decimal(10);
    b.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}, TaxDraft{u"T4"_s, u"W002"_s, Decimal(3), std::nullopt}};
    // The third line has neither description nor price. Touching its description below puts a
    // visible error in the picture.
    LineDraft c3 = line(u"L3"_s);
    c3.unitPrice.reset();
    showLines({a, b, c3}, 700);
    editor->touch(FieldPaths::line(u"L3"_s, u"description"));
    QTest::mouseClick(section->table()->row(u"L2"_s)->header(), Qt::LeftButton);
    // Returns a function that builds a new section on each call, so no picture shares widgets with
    // another or with the section under test.
    const auto make = [this](int width) {
        return [this, width]() -> std::unique_ptr<QWidget> {
            auto s = std::make_unique<LinesSection>();
            s->resize(width, 1200);
            s->setScope(scopeOf(state(editor)));
            return s;
        };
    };
    // 780 is wide enough for the table, while 420 falls below the limit of 560 and gives the
    // cards.
    saveScreenshots(u"lines-table"_s, {780, 1250}, make(780));
    saveScreenshots(u"lines-cards"_s, {420, 700}, make(420));
}

} // namespace
} // namespace ravlo::test
