/*
 * Exercises the editable sheet of item codes on its own, through real key presses, mouse clicks
 * and the clipboard. The fixture opens the sheet in a flow window and answers its requests from a
 * few switches that the tests set, while recording the rows it was asked to send. Tests then
 * compare three views of the same data: the sheet's rows, the cell widgets, and the problems,
 * failures and requested keys derived from them. A sheet has to be closed before the next one is
 * opened, because the answer and the running task are replaced on every opening.
 */
#include "widgets/item_codes/codes_fixture.h"

#include "core/errors/failure.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/features/item_codes/view/code_sheet_page.h"
#include "support/time_scale.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kRin = u"100200300"_s;

// The defaults make a complete row that is ready to send, so a test needs to spell out only the
// column it wants to break.
CodeSheetRow sheetRow(const QString &key, const QString &code, const QString &nameEn = u"Tea"_s,
                 const QString &nameAr = u"شاي"_s, const QString &brick = u"10000043"_s)
{
    CodeSheetRow r;
    r.key = key;
    r.itemCode = code;
    r.nameEn = nameEn;
    r.nameAr = nameAr;
    r.parentCode = brick;
    return r;
}

// The index goes into both key and code, giving k0 with EG-100200300-C0, k1 with EG-100200300-C1
// and so on, so no two rows are duplicates.
QList<CodeSheetRow> readyRows(int count)
{
    QList<CodeSheetRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(sheetRow(u"k"_s + QString::number(i), u"EG-100200300-C"_s + QString::number(i)));
    return rows;
}

// Wraps a ready outcome in the task type the sheet waits on. The parameter is taken by value, so
// it lives in the coroutine's own frame and doesn't depend on the caller's local.
QCoro::Task<CodeRowsOutcome> answeredRows(CodeRowsOutcome outcome)
{
    co_return outcome;
}

// The sheet over the window of a flow, its request function answered by the test: rows whose
// item code is in `refused` are refused, the rest go through unless `stopAfter` rows went already.
class CodeSheetTest : public CodesTest
{
protected:
    void open(QList<CodeSheetRow> rows, bool products = false, bool lockCodes = false)
    {
        CodeSheetPage::Options options;
        options.title = u"Import item codes"_s;
        options.intro = u"Fill in what is missing."_s;
        options.rows = std::move(rows);
        options.rules = CodeSheet{kRin, {u"EG-100200300-OLD"_s}};
        options.products = products;
        options.lockCodes = lockCodes;
        // This function is not a coroutine itself: with `throwing` set, the failure leaves the
        // call directly, before there is a task to wait on. The switches are read at request time,
        // so a test may change them while the sheet is open.
        options.onRequest = [this](QList<CodeSheetRow> sending) {
            // Rows are recorded before the outcome is decided, so a request that throws or stops
            // early still counts as sent. The list grows over all requests of a test until the
            // test clears it.
            sent.append(sending);
            if (throwing)
                throw RequestRejectedFailure(u"No"_s);
            CodeRowsOutcome outcome;
            for (const CodeSheetRow &r : sending) {
                // The limit counts rows that went through, not rows looked at. With a limit of 2
                // and four good rows, k0 and k1 are requested, k2 hits the limit, and k2 and k3
                // end up in neither list, which is how a lost connection differs from a refusal.
                if (stopAfter && outcome.requested.size() >= *stopAfter) {
                    outcome.stopped = failurePointer(NetworkFailure(NetworkProblem::offline, u"down"_s));
                    break;
                }
                if (refused.contains(r.itemCode))
                    outcome.failures.append({r.key, std::make_shared<RequestRejectedFailure>(u"Exists"_s)});
                else
                    outcome.requested.append(r.key);
            }
            return answeredRows(outcome);
        };
        // A fresh answer for each opening means closed() speaks of the latest sheet and not of one
        // that has already finished.
        answer = std::make_shared<Pending<QList<CodeSheetRow>>>();
        task.emplace(collect(showCodeSheet(&window, *services, std::move(options)), answer));
        ASSERT_TRUE(test::waitUntil([this] { return sheet() != nullptr; }, 5000));
        QApplication::processEvents();
    }
    // The sheet is looked up on every use and not stored, so the helpers follow whichever sheet is
    // open now; the result is null when the top page has none.
    CodeSheetPage *sheet() const
    {
        FullWindowPage *page = FullWindowPage::top(&window);
        return page ? page->findChild<CodeSheetPage *>() : nullptr;
    }
    QString cellText(int index, CodeSheetColumn column) const
    {
        // Reads the sheet's row data and not the widget, so a test can tell a value that was only
        // displayed from one that was really stored.
        const CodeSheetRow &r = sheet()->rows().at(index);
        switch (column) {
        case CodeSheetColumn::itemCode: return r.itemCode;
        case CodeSheetColumn::nameEn: return r.nameEn;
        case CodeSheetColumn::nameAr: return r.nameAr;
        case CodeSheetColumn::parentCode: return r.parentCode;
        case CodeSheetColumn::activeFrom: return r.activeFrom;
        case CodeSheetColumn::price: return r.price;
        case CodeSheetColumn::category: return r.category;
        }
        return {};
    }
    SheetCell *cell(int index, CodeSheetColumn column) const { return sheet()->cell(sheet()->rows().at(index).key, column); }
    // Goes through the real shortcut: the text is put on the system clipboard, the cell gets the
    // focus, and Ctrl+V is sent to it.
    void paste(SheetCell *target, const QString &clipboard)
    {
        QApplication::clipboard()->setText(clipboard);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    }
    bool closed() const { return answer && answer->done; }

