/*
 * Runs the receipt CSV import and export from start to end, with a real database, two devices and
 * a clock that the test sets. The import goes from an offered file through the preview to issuing
 * on the devices, and ends with a report that also names what failed. The export asks for a range
 * of days in a form, then for a file name, and writes the receipts issued in that range. Dates are
 * read in the Cairo time zone throughout, so the limits of a day don't depend on the machine.
 * Separate tests cover the range form by itself and the labels of receipt types.
 */
#include "presentation/features/receipts/receipt_editor_fixture.h"

#include "l10n/formats.h"
#include "presentation/features/csv_import/view/date_range_dialog.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/features/csv_import/view/receipt_flows.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "support/scoped_time_zone.h"
#include "widgets/pending_task.h"
#include "widgets/screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// receiptRow fills these twelve columns by position, so the two have to change together.
const QString kReceiptHeader = u"receipt_number,date_time_issued,pos_serial,receipt_type,reference_uuid,description,"
                        "item_code,quantity,unit_price,tax1_type,tax1_subtype,tax1_rate\n"_s;

QString receiptRow(const QString &number, const QString &issued, const QString &serial)
{
    // The type and the reference are left empty, and the preview then shows the row as a sale. The
    // amounts are 2 at 50 plus 14% tax, 114 in total.
    return number + u","_s + issued + u","_s + serial + u",,,Item,EG-100200300-l1,2,50,T1,V009,14\n"_s;
}

// Two devices, POS-1 this one, in the container over a real file; the clock at 23 September 2026,
// 12:00 in Cairo; the flows start from a page of a themed window.
class ReceiptFlowsTest : public ReceiptEditorTest
{
protected:
    // The time zone is a member and so is set before this body runs, which the local date below
    // relies on.
    ReceiptFlowsTest()
    {
        clock.set(DateTime::local(2026, 9, 23, 12, 0));
        PosProfile first = receiptProfile();
        first.serial = u"POS-1"_s;
        // Kept because issueAt() issues on this device.
        pos1 = saveDevice(first);
        PosProfile second = receiptProfile();
        second.serial = u"POS-2"_s;
        auto pos = c().read(r().posRepositoryProvider);
        runTask(pos->save(second, PosCredentials{u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret),
                                                 QString::fromLatin1(secrets::posPresharedKey)}));
        applyLook(Look{false, false}, &window);
        window.setLayout(new QVBoxLayout);
        window.resize(1100, 760);
        messages = new MessageHost(&window);
        window.show();
        NativeDialogs::reset();
    }
    // Open dialogs are rejected here, while the window and the running flow still exist, as
    // members are destroyed only after this body.
    ~ReceiptFlowsTest() override
    {
        NativeDialogs::reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        QApplication::processEvents();
        // Back to the default look, so that the next test doesn't inherit this one.
        applyLook(Look{}, nullptr);
    }

    // Each call overwrites the same file. It is closed before its name is offered, so the flow
    // reads the complete content.
    void offer(const QString &text)
    {
        const QString path = dir.filePath(u"receipts.csv"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        NativeDialogs::preloadOpenFileName(path);
    }
    // Replaces the task and its result, so an earlier flow has to be finished before the next one
    // starts.
    void start(QCoro::Task<> flow)
    {
        done = std::make_shared<Pending<bool>>();
        running.emplace(collect(wrap(std::move(flow)), done));
    }
    // Turns a task without a value into one that gives true, so that its end can be recorded like
    // a result. The flow is taken by value because the coroutine has to own it while it is
    // suspended.
    static QCoro::Task<bool> wrap(QCoro::Task<> flow)
    {
        co_await std::move(flow);
        co_return true;
    }
    // False on a timeout and also when no flow was started.
    bool finish() { return test::waitUntil([this] { return done && done->done; }, 15000); }
    // Waits up to 10 seconds for the page and gives null if it doesn't come.
    ImportPreviewPage *preview()
    {
        ImportPreviewPage *found = nullptr;
        (void)test::waitUntil([&] {
            FullWindowPage *page = FullWindowPage::top(&window);
            return (found = page ? page->findChild<ImportPreviewPage *>() : nullptr) != nullptr;
        }, 10000);
        return found;
    }
    // Waits for the dialog to be shown, for up to 15 seconds, since the flow works before it opens
    // a report. Null means that it never appeared.
    static QDialog *dialogNamed(const QString &name)
    {
        QDialog *found = nullptr;
        (void)test::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == name && (found = qobject_cast<QDialog *>(w)))
                    return true;
            return false;
        }, 15000);
        return found;
    }
    // Looks once and doesn't wait; the tests poll it until the form is on show.
    static DateRangeForm *rangeForm()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *form = qobject_cast<DateRangeForm *>(w); form && form->isVisible())
                return form;
        return nullptr;
    }
    QString message() const { return messages->currentText().value_or(QString()); }
    // Stores a receipt through the issuing service, without a file, at a chosen time and number.
    // The tests use it to prepare what an import skips or an export finds.
    LocalReceipt issueAt(const QString &number, const DateTime &at)
    {
        ReceiptDraft draft = saleReceipt();
        return runTask(c().read(r().issueReceiptProvider)->issue(draft, pos1, std::nullopt, at, number));
    }

    // Has to stay a member that is built before the constructor body, because local dates are made
    // there.
    ScopedTimeZone zone{"Africa/Cairo"};
    PosProfile pos1;
    QWidget window;
    MessageHost *messages = nullptr;
    std::shared_ptr<Pending<bool>> done;
    // Declared last, so the flow is destroyed before its result and the window it works on.
    std::optional<QCoro::Task<>> running;
};

