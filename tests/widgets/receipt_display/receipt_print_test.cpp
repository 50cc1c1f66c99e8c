/*
 * Drives the receipt print screen and checks the PDF it shows, saves and prints. The usual path
 * issues a receipt, hands its JSON to open() and waits on ready() before reading shownBytes(),
 * because the PDF is built asynchronously. Two tests go in through showReceiptPrint() with a uuid
 * instead, so the lookup of the stored receipt is covered too. The last paper is shared by all
 * screens and outlives them. Answers for the save and print dialogs have to be preloaded before
 * save() or print() runs.
 */
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/features/receipts/receipt_qr.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"

#include "pdf_tools.h"
#include "support/disk_room.h"
#include "receipt_display_fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {
namespace {

class ReceiptPrintTest : public test::ReceiptDisplayTest
{
protected:
    // The last paper is static, so a test that ends on A4 would make the next test's screen open
    // on A4. PaperPickedOnOneScreenOpensTheNext relies on starting from roll80.
    ~ReceiptPrintTest() override { ReceiptPrintScreen::setLastPaper(ReceiptPaper::roll80); }

    ReceiptPrintScreen *open(const QString &json, const QString &title = QStringLiteral("R1-000001"))
    {
        return place(new ReceiptPrintScreen(*services, json, title));
    }
    // A timeout gives false and doesn't fail the test by itself. Callers assert the result before
    // they dereference shownBytes(), which is empty while a first build runs.
    bool ready(ReceiptPrintScreen *screen) { return until([screen] { return screen->ready(); }, 30000); }
    void useLanguage(AppLanguage language)
    {
        auto holder = c().read(services->settings.appSettingsProvider.holder());
        // The settings load asynchronously, and the next line dereferences the optional, so it
        // must hold a value first.
        until([&] { return c().read(services->settings.appSettingsProvider).value.has_value(); });
        // Works on a copy of the whole settings, so saving changes the language and keeps the
        // rest.
        AppSettings settings = *c().read(services->settings.appSettingsProvider).value;
        settings.language = language;
        test::runTask(holder->save(settings));
    }
};

TEST_F(ReceiptPrintTest, SavesTheExactBytesUnderASafeNameAndCancelSaysNothing)
{
    ReceiptPrintScreen *screen = open(issue().json, QStringLiteral("R/2024 7"));
    // The slash and the space each become an underscore: "R/2024 7" gives "R_2024_7", then ".pdf"
    // is added.
    EXPECT_EQ(screen->fileName(), QStringLiteral("R_2024_7.pdf"));
    ASSERT_TRUE(ready(screen));
    EXPECT_TRUE(screen->saveButton()->isVisible());
    EXPECT_TRUE(screen->printButton()->isEnabled());

    NativeDialogs::reset();
    // No file name stands for a cancelled dialog. save() must then end without a success or an
    // error message.
    NativeDialogs::preloadSaveFileName(std::nullopt);
    test::runTask(screen->save());
    EXPECT_FALSE(messages->currentText().has_value());

    const QString path = dir.filePath(QStringLiteral("saved.pdf"));
    NativeDialogs::preloadSaveFileName(path);
    test::runTask(screen->save());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared with the bytes on show, so a save that built a slightly different PDF would fail
    // here.
    EXPECT_EQ(saved.readAll(), *screen->shownBytes());
    EXPECT_TRUE(messages->currentText().value_or(QString()).contains(path));
}

// On a disk with room for half of the receipt's PDF no cut PDF is left and the message names the
// full disk.
TEST_F(ReceiptPrintTest, SavingOnAFullDiskLeavesNoCutPdfAndSaysTheDiskIsFull)
{
    ReceiptPrintScreen *screen = open(issue().json);
    ASSERT_TRUE(ready(screen));
    // Half of the real size makes the write run out of room partway, however long the receipt's
    // PDF is.
    const qsizetype size = screen->shownBytes()->size();
    NativeDialogs::reset();
    NativeDialogs::preloadSaveFileName(dir.filePath(QStringLiteral("saved.pdf")));
    {
        // The inner block ends the life of room before the message and the folder are checked.
        test::DiskRoom room(size / 2);
        test::runTask(screen->save());
    }
    EXPECT_EQ(messages->currentText().value_or(QString()),
              QStringLiteral("The disk is full, so the data couldn't be saved. Free some space and try again."));
    // The wildcard also finds a temporary file left beside the target, such as saved.pdf with a
    // suffix.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("saved*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ReceiptPrintTest, PrintsThePaperThroughTheDialogUnderTheSameName)
{
    const LocalReceipt receipt = issue();
    // Worked out before the loop, where the name c means the current case and hides the fixture's
    // c().
    const auto link = receiptQrFor(c().read(r().receiptEnvironmentProvider), ReceiptContent::fromJson(receipt.json));
    ASSERT_TRUE(link);
    struct Case
    {
        ReceiptPaper paper;
        // Expected page width in points, 72 to the inch: 80 mm * 72 / 25.4 = 226.77, and A4's 210
        // mm gives 595.28.
        qreal width;
    };
    for (const Case &c : {Case{ReceiptPaper::roll80, 226.77}, Case{ReceiptPaper::a4, 595.28}}) {
        // Must come before open(), as a new screen takes its paper from the last one used.
        ReceiptPrintScreen::setLastPaper(c.paper);
        ReceiptPrintScreen *screen = open(receipt.json, QStringLiteral("R/2024 7"));
        ASSERT_TRUE(ready(screen));
        const QString out = dir.filePath(QStringLiteral("printed.pdf"));
        QString job;
        // Plays the user's part in the dialog: it notes the job name, sends the output to a PDF
        // file and accepts by returning true. It holds references to job and out, so print() has
        // to finish within this pass of the loop.
        ReceiptPrinting::preloadDialog([&](QPrinter &printer) {
            job = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            printer.setResolution(300);
            return true;
        });
        test::runTask(screen->print());
        EXPECT_EQ(job, QStringLiteral("R_2024_7.pdf"));
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const test::PdfFile printed(file.readAll());
        // The first word of the field is the width. If the field is missing, value(0) is an empty
        // text that reads as 0, so the check fails without an out-of-range access.
        const QStringList size = printed.infoField(QStringLiteral("Page size")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_NEAR(size.value(0).toDouble(), c.width, 1.0);
        // Exactly one QR code may be on the paper, and it must carry the receipt's own link.
        EXPECT_EQ(printed.qrCodes(), QStringList{*link});
        delete screen;
    }
}

TEST_F(ReceiptPrintTest, PaperPickedOnOneScreenOpensTheNext)
{
    ReceiptPrintScreen *first = open(issue().json);
    EXPECT_EQ(first->paper(), ReceiptPaper::roll80);
    // Segment 1 is A4. The click goes through the real control, which has to store the choice for
    // later screens as well.
    QTest::mouseClick(first->paperChoice()->segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(first->paper(), ReceiptPaper::a4);
    delete first;
    ReceiptPrintScreen *second = open(issue().json);
    EXPECT_EQ(second->paper(), ReceiptPaper::a4);
    EXPECT_EQ(second->paperChoice()->selectedIndex(), 1);
}

TEST_F(ReceiptPrintTest, SwitchingThePaperShowsLoadingNeverTheOtherPapersPages)
{
    ReceiptPrintScreen *screen = open(issue().json);
    ASSERT_TRUE(ready(screen));
    // Copied now, because the switch below empties shownBytes().
    const QByteArray roll = *screen->shownBytes();
    screen->setPaper(ReceiptPaper::a4);
    // Pages of the old paper would contradict the choice on screen, so they are dropped at once,
    // and nothing can be saved or printed until the new build is done.
    EXPECT_EQ(screen->body()->showing(), AsyncValueView::Showing::loading);
    EXPECT_FALSE(screen->shownBytes().has_value());
    EXPECT_FALSE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->printButton()->isEnabled());
    ASSERT_TRUE(ready(screen));
    EXPECT_NE(*screen->shownBytes(), roll);
    // The document takes in the new bytes separately from ready(), so its page count is polled
    // before the page size is read.
    EXPECT_TRUE(until([screen] { return screen->document()->pageCount() == 1; }));
    EXPECT_NEAR(screen->document()->pagePointSize(0).width(), 595, 1);
}

TEST_F(ReceiptPrintTest, ALanguageSwitchKeepsTheOldPagesUnderTheBar)
{
    ReceiptPrintScreen *screen = open(issue().json);
    ASSERT_TRUE(ready(screen));
    const QByteArray arabic = *screen->shownBytes();
    useLanguage(AppLanguage::en);
    // The rebuild starts some time after the settings are saved. Without this wait the later
    // ready() could pass at once on the old PDF.
    ASSERT_TRUE(until([screen] { return !screen->ready(); }, 5000));
    // Unlike a change of paper, a change of language keeps the old pages readable, but printing
    // waits for the new ones.
    EXPECT_EQ(*screen->shownBytes(), arabic);
    EXPECT_TRUE(screen->body()->reloadBarShown());
    EXPECT_FALSE(screen->printButton()->isEnabled());
    ASSERT_TRUE(ready(screen));
    EXPECT_NE(*screen->shownBytes(), arabic);
}

TEST_F(ReceiptPrintTest, TextThatIsNoReceiptShowsTheErrorAndRetryBuildsAgain)
{
    // Valid JSON, but an array and not a receipt object, so the build has to fail.
    ReceiptPrintScreen *screen = open(QStringLiteral("[]"));
    ASSERT_TRUE(until([screen] { return screen->body()->showing() == AsyncValueView::Showing::error; }));
    EXPECT_FALSE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->printButton()->isEnabled());
    auto *retry = screen->body()->findChild<ErrorView *>()->retryButton();
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    // The same text fails again, so the retry must come back to the error and not stay on loading.
    EXPECT_TRUE(until([screen] { return screen->body()->showing() == AsyncValueView::Showing::error; }));
}

TEST_F(ReceiptPrintTest, AReceiptOlderThanTheNewest500OpensAndPrints)
{
    const LocalReceipt oldest = issue();
    // 500 later receipts of the same device, copied in by SQL.
    QStringList columns;
    // Column names come from the table itself, so the copies stay complete when the table gains a
    // column.
    columns = test::runTask(database->select(QStringLiteral("PRAGMA table_info(pos_receipts)"), {},
                                             [](const SqlRow &row) { return row.text(u"name"); }));
    QStringList values;
    for (const QString &column : columns) {
        // Pads the counter to 64 digits, so copy 7 gets 63 zeros and a 7, and no two copies share
        // a uuid.
        if (column == u"uuid")
            values << QStringLiteral("printf('%064d', n.i)");
        else if (column == u"sequence")
            values << QStringLiteral("sequence + n.i");
        else if (column == u"receipt_number")
            values << QStringLiteral("receipt_number || '-' || n.i");
        else
            values << column;
    }
    // The counter runs from 1 to 500 and is joined to the one original row, which makes 501 rows
    // in all. A single arg() call fills the three markers in one pass, so the %064d within the
    // values isn't taken for a marker.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                       "INSERT INTO pos_receipts (%1) SELECT %2 FROM pos_receipts, n WHERE uuid = '%3'")
            .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')), oldest.uuid));
    // The rows were added by plain SQL, so the list is told to load again.
    c().invalidate(r().localReceiptsProvider);
    ASSERT_TRUE(until([&] {
        const auto list = c().read(r().localReceiptsProvider);
        return list.value && list.value->size() == 500 && !list.isLoading();
    }));
    // Proves that the oldest receipt fell out of the list, so the screen below can't have found it
    // there.
    const auto listed = c().read(r().localReceiptsProvider);
    for (const LocalReceipt &l : *listed.value)
        ASSERT_NE(l.uuid, oldest.uuid);

    // Detached because the opener ends only after its page closes, so waiting for it here would
    // block the test. The uuid in capitals must find the same row.
    detach(showReceiptPrint(&window, *services, oldest.uuid.toUpper()), Logger::get(u"test"));
    ReceiptPrintScreen *screen = nullptr;
    ASSERT_TRUE(until([&] {
        // Neither the page nor the screen within it need exist yet, so a null counts as "not yet"
        // and is polled again.
        auto *page = FullScreenPage::top(&window);
        screen = page ? page->findChild<ReceiptPrintScreen *>() : nullptr;
        return screen && screen->ready();
    }, 30000));
    EXPECT_EQ(screen->titleBar()->titleLabel()->text(), oldest.receiptNumber);
    FullScreenPage::top(&window)->close();
    QTest::qWait(50); // the opener ends once its page has closed
}

TEST_F(ReceiptPrintTest, AUuidNoStoredRowHasSaysSoInsteadOfLoadingForEver)
{
    // Has the length of a stored uuid but matches no row, so the page opens and must show the
    // empty view.
    detach(showReceiptPrint(&window, *services, QString(64, QLatin1Char('f'))), Logger::get(u"test"));
    EmptyView *empty = nullptr;
    ASSERT_TRUE(until([&] {
        auto *page = FullScreenPage::top(&window);
        empty = page ? page->findChild<EmptyView *>() : nullptr;
        return empty != nullptr;
    }));
    EXPECT_EQ(empty->title(), QStringLiteral("This receipt isn't on this device"));
    QTest::keyClick(FullScreenPage::top(&window), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(FullScreenPage::top(&window));
}

TEST_F(ReceiptPrintTest, Screenshots)
{
    const QString json = issue(test::discountReceipt()).json;
    for (ReceiptPaper paper : {ReceiptPaper::roll80, ReceiptPaper::a4}) {
        ReceiptPrintScreen::setLastPaper(paper);
        test::saveScreenshots(QStringLiteral("receipt-print-") + (paper == ReceiptPaper::a4 ? QStringLiteral("a4") : QStringLiteral("roll")), {900, 800},
                              [&] {
                                  auto screen = std::make_unique<ReceiptPrintScreen>(*services, json, QStringLiteral("R1-000001"));
                                  screen->resize(900, 800);
                                  screen->show();
                                  // Waits for the PDF and then for its pages in the document, or
                                  // the picture could show an empty viewer.
                                  until([&] { return screen->ready() && screen->document()->pageCount() > 0; }, 30000);
                                  // The viewer renders its pages on a thread of its own.
                                  QTest::qWait(800);
                                  settle();
                                  return screen;
                              });
    }
}

} // namespace
} // namespace ravlo