    QList<CodeSheetRow> sent;
    QSet<QString> refused;
    std::optional<qsizetype> stopAfter;
    bool throwing = false;
    std::shared_ptr<Pending<QList<CodeSheetRow>>> answer;
    std::optional<QCoro::Task<>> task;
};

TEST_F(CodeSheetTest, ABlockFillsFromTheCellTowardsLaterRowsAndColumnsOnly)
{
    // Three lines of five columns are pasted at the second of three rows, so only the first two
    // lines find a row and the A3 line is dropped.
    const QString block = u"A1\tB1\t10000001\t2026-01-05\t12.5\nA2\tB2\t10000002\t2026-01-06\t13\nA3\tB3\t10000003\t2026-01-07\t14\n"_s;
    for (const bool products : {false, true}) {
        SCOPED_TRACE(products ? "products" : "codes only");
        open(readyRows(3), products);
        paste(cell(1, CodeSheetColumn::nameEn), block);
        // The row above the paste target keeps its value.
        EXPECT_EQ(cellText(0, CodeSheetColumn::nameEn), u"Tea"_s);
        for (int i : {1, 2}) {
            const QString n = QString::number(i);
            EXPECT_EQ(cellText(i, CodeSheetColumn::nameEn), u"A"_s + n);
            EXPECT_EQ(cellText(i, CodeSheetColumn::nameAr), u"B"_s + n);
            EXPECT_EQ(cellText(i, CodeSheetColumn::parentCode), u"1000000"_s + n);
            EXPECT_EQ(cellText(i, CodeSheetColumn::activeFrom), i == 1 ? u"2026-01-05"_s : u"2026-01-06"_s);
            // The fifth column lands in the price only when the sheet shows product columns;
            // otherwise there is no column to take it and the field stays empty.
            EXPECT_EQ(cellText(i, CodeSheetColumn::price), products ? (i == 1 ? u"12.5"_s : u"13"_s) : QString());
            EXPECT_EQ(cell(i, CodeSheetColumn::nameEn)->text(), u"A"_s + n); // the shown cells follow
        }
        // The sheet must be fully closed before the loop opens the next one, since opening
        // replaces the answer and task of the old one.
        sheet()->close();
        ASSERT_TRUE(test::waitUntil([this] { return closed(); }, 5000));
    }
}