TEST_F(ReceiptFlowsTest, ReadyReceiptsAreIssuedOnTheirDevicesAndAFailureIsALineOfTheReport)
{
    // Five rows name a known device and R-6 names POS-9, which doesn't exist. R-3 is the only one
    // on POS-2, so both devices get work.
    offer(kReceiptHeader + receiptRow(u"R-1"_s, u"2026-09-23 10:00"_s, u"POS-1"_s) + receiptRow(u"R-2"_s, u"2026-09-23 10:05"_s, u"POS-1"_s) +
          receiptRow(u"R-3"_s, u"2026-09-23 10:10"_s, u"POS-2"_s) + receiptRow(u"R-4"_s, u"2026-09-23 10:15"_s, u"POS-1"_s) +
          receiptRow(u"R-5"_s, u"2026-09-23 10:20"_s, u"POS-1"_s) + receiptRow(u"R-6"_s, u"2026-09-23 10:25"_s, u"POS-9"_s));
    start(importReceiptsCsv(&window, *services));
    ImportPreviewPage *page = preview();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->chipTexts(), (QStringList{u"Ready: 5"_s, u"With problems: 1"_s}));
    // A row with problems isn't counted, unlike in the invoice import, which saves such rows as
    // drafts.
    EXPECT_EQ(page->confirmButton()->text(), u"Issue 5 receipts"_s);
    const PreviewItem &first = page->cards()->entry(0).item;
    EXPECT_EQ(first.title, u"R-1"_s);
    EXPECT_TRUE(first.subtitle.startsWith(Formats::isolate(u"Sale"_s))) << first.subtitle.toStdString();
    EXPECT_TRUE(first.subtitle.contains(u"POS-1"_s));
    EXPECT_TRUE(page->cards()->problemLines(5).join(u'|').contains(u"No POS with serial “POS-9”"_s));
    // The preview by itself issues nothing.
    EXPECT_EQ(storedReceipts(), 0);

    // The store refuses R-3 once the preview is open: its receipt fails, the others are issued.
    sql(u"CREATE TRIGGER refuse_r3 BEFORE INSERT ON pos_receipts WHEN NEW.receipt_number = 'R-3' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    QDialog *report = dialogNamed(u"transferReport"_s);
    ASSERT_NE(report, nullptr);
    QStringList lines;
    for (QLabel *label : report->findChildren<QLabel *>(u"reportLine"_s))
        lines.append(label->text());
    // Five receipts were tried and the store refuses one: a line for the 4 issued and a line for
    // R-3. The size is asserted before the lines are indexed.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], u"4 receipts issued and queued for ETA"_s);
    // The line starts with the number of the receipt, and the reason after it is left open.
    EXPECT_TRUE(lines[1].startsWith(Formats::isolate(u"R-3"_s) + u": "_s)) << lines[1].toStdString();
    EXPECT_EQ(storedReceipts(), 4);
    // The queue's pass started with the report: the authority gets the receipts.
    EXPECT_TRUE(test::waitUntil([this] { return !authority.requests(u"/api/v1/receiptsubmissions"_s).isEmpty(); }, 10000));
    QTest::mouseClick(report->findChild<QPushButton *>(u"done"_s), Qt::LeftButton);
    ASSERT_TRUE(finish());
}

