/*
 * Tests the import preview page as a user meets it: the content decides its chips, card statuses,
 * banners and buttons, and each way of leaving gives a choice. Most tests build content with the
 * local helper, open it through chooseImport, look at the page by preview() and page(), then leave
 * and wait for the choice. The fixture holds one open preview at a time, so a test that loops over
 * cases must close each page before it opens the next. The last test builds the page by hand, for
 * screenshots in two widths.
 */
#include "preview_fixture.h"

#include "presentation/features/csv_import/view/transfer_actions.h"
#include "support/run_task.h"
#include "../pending_task.h"
#include "support/time_scale.h"

#include <QScrollBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class ImportPreviewTest : public TransferWindowTest
{
protected:
    // The preview of the content over the window, as chooseImport shows it; the choice lands in
    // `choice` once the page closes.
    void open(ImportPreviewContent content, QWidget *panel = nullptr)
    {
        // A new Pending for each opening keeps the finished flag of the previous case from
        // satisfying the next wait.
        choice = std::make_shared<Pending<ImportChoice>>();
        running.emplace(collect(chooseImport(&window, [content](const AppLocalizations &) { return content; }, panel), choice));
        QApplication::processEvents();
        // A failed ASSERT returns from open only, not from the test that called it.
        ASSERT_NE(preview(), nullptr);
    }

    std::shared_ptr<Pending<ImportChoice>> choice;
    std::optional<QCoro::Task<>> running;
};

// The default label says two invoices whatever `items` holds, as the label is plain text here and
// not counted from the records. Passing nullopt leaves the page without a confirm button.
ImportPreviewContent content(QList<PreviewEntry> items, QList<CsvProblem> fileProblems = {},
                             std::optional<QString> confirm = u"Import 2 invoices"_s)
{
    ImportPreviewContent c;
    c.title = u"Import invoices"_s;
    c.fileName = u"invoices.csv"_s;
    c.items = std::move(items);
    c.fileProblems = std::move(fileProblems);
    // Only this key has a column entry; a problem that names another key has no label to use and
    // shows the key itself.
    c.columns = {{u"receiver_type"_s, CsvColumn{u"receiver_type"_s, u"نوع المستلم"_s, true}}};
    c.note = u"Invoices are saved as drafts."_s;
    c.confirmLabel = std::move(confirm);
    return c;
}