TEST_F(CodeSheetTest, LockedCodesCannotBeTypedPastedOrPickedForTheBulkValue)
{
    open(readyRows(2), false, true);
    SheetCell *code = cell(0, CodeSheetColumn::itemCode);
    EXPECT_TRUE(code->isReadOnly());
    // A paste has its own path into the sheet, so a read-only widget alone would not prove that
    // the stored code stays as it was.
    paste(code, u"EG-100200300-NEW"_s);
    EXPECT_EQ(cellText(0, CodeSheetColumn::itemCode), u"EG-100200300-C0"_s);
    EXPECT_EQ(code->text(), u"EG-100200300-C0"_s);
    QComboBox *box = sheet()->bulkColumnBox();
    // findData gives -1 when an entry is missing: a locked code column isn't offered for bulk
    // values, and the parent code is the one chosen at the start.
    EXPECT_EQ(box->findData(int(CodeSheetColumn::itemCode)), -1);
    EXPECT_EQ(box->currentData().toInt(), int(CodeSheetColumn::parentCode));
    EXPECT_TRUE(sheet()->gpcLink()->isVisible());
}

TEST_F(CodeSheetTest, ACopiedCellWithItsLineBreakIsTypedAtTheCaret)
{
    open(readyRows(2));
    SheetCell *name = cell(0, CodeSheetColumn::nameEn);
    name->setFocus();
    name->setCursorPosition(1);
    // A single copied cell ends in a line break but must not be treated as a block. Typed at caret
    // position 1, it turns "Tea" into "TXYea" and leaves the caret at 1 + 2 = 3.
    QApplication::clipboard()->setText(u"XY\r\n"_s);
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), u"TXYea"_s);
    EXPECT_EQ(name->cursorPosition(), 3);
    EXPECT_EQ(cellText(0, CodeSheetColumn::nameEn), u"TXYea"_s);
    EXPECT_EQ(cellText(1, CodeSheetColumn::nameEn), u"Tea"_s);
}

TEST_F(CodeSheetTest, EnterGoesDownAndBringsAnOffScreenRowToTheMiddle)
{
    window.resize(1100, 600);
    // Sixty rows of 44 pixels come to 2640, far more than the 600-pixel window can show, so the
    // sheet has to scroll.
    open(readyRows(60));
    SheetCell *last = nullptr;
    // Enter in the last row does nothing.
    sheet()->verticalBar()->setValue(sheet()->verticalBar()->maximum());
    // The scroll's events are handled before the last row's cell is looked up, as a row out of
    // view may have no cell yet.
    QApplication::processEvents();
    last = cell(59, CodeSheetColumn::nameAr);
    ASSERT_TRUE(last);
    last->setFocus();
    const int bottom = sheet()->verticalBar()->value();
    QTest::keyClick(last, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(sheet()->verticalBar()->value(), bottom);
    EXPECT_TRUE(last->hasFocus());

    // From the top, the row below the view.
    sheet()->verticalBar()->setValue(0);
    QApplication::processEvents();
    int lastShown = 0;
    // Finds the last row that fits completely in the view, by testing the bottom edge of the row
    // after it. With a view of 400, row 8 ends at 396 and fits, while row 9 would end at 440, so
    // the loop stops at 8.
    while (cell(lastShown + 1, CodeSheetColumn::nameAr) && (lastShown + 2) * 44 <= sheet()->verticalBar()->pageStep())
        ++lastShown;
    SheetCell *from = cell(lastShown, CodeSheetColumn::nameAr);
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_GT(sheet()->verticalBar()->value(), 0);
    // The target is looked up anew on each poll, because its cell may exist only after scrolling
    // and receives the focus later still.
    ASSERT_TRUE(test::waitUntil([&] {
        SheetCell *target = cell(lastShown + 1, CodeSheetColumn::nameAr);
        return target && target->hasFocus();
    }, 3000));
    const int view = sheet()->verticalBar()->pageStep();
    // The expected position puts the target's top edge at the middle of the view, kept within the
    // scroll range. With a view of 400 and row 9 as the target, that is 9 × 44 − 200 = 196.
    EXPECT_EQ(sheet()->verticalBar()->value(), std::clamp((lastShown + 1) * 44 - view / 2, 0, sheet()->verticalBar()->maximum()));
}

TEST_F(CodeSheetTest, RequestingMarksWhatWentThroughAndClosesOnceNothingIsOpen)
{
    open(readyRows(3));
    refused = {u"EG-100200300-C2"_s};
    QTest::mouseClick(sheet()->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return sheet()->requested().size() == 2; }, 5000));
    EXPECT_EQ(sent.size(), 3);
    EXPECT_FALSE(closed());
    EXPECT_EQ(sheet()->failures().value(u"k2"_s).isEmpty(), false);
    EXPECT_EQ(sheet()->requestedChip()->text(), u"Requested: 2"_s);
    // A requested row is locked, while the refused one stays open for fixing.
    EXPECT_TRUE(cell(0, CodeSheetColumn::nameEn)->isReadOnly());
    EXPECT_FALSE(cell(2, CodeSheetColumn::nameEn)->isReadOnly());

    // Fixed and sent again: the last open row goes and the sheet closes with every requested row.
    refused.clear();
    // Typing in the refused row drops its failure, so it can be sent again.
    QTest::keyClicks(cell(2, CodeSheetColumn::nameEn), u"s"_s);
    EXPECT_TRUE(sheet()->failures().isEmpty());
    QTest::mouseClick(sheet()->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return closed(); }, 5000));
    ASSERT_TRUE(answer->value);
    QStringList keys;
    for (const CodeSheetRow &r : *answer->value)
        keys.append(r.key);
    // The answer gathers the rows of both requests, not only those of the last one.
    EXPECT_EQ(keys, (QStringList{u"k0"_s, u"k1"_s, u"k2"_s}));
}