TEST_F(ReceiptFlowsTest, AFileOfStoredReceiptsOffersNothing)
{
    // Same number, time and device as the row in the file, so the import takes it as already
    // stored.
    issueAt(u"R-1"_s, DateTime::local(2026, 9, 23, 9, 0));
    offer(kReceiptHeader + receiptRow(u"R-1"_s, u"2026-09-23 09:00"_s, u"POS-1"_s));
    start(importReceiptsCsv(&window, *services));
    ImportPreviewPage *page = preview();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->chipTexts(), (QStringList{u"Ready: 0"_s, u"Skipped: 1"_s}));
    // Nothing is ready, so the button is hidden and the flow is ended by going back.
    EXPECT_FALSE(page->confirmButton()->isVisibleTo(FullWindowPage::top(&window)));
    FullWindowPage::top(&window)->requestBack();
    ASSERT_TRUE(finish());
}

TEST_F(ReceiptFlowsTest, ARangeOfDaysIsExportedToTheLastMicrosecondOfItsLastDay)
{
    // A day later than in the constructor, so that the receipt of midnight on the 24th lies in the
    // past and the form can end on that day.
    clock.set(DateTime::local(2026, 9, 24, 9, 0));
    // The four receipts sit on both sides of the limits: one second before 1 September, its first
    // instant, the last microsecond of the 23rd, and midnight right after it.
    issueAt(u"before"_s, DateTime::local(2026, 8, 31, 23, 59, 59));
    issueAt(u"first"_s, DateTime::local(2026, 9, 1, 0, 0, 0));
    issueAt(u"last"_s, DateTime::local(2026, 9, 23, 23, 59, 59, 999'999));
    issueAt(u"after"_s, DateTime::local(2026, 9, 24, 0, 0, 0));

    start(exportReceiptsCsv(&window, *services));
    ASSERT_TRUE(test::waitUntil([] { return rangeForm() != nullptr; }, 20000));
    DateRangeForm *form = rangeForm();
    // From the first of the month to today at start, within five years back to today.
    EXPECT_EQ(form->first(), QDate(2026, 9, 1));
    EXPECT_EQ(form->last(), QDate(2026, 9, 24));
    // Five years back from 2026 is 2021, and the range opens on 1 January of that year.
    EXPECT_EQ(form->earliest(), QDate(2021, 1, 1));
    EXPECT_EQ(form->latest(), QDate(2026, 9, 24));
    // Moves the end from the 24th to the 23rd, which puts the midnight receipt just outside.
    form->setLast(QDate(2026, 9, 23));
    // The answer has to be ready before the click, as the flow asks for a name right after the
    // form.
    NativeDialogs::preloadSaveFileName(dir.filePath(u"range.csv"_s));
    FormModal *modal = FormModal::enclosing(form);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->primaryButton()->text(), u"Export CSV"_s);
    EXPECT_EQ(modal->titleLabel()->text(), u"Receipts issued between"_s);
    QTest::mouseClick(modal->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(finish());
    // The proposed name carries the first and last day of the range and not the time of the
    // export.
    EXPECT_EQ(NativeDialogs::lastSaveName(), u"receipts-2026-09-01-2026-09-23.csv"_s);
    QFile file(dir.filePath(u"range.csv"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The receipt numbers serve as markers and are searched for in the whole text, so no other
    // cell or header may contain these words.
    EXPECT_TRUE(text.contains(u"first"_s));
    EXPECT_TRUE(text.contains(u"last"_s));
    EXPECT_FALSE(text.contains(u"before"_s));
    EXPECT_FALSE(text.contains(u"after"_s));

    // A range without receipts writes nothing.
    while (messages->currentText())
        messages->dismiss();
    // The first export already asked for a name, so the count is compared with its value now and
    // not with zero.
    const int asked = NativeDialogs::asked();
    start(exportReceiptsCsv(&window, *services));
    ASSERT_TRUE(test::waitUntil([] { return rangeForm() != nullptr; }, 20000));
    // From the 2nd to the 5th lies between the receipts of the 1st and the 23rd, so the range is
    // valid but empty.
    rangeForm()->setFirst(QDate(2026, 9, 2));
    rangeForm()->setLast(QDate(2026, 9, 5));
    QTest::mouseClick(FormModal::enclosing(rangeForm())->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(finish());
    EXPECT_EQ(message(), u"Nothing to export"_s);
    EXPECT_EQ(NativeDialogs::asked(), asked);
}

TEST_F(ReceiptFlowsTest, AnUnreadableStoredReceiptIsLeftOutAndSaidSoAfterTheSave)
{
    issueAt(u"good"_s, DateTime::local(2026, 9, 23, 9, 0));
    const LocalReceipt bad = issueAt(u"bad"_s, DateTime::local(2026, 9, 23, 9, 30));
    // Spoils the stored content but leaves the row in place, so the export still finds the receipt
    // and then fails to read it.
    sql(u"UPDATE pos_receipts SET json = 'not json' WHERE uuid = '"_s + bad.uuid + u"'"_s);
    start(exportReceiptsCsv(&window, *services));
    ASSERT_TRUE(test::waitUntil([] { return rangeForm() != nullptr; }, 20000));
    NativeDialogs::preloadSaveFileName(dir.filePath(u"left.csv"_s));
    QTest::mouseClick(FormModal::enclosing(rangeForm())->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(finish());
    EXPECT_TRUE(message().startsWith(u"Saved to "_s));
    // Two messages are due: the one about the saved file is on show and the one about the receipt
    // left out waits behind it.
    EXPECT_EQ(messages->queued(), 1);
    messages->dismiss();
    // Polled, because the next message need not be on show the moment the first is dismissed.
    EXPECT_TRUE(test::waitUntil([this] { return message() == u"Receipts left out (unreadable): 1"_s; }, 20000)) << message().toStdString();
}

TEST_F(ReceiptFlowsTest, TheRangeKeepsItsLaterDayFromBeforeTheEarlier)
{
    // An invalid date means that the day isn't picked. The clock stands at 23 September, so an
    // untouched form runs from the 1st to the 23rd.
    const struct Case
    {
        const char *name;
        QDate first, last;         // picked in this order
        QDate shownFirst, shownLast;
    } cases[] = {
        {"later first day moves the last", QDate(2026, 9, 20), QDate(), QDate(2026, 9, 20), QDate(2026, 9, 23)},
        {"first after the last", QDate(2026, 9, 10), QDate(2026, 9, 5), QDate(2026, 9, 5), QDate(2026, 9, 5)},
        {"before five years back", QDate(2019, 5, 1), QDate(), QDate(2021, 1, 1), QDate(2026, 9, 23)},
        {"after today", QDate(), QDate(2026, 12, 1), QDate(2026, 9, 1), QDate(2026, 9, 23)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so that no pick carries over into the next.
        DateRangeForm form(u"Receipts issued between"_s, clock);
        // The order matters when the days cross: after a first day of the 10th, a last day of the
        // 5th pulls the first back to the 5th. Days out of reach are moved to the nearest limit,
        // so 1 December becomes 23 September.
        if (c.first.isValid())
            form.setFirst(c.first);
        if (c.last.isValid())
            form.setLast(c.last);
        EXPECT_EQ(form.first(), c.shownFirst);
        EXPECT_EQ(form.last(), c.shownLast);
    }
}

TEST(ReceiptTypeLabel, NamesTheKindAndTheIndustryButNotTheGeneralOne)
{
    // The languages are taken directly, so the labels can be checked without a window or a look.
    const AppLocalizations &en = AppLocalizationsEn::instance();
    const AppLocalizations &ar = AppLocalizationsAr::instance();
    // A plain sale shows its kind alone, while other industries follow after a dot. A coffee shop
    // receipt therefore starts with the word for sale, although its type doesn't name it.
    EXPECT_EQ(label(ReceiptType::sale, en), u"Sale"_s);
    EXPECT_EQ(label(ReceiptType::retailReturn, en), u"Return · Retail"_s);
    EXPECT_EQ(label(ReceiptType::returnWithoutReference, en), u"Return without reference"_s);
    EXPECT_EQ(label(ReceiptType::bankingReturn, ar), u"مرتجع · البنوك"_s);
    EXPECT_EQ(label(ReceiptType::coffeeRestaurant, ar), u"بيع · المقاهي والمطاعم"_s);
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

TEST_F(ReceiptFlowsTest, DateRangeDialogScreenshots)
{
    // Without a folder in the variable the test is skipped and writes nothing.
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    for (bool arabic : {true, false})
        for (bool dark : {false, true}) {
            const Look look{arabic, dark};
            // Set before the flow starts, so that the form is built in the language and colours of
            // the picture.
            applyLook(look, &window);
            start(exportReceiptsCsv(&window, *services));
            ASSERT_TRUE(test::waitUntil([] { return rangeForm() != nullptr; }, 20000));
            QApplication::processEvents();
            rangeForm()->window()->grab().save(QDir(folder).filePath(u"date-range-dialog-"_s + look.suffix() + u".png"_s));
            // Closing the form without the button ends the flow with no file, and it has to end
            // before the next look starts another.
            FormModal::enclosing(rangeForm())->requestClose();
            ASSERT_TRUE(finish());
        }
}

} // namespace
} // namespace ravlo::test