// Each case lists the records and what must follow from them. The Ready chip is expected even at
// zero, while the chips for problems and skipped records appear only when they have something to
// count.
TEST_F(ImportPreviewTest, CountsIconsBannersAndTheConfirmButtonFollowTheRecords)
{
    look(false);
    struct Case
    {
        const char *name;
        QList<PreviewEntry> items;
        QList<CsvProblem> fileProblems;
        std::optional<QString> confirm;
        QStringList chips;
        QList<PreviewCardList::Status> statuses;
        QList<bool> fileWarnings;
        bool empty;
    };
    // The flag after the line number separates errors from warnings: `error` turns a card's status
    // to errors, while `late`, with true, leaves it ready.
    const CsvProblem error = problem(CsvProblemKind::required, 2, false, u"receiver_type"_s);
    const CsvProblem late = problem(CsvProblemKind::lateReceipt, 3, true);
    for (const Case &c : {
             // Skipping wins over problems. In "skipped with errors" both records carry the same
             // error, yet A counts only as skipped and B only as a problem, giving 0 ready, 1 with
             // problems and 1 skipped.
             Case{"all skipped", {entry(u"A"_s, 2, {problem(CsvProblemKind::duplicate, 2)}, true), entry(u"B"_s, 3, {}, true)},
                  {}, std::nullopt, {u"Ready: 0"_s, u"Skipped: 2"_s},
                  {PreviewCardList::Status::skipped, PreviewCardList::Status::skipped}, {}, false},
             Case{"warnings only", {entry(u"A"_s, 3, {late})}, {}, u"Import 1 invoice"_s, {u"Ready: 1"_s},
                  {PreviewCardList::Status::ready}, {}, false},
             Case{"skipped with errors", {entry(u"A"_s, 2, {error}, true), entry(u"B"_s, 4, {error})}, {}, std::nullopt,
                  {u"Ready: 0"_s, u"With problems: 1"_s, u"Skipped: 1"_s},
                  {PreviewCardList::Status::skipped, PreviewCardList::Status::errors}, {}, false},
             Case{"no data rows", {}, {problem(CsvProblemKind::empty)}, std::nullopt, {u"Ready: 0"_s}, {}, {false}, false},
             Case{"nothing at all", {}, {}, std::nullopt, {u"Ready: 0"_s}, {}, {}, true},
             Case{"a file warning among ready ones", {entry(u"A"_s, 2), entry(u"B"_s, 3)},
                  {problem(CsvProblemKind::leadingZeros, std::nullopt, true, u"receiver_id"_s)}, u"Import 2 invoices"_s,
                  {u"Ready: 2"_s}, {PreviewCardList::Status::ready, PreviewCardList::Status::ready}, {true}, false},
         }) {
        SCOPED_TRACE(c.name);
        open(content(c.items, c.fileProblems, c.confirm));
        ImportPreviewPage *p = preview();
        EXPECT_EQ(p->chipTexts(), c.chips);
        QList<PreviewCardList::Status> statuses;
        for (int i = 0; i < p->cards()->count(); ++i)
            statuses.append(PreviewCardList::status(p->cards()->entry(i).item));
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(p->fileProblemWarnings(), c.fileWarnings);
        // One banner is there in every case, and each file problem adds another, so the file
        // warning case expects two.
        EXPECT_EQ(p->bannerTexts().size(), 1 + c.fileProblems.size());
        // The empty state needs both lists empty: "no data rows" has no cards either, but its file
        // problem is shown instead.
        EXPECT_EQ(p->emptyShown(), c.empty);
        // Visibility is asked relative to the page, so the answer does not depend on whether the
        // window itself is on screen.
        EXPECT_EQ(p->confirmButton()->isVisibleTo(page()), c.confirm.has_value());
        EXPECT_FALSE(p->secondaryButton()->isVisibleTo(page()));
        if (c.confirm) {
            EXPECT_EQ(p->confirmButton()->text(), *c.confirm);
        }
        page()->requestBack();
        // The page must be done with before the loop opens the next one.
        ASSERT_TRUE(test::waitUntil([&] { return choice->done; }));
        EXPECT_EQ(choice->value, ImportChoice::cancel);
    }
}

TEST_F(ImportPreviewTest, ProblemsNameTheirColumnInTheInterfaceLanguage)
{
    // The first problem has no line and goes to the file's banner; the other two go to one card.
    // `no_such_key` has no column entry, so both languages must print it raw, while
    // `receiver_type` prints its key in English and its Arabic label in Arabic.
    const QList<CsvProblem> problems{problem(CsvProblemKind::missingColumn, std::nullopt, false, u"receiver_type"_s),
                                     problem(CsvProblemKind::required, 4, false, u"no_such_key"_s),
                                     problem(CsvProblemKind::invalidChoice, 5, false, u"receiver_type"_s, u"X"_s,
                                             {u"B"_s, u"P"_s, u"F"_s})};
    struct Case
    {
        bool arabic;
        QString file;
        QStringList lines;
    };
    for (const Case &c : {
             // The allowed values B, P and F are joined in the order the problem lists them.
             Case{false, u"The column “receiver_type” is missing"_s,
                  {u"Line 4: no_such_key is required"_s, u"Line 5: receiver_type: “X” is not allowed (use B, P, F)"_s}},
             Case{true, u"العمود «\u2068نوع المستلم\u2069» غير موجود"_s,
                  {u"السطر 4: \u2068no_such_key\u2069 مطلوب"_s,
                   u"السطر 5: \u2068نوع المستلم\u2069: القيمة «\u2068X\u2069» غير مسموح بها (استخدم \u2068B, P, F\u2069)"_s}},
         }) {
        SCOPED_TRACE(c.arabic ? "ar" : "en");
        look(c.arabic);
        open(content({entry(u"A"_s, 4, {problems[1], problems[2]})}, {problems[0]}));
        // Index 0 is the banner every preview has, so the first file problem is at 1. value()
        // gives an empty string if it is absent, which fails the comparison instead of reading out
        // of range.
        EXPECT_EQ(preview()->bannerTexts().value(1), c.file);
        EXPECT_EQ(preview()->cards()->problemLines(0), c.lines);
        // A live switch re-words what is shown.
        look(!c.arabic);
        // The page is still the one opened in the first language, so different lines prove that it
        // rebuilt its text without being reopened.
        EXPECT_NE(preview()->cards()->problemLines(0), c.lines);
        page()->requestBack();
        ASSERT_TRUE(test::waitUntil([&] { return choice->done; }));
    }
}