TEST_F(CodeSheetTest, ClosingAtOnceSendsNothingAndAThrownFailureMarksNoRow)
{
    open(readyRows(2));
    throwing = true;
    QTest::mouseClick(sheet()->requestButton(), Qt::LeftButton);
    // A failure of the whole request is reported as a message; no row is marked and the sheet
    // stays open.
    ASSERT_TRUE(test::waitUntil([this] { return !sheet()->busy() && !message().isEmpty(); }, 5000));
    EXPECT_TRUE(sheet()->requested().isEmpty());
    QTest::mouseClick(sheet()->page()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return closed(); }, 5000));
    // Closing without a requested row still gives an answer, an empty list, and not a missing
    // value.
    EXPECT_TRUE(answer->value && answer->value->isEmpty());

    // The request that threw has already recorded its rows, so they are cleared before checking
    // that the second sheet sends nothing.
    sent.clear();
    open(readyRows(2));
    sheet()->page()->requestBack(); // Esc and the system back
    ASSERT_TRUE(test::waitUntil([this] { return closed(); }, 5000));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(answer->value && answer->value->isEmpty());
}

TEST_F(CodeSheetTest, DuplicatesWaitUntilOneChangesAndACodeRequestedHereIsJudgedRequested)
{
    QList<CodeSheetRow> rows{sheetRow(u"a"_s, u"EG-100200300-X"_s), sheetRow(u"b"_s, u"eg-100200300-x"_s), sheetRow(u"c"_s, u"EG-100200300-Y"_s)};
    open(rows);
    // The two codes differ only in letter case and still count as duplicates. Both rows are held
    // back, which leaves only "c" to send.
    EXPECT_EQ(sheet()->problems().value(u"a"_s).at(CodeSheetColumn::itemCode), CodeSheetProblem::duplicate);
    EXPECT_EQ(sheet()->problems().value(u"b"_s).at(CodeSheetColumn::itemCode), CodeSheetProblem::duplicate);
    QTest::mouseClick(sheet()->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return sheet()->requested().size() == 1; }, 5000));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().key, u"c"_s);

    // "b" takes the code just requested: judged requested, not duplicate.
    sheet()->set(u"b"_s, CodeSheetColumn::itemCode, u"EG-100200300-Y"_s);
    EXPECT_EQ(sheet()->problems().value(u"b"_s).at(CodeSheetColumn::itemCode), CodeSheetProblem::requested);
    // Once "b" has moved to another code, "a" is alone with its own and becomes free to send
    // without being touched.
    EXPECT_FALSE(sheet()->problems().contains(u"a"_s));
    QTest::mouseClick(sheet()->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return sheet()->requested().contains(u"a"_s); }, 5000));
    EXPECT_EQ(sent.last().key, u"a"_s);
}

TEST_F(CodeSheetTest, EachTypedCellLeavesTheSameProblemsAsJudgingEveryOpenRow)
{
    // One cell changes at a time: a code joining, leaving and swapping duplicates (in another
    // letter case, with blanks), taking a requested code, going blank or invalid; other columns.
    QList<CodeSheetRow> rows{sheetRow(u"a"_s, u"EG-100200300-X"_s), sheetRow(u"b"_s, u"EG-100200300-X"_s),
                             sheetRow(u"c"_s, u"EG-100200300-X"_s), sheetRow(u"d"_s, u"EG-100200300-Y"_s),
                             sheetRow(u"e"_s, u"EG-100200300-Z"_s), sheetRow(u"f"_s, u"EG-100200300-OLD"_s)};
    open(rows);
    struct Case
    {
        QString key;
        CodeSheetColumn column;
        QString value;
    };
    // The changes build on one another. After the eighth case, W is shared by "a", "e" and "d";
    // the twelfth takes "e" out again, leaving a pair.
    const Case cases[] = {
        {u"a"_s, CodeSheetColumn::itemCode, u"EG-100200300-W"_s},   // three to two
        {u"b"_s, CodeSheetColumn::itemCode, u"EG-100200300-Y"_s},   // X alone, Y paired
        {u"c"_s, CodeSheetColumn::itemCode, u" eg-100200300-y "_s}, // Y of three
        {u"d"_s, CodeSheetColumn::itemCode, u""_s},
        {u"b"_s, CodeSheetColumn::itemCode, u"EG-111-Y"_s},
        {u"c"_s, CodeSheetColumn::itemCode, u"EG-100200300-OLD"_s},
        {u"e"_s, CodeSheetColumn::itemCode, u"EG-100200300-W"_s},
        {u"d"_s, CodeSheetColumn::itemCode, u"EG-100200300-W"_s},
        {u"a"_s, CodeSheetColumn::nameEn, u"  "_s},
        {u"a"_s, CodeSheetColumn::parentCode, u"123"_s},
        {u"e"_s, CodeSheetColumn::activeFrom, u"soon"_s},
        {u"e"_s, CodeSheetColumn::itemCode, u"EG-100200300-Z"_s},
        {u"a"_s, CodeSheetColumn::nameEn, u"Tea"_s},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.key.toStdString() + " " + k.value.toStdString());
        SheetCell *target = sheet()->cell(k.key, k.column);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        // Selecting the text first makes the typed keys replace it. An empty value has no keys to
        // type, so it needs the Backspace.
        target->selectAll();
        if (k.value.isEmpty())
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClicks(target, k.value);
        // The row keeps exactly what was typed, with its blanks and letter case.
        EXPECT_EQ(cellText(sheet()->rowIndex(k.key), k.column), k.value);
        // A full check of the open rows serves as the reference. It catches a change in one cell
        // that leaves an outdated problem on another row, such as a former duplicate.
        EXPECT_EQ(sheet()->problems(), sheet()->rules().check(sheet()->open()));
    }
}