TEST_F(ImportPreviewTest, EachWayOutGivesItsChoice)
{
    ImportPreviewContent withSecond = content({entry(u"A"_s, 2)});
    withSecond.secondaryLabel = u"Edit as a sheet"_s;
    struct Case
    {
        const char *name;
        // Each case gets both the page and the view, because the back arrow belongs to the page
        // and the other buttons to the preview.
        std::function<void(FullWindowPage *, ImportPreviewPage *)> leave;
        ImportChoice expected;
    };
    for (const Case &c : {
             Case{"back arrow", [](FullWindowPage *p, ImportPreviewPage *) { QTest::mouseClick(p->backButton(), Qt::LeftButton); },
                  ImportChoice::cancel},
             Case{"escape", [](FullWindowPage *, ImportPreviewPage *v) { QTest::keyClick(v->cards(), Qt::Key_Escape); },
                  ImportChoice::cancel},
             Case{"second button", [](FullWindowPage *, ImportPreviewPage *v) { QTest::mouseClick(v->secondaryButton(), Qt::LeftButton); },
                  ImportChoice::secondary},
             Case{"confirm button", [](FullWindowPage *, ImportPreviewPage *v) { QTest::mouseClick(v->confirmButton(), Qt::LeftButton); },
                  ImportChoice::confirm},
         }) {
        SCOPED_TRACE(c.name);
        open(withSecond);
        preview()->cards()->setFocus();
        c.leave(page(), preview());
        ASSERT_TRUE(test::waitUntil([&] { return choice->done; }));
        EXPECT_EQ(choice->value, c.expected);
        // The choice can arrive before the page is gone; running the events lets the closing
        // finish before page() is expected to be null.
        QApplication::processEvents();
        EXPECT_EQ(page(), nullptr);
    }

    // showImportPreview offers no second way: leaving gives false, and the label is dropped.
    auto shown = std::make_shared<Pending<bool>>();
    // `shown` is shared with the collecting task, and the content is captured by copy, so neither
    // depends on the fixture's `choice` and `running`.
    auto task = collect(showImportPreview(&window, [withSecond](const AppLocalizations &) { return withSecond; }), shown);
    QApplication::processEvents();
    ASSERT_NE(preview(), nullptr);
    EXPECT_FALSE(preview()->secondaryButton()->isVisibleTo(page()));
    page()->requestBack();
    ASSERT_TRUE(test::waitUntil([&] { return shown->done; }));
    EXPECT_EQ(shown->value, false);
}

TEST_F(ImportPreviewTest, ATrailingButtonAnswersTheMouseAndTheKeyboard)
{
    look(false);
    // -1 stands for no press, as the callbacks store indexes from 0 to 2.
    int pressed = -1;
    QList<PreviewEntry> items;
    for (int i = 0; i < 3; ++i) {
        PreviewEntry e = entry(u"Product %1"_s.arg(i), i + 2);
        // `pressed` is captured by reference so the test sees the result, and `i` by value so each
        // button keeps its own index after the loop.
        e.trailing = PreviewTrailing{u"EG-100200300-%1"_s.arg(i), true, false, {}, u"Change the item code"_s,
                                     [&pressed, i] { pressed = i; }};
        items.append(e);
    }
    open(content(items));
    PreviewCardList *cards = preview()->cards();
    const QRect button = cards->trailingRect(1);
    // A null rectangle would mean card 1 has no button laid out, and a click at its centre would
    // prove nothing.
    ASSERT_FALSE(button.isNull());
    // The click goes to the viewport, the widget that receives mouse events in a scroll area, and
    // whose coordinates the card rectangles use.
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(pressed, 1);
    // Outside the button the card takes the click without pressing it.
    pressed = -1;
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->cardRect(2).topLeft() + QPoint(5, 5));
    EXPECT_EQ(pressed, -1);

    cards->setFocus();
    // From card 0, two Downs reach card 2, so Return must press 2; one Up goes back to card 1,
    // where Space must press 1. Both keys act on the current card's button.
    cards->setCurrent(0);
    QTest::keyClick(cards, Qt::Key_Down);
    QTest::keyClick(cards, Qt::Key_Down);
    QTest::keyClick(cards, Qt::Key_Return);
    EXPECT_EQ(pressed, 2);
    QTest::keyClick(cards, Qt::Key_Up);
    QTest::keyClick(cards, Qt::Key_Space);
    EXPECT_EQ(pressed, 1);
    page()->requestBack();
}

TEST_F(ImportPreviewTest, OnlyTheCardsInViewArePainted)
{
    QList<PreviewEntry> items;
    // Every third record, starting with the first, carries an error, so cards with and without a
    // problem line are mixed throughout the list.
    for (int i = 0; i < 5000; ++i)
        items.append(entry(u"INV-%1"_s.arg(i), i + 2, i % 3 ? QList<CsvProblem>{} : QList<CsvProblem>{problem(CsvProblemKind::required, i + 2, false, u"receiver_type"_s)}));
    open(content(items));
    PreviewCardList *cards = preview()->cards();
    // repaint() paints at once, unlike update(), so the count read next belongs to this paint.
    cards->viewport()->repaint();
    // The lower bound matters too: without it, a list that painted nothing would pass the limit of
    // 20.
    EXPECT_GT(cards->paintedCards(), 0);
    EXPECT_LT(cards->paintedCards(), 20);
    cards->setFocus();
    QTest::keyClick(cards, Qt::Key_End);
    EXPECT_EQ(cards->current(), 4999);
    // Within 40 pixels of the end is enough, so the check does not hang on the exact bottom
    // margin.
    EXPECT_GT(cards->verticalScrollBar()->value(), cards->verticalScrollBar()->maximum() - 40);
    cards->viewport()->repaint();
    EXPECT_LT(cards->paintedCards(), 20);
    // The whole last card must be in view after End, not just its top edge.
    EXPECT_TRUE(cards->viewport()->rect().contains(cards->cardRect(4999)));
    page()->requestBack();
}

TEST_F(ImportPreviewTest, Screenshots)
{
    // One record for each look a card can have: ready, with errors, with only a warning, and
    // skipped with a summary text of its own.
    QList<PreviewEntry> items{
        entry(u"INV-2026-0001"_s, 2),
        entry(u"INV-2026-0002"_s, 3, {problem(CsvProblemKind::required, 3, false, u"receiver_type"_s),
                                      problem(CsvProblemKind::invalidNumber, 3, false, u"quantity"_s, u"ten"_s)}),
        entry(u"INV-2026-0003"_s, 5, {problem(CsvProblemKind::futureDate, 5, true, std::nullopt, u"2026-12-24"_s)}),
        entry(u"INV-2025-0917"_s, 6, {problem(CsvProblemKind::duplicate, 6)}, true, u"فاتورة · شركة المستلم · 1,140.00 ج.م"_s),
    };
    const ImportPreviewContent shown =
        content(items, {problem(CsvProblemKind::droppedTaxes, std::nullopt, true, u"tax10_type"_s)}, u"Import 3 invoices"_s);
    // The same content is laid out in a narrow and a wide window, and the width is part of the
    // file name so the two sets do not overwrite each other.
    for (int width : {599, 1100}) {
        saveScreenshots(u"import-preview-%1"_s.arg(width), QSize(width, 760), [&] {
            auto host = std::make_unique<QWidget>();
            host->resize(width, 760);
            auto made = shown;
            // The language is asked inside the builder, not before it, so each host gets the texts
            // of the language active when it is made. Title, note and confirm label of `shown` are
            // all replaced here.
            made.title = activeL10n().isEnglish() ? u"Import invoices"_s : u"استيراد فواتير"_s;
            made.note = activeL10n().isEnglish()
                            ? u"Invoices are saved as drafts: nothing is sent to ETA until you submit them."_s
                            : u"تُحفظ الفواتير كمسودات، ولا يُرسل شيء إلى المصلحة حتى تقوم بإرسالها."_s;
            made.confirmLabel = activeL10n().importInvoicesAction(3);
            auto *preview = new ImportPreviewPage([made](const AppLocalizations &) { return made; });
            auto *p = new FullWindowPage(host.get(), preview);
            p->setTitle(made.title);
            // chooseImport is not used here, so the title and the two buttons are handed to the
            // page by hand, and updateButtons() runs before the page opens.
            p->setActions({preview->secondaryButton(), preview->confirmButton()});
            preview->updateButtons();
            p->open();
            return host;
        });
    }
}

} // namespace
} // namespace ravlo::test