TEST_F(CodeSheetTest, ChipsPickTheRowsToFixAndTheBulkValueFillsThem)
{
    QList<CodeSheetRow> rows = readyRows(4);
    // One blank and one invalid brick plus one missing Arabic name leave only k0 ready. The chips
    // group the problems by column, so the brick chip counts two rows.
    rows[1].parentCode.clear();
    rows[3].parentCode = u"123"_s;
    rows[2].nameAr.clear();
    open(rows);
    EXPECT_EQ(sheet()->readyChip()->text(), u"Ready: 1"_s);
    QStringList chips;
    for (QPushButton *chip : sheet()->chips())
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{u"Name (Arabic): 1 to fix"_s, u"GPC brick: 2 to fix"_s}));
    // A chip picks the rows behind it and moves the focus to the bulk field, so the value can be
    // typed straight away.
    QTest::mouseClick(sheet()->chips().at(1), Qt::LeftButton);
    EXPECT_EQ(sheet()->selected(), (QSet<QString>{u"k1"_s, u"k3"_s}));
    EXPECT_EQ(sheet()->headerCheck()->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(sheet()->selectedLabel()->text(), u"2 rows picked"_s);
    EXPECT_EQ(sheet()->applyButton()->text(), u"Set on 2 rows"_s);
    EXPECT_TRUE(sheet()->bulkField()->hasFocus());
    // Unlike text typed in a cell, a bulk value is trimmed before it is stored.
    QTest::keyClicks(sheet()->bulkField(), u" 10000099 "_s);
    QTest::keyClick(sheet()->bulkField(), Qt::Key_Return);
    EXPECT_EQ(cellText(1, CodeSheetColumn::parentCode), u"10000099"_s);
    EXPECT_EQ(cellText(3, CodeSheetColumn::parentCode), u"10000099"_s);
    EXPECT_EQ(cellText(0, CodeSheetColumn::parentCode), u"10000043"_s);
    // k0, k1 and k3 are ready now; k2 still lacks its Arabic name.
    EXPECT_EQ(sheet()->requestButton()->text(), u"Request 3 codes"_s);

    // The header box: all, then none.
    sheet()->headerCheck()->click();
    // From a partly picked state the first click picks all rows; it takes a second one to clear
    // them.
    EXPECT_EQ(sheet()->selected().size(), 4);
    EXPECT_EQ(sheet()->headerCheck()->checkState(), Qt::Checked);
    sheet()->headerCheck()->click();
    EXPECT_TRUE(sheet()->selected().isEmpty());
    EXPECT_EQ(sheet()->headerCheck()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(sheet()->applyButton()->isEnabled());
}

TEST_F(CodeSheetTest, AFocusedCellKeepsItsTextAndCaretThroughRebuilds)
{
    open(readyRows(3));
    SheetCell *name = cell(1, CodeSheetColumn::nameEn);
    name->setFocus();
    name->setCursorPosition(1);
    QTest::keyClicks(name, u"ZZ"_s);
    EXPECT_EQ(cellText(1, CodeSheetColumn::nameEn), u"TZZea"_s);
    // Other rows change: the cell is the same widget with the same text, caret and focus.
    sheet()->toggle(u"k0"_s);
    sheet()->set(u"k2"_s, CodeSheetColumn::nameEn, u"Coffee"_s);
    // Comparing pointers shows that the widget was kept, not replaced by one with equal text,
    // which would have lost the caret and focus.
    EXPECT_EQ(cell(1, CodeSheetColumn::nameEn), name);
    EXPECT_EQ(name->text(), u"TZZea"_s);
    EXPECT_EQ(name->cursorPosition(), 3);
    EXPECT_TRUE(name->hasFocus());
    // Its own value changed by a bulk value: shown even while focused.
    sheet()->toggle(u"k1"_s);
    sheet()->bulkField()->setText(u"Mint"_s);
    // The column is changed after the text is entered, and the text survives that. k0 is still
    // picked from before, so the value goes to both picked rows.
    sheet()->setBulkColumn(CodeSheetColumn::nameEn);
    sheet()->applyToSelected();
    EXPECT_EQ(name->text(), u"Mint"_s);
}

TEST_F(CodeSheetTest, ARequestStoppedPartWayKeepsWhatWentThrough)
{
    open(readyRows(4));
    stopAfter = 2;
    QTest::mouseClick(sheet()->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return !sheet()->busy() && !sheet()->requested().isEmpty(); }, 5000));
    EXPECT_EQ(sheet()->requested(), (QSet<QString>{u"k0"_s, u"k1"_s}));
    EXPECT_FALSE(message().isEmpty());
    EXPECT_FALSE(closed());
    // k2 and k3 were neither accepted nor refused, so both can simply be sent again.
    EXPECT_EQ(sheet()->requestButton()->text(), u"Request 2 codes"_s);
}

TEST_F(CodeSheetTest, ArabicCountsUseTheirPluralForms)
{
    // The language is switched before the sheet opens, so its texts are built in Arabic from the
    // start.
    applyLook(Look{true, false}, &window);
    open(readyRows(2));
    sheet()->toggleAll();
    // For two, Arabic uses the dual form of the noun, which carries the number itself, so no digit
    // appears in the labels.
    EXPECT_EQ(sheet()->selectedLabel()->text(), u"صفان محددان"_s);
    EXPECT_EQ(sheet()->applyButton()->text(), u"تعيين لصفين"_s);
    EXPECT_EQ(sheet()->requestButton()->text(), u"طلب كودين"_s);
    EXPECT_EQ(sheet()->page()->backButton()->toolTip(), u"إغلاق"_s);
}

} // namespace
} // namespace ravlo::test
