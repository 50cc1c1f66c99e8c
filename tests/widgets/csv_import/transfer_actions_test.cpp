/*
 * Checks the CSV feature's save, export, report and progress helpers by driving their real dialogs
 * inside a test window. Native Save dialogs are answered in advance through NativeDialogs, so each
 * coroutine can run to its end without a user, and the bytes it leaves in a temporary folder are
 * read back and compared. The report and progress tests start a task with collect, wait for its
 * dialog to appear by object name, act on it, then wait for the shared Pending to be marked done.
 * A last test grabs both dialogs in each language and brightness, but only when a screenshots
 * folder is set in the environment.
 */
#include "preview_fixture.h"

#include "domain/transfer/csv_transfer.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/widgets/form_modal.h"
#include "support/run_task.h"
#include "support/scoped_time_zone.h"
#include "../pending_task.h"
#include "support/time_scale.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Member order matters here: the zone is set before the clock is built from a local time, and the
// clock exists before services takes its address. Destruction runs the other way, so the clock
// outlives the services that point to it.
class TransferActionsTest : public TransferWindowTest
{
protected:
    // A file that cannot be opened gives an empty array, so a save that wrote nothing fails on the
    // byte order mark check that follows.
    QByteArray written(const QString &name)
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ScopedTimeZone zone{"Africa/Cairo"};
    ManualClock clock{DateTime::local(2026, 2, 1, 9, 5, 0)};
    AppServices services{AppOverrides{.clock = &clock}};
    QTemporaryDir dir;
};

TEST_F(TransferActionsTest, TemplatesCarryTheInterfaceLanguagesHeadersAndName)
{
    struct Case
    {
        CsvKind kind;
        bool arabic;
        QString name;
        // Left empty where only the general checks apply; the header check is then skipped.
        QString firstHeader;
    };
    for (const Case &c : {
             Case{CsvKind::invoices, true, u"invoices-template-ar.csv"_s, u"الرقم الداخلي"_s},
             Case{CsvKind::invoices, false, u"invoices-template.csv"_s, u"internal_id"_s},
             Case{CsvKind::receipts, true, u"receipts-template-ar.csv"_s, {}},
             Case{CsvKind::products, false, u"products-template.csv"_s, {}},
             Case{CsvKind::codes, true, u"item-codes-template-ar.csv"_s, {}},
         }) {
        SCOPED_TRACE(c.name.toStdString());
        // Messages left by the previous case are dismissed until none is shown, so the message
        // read at the end of the loop belongs to this save.
        while (messages->currentText())
            messages->dismiss();
        look(c.arabic);
        // The preloaded path is the dialog's answer, while lastSaveName holds the name the code
        // suggested. The export test below picks different values for the two and shows the
        // difference.
        NativeDialogs::preloadSaveFileName(dir.filePath(c.name));
        runTask(saveCsvTemplate(&window, c.kind));
        EXPECT_EQ(NativeDialogs::lastSaveName(), c.name);
        const QByteArray bytes = written(c.name);
        // Stops the test here on failure, because the later mid(3) calls count on exactly these
        // three UTF-8 mark bytes being in front.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.contains("\r\n"));
        // The mark must come once only: adding it both in the text and in the conversion to bytes
        // would leave a second one after the first three bytes.
        EXPECT_FALSE(bytes.mid(3).contains("\xEF\xBB\xBF"));
        const CsvHeaders headers = c.arabic ? CsvHeaders::ar : CsvHeaders::en;
        // The file must equal the generated template byte for byte, with the header language
        // following the interface language set by look.
        EXPECT_EQ(bytes, csvBytes(csvTemplateText(c.kind, headers)));
        if (!c.firstHeader.isEmpty()) {
            EXPECT_TRUE(QString::fromUtf8(bytes.mid(3)).startsWith(c.firstHeader)) << bytes.left(60).toStdString();
        }
        EXPECT_EQ(message().startsWith(c.arabic ? u"تم الحفظ في "_s : u"Saved to "_s), true) << message().toStdString();
    }
}

TEST_F(TransferActionsTest, DocumentExportsAreStampedAndRefuseAnEmptyList)
{
    look(false);
    // An empty list is turned away before any dialog opens, which is why the count of dialogs
    // asked stays at 0.
    runTask(exportDocumentsCsv(&window, services, {}));
    EXPECT_EQ(message(), u"Nothing to export"_s);
    EXPECT_EQ(NativeDialogs::asked(), 0);

    // 1 February at 09:05 local: every field keeps its leading zero.
    EXPECT_EQ(transferStamp(services), u"20260201-0905"_s);
    DocumentSummary summary;
    summary.uuid = u"ABC123"_s;
    summary.internalId = u"INV-1"_s;
    // The chosen file is docs.csv, yet the suggested name checked below carries the stamp: the
    // user's choice decides where the bytes go, and the suggestion is only a proposal.
    NativeDialogs::preloadSaveFileName(dir.filePath(u"docs.csv"_s));
    runTask(exportDocumentsCsv(&window, services, {summary}));
    EXPECT_EQ(NativeDialogs::lastSaveName(), u"eta-documents-20260201-0905.csv"_s);
    const QByteArray bytes = written(u"docs.csv"_s);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("ABC123"));

    // A cancelled Save dialog writes nothing and says nothing more.
    messages->dismiss();
    // No value stands for a cancelled dialog; saveCsv reports that as false instead of throwing.
    NativeDialogs::preloadSaveFileName(std::nullopt);
    EXPECT_FALSE(runTask(saveCsv(&window, u"\uFEFFa,b\r\n"_s, u"x"_s)));
}

TEST_F(TransferActionsTest, TheReportListsItsLinesInOrderAndEndsWithDone)
{
    look(false);
    bool ran = false;
    auto closed = std::make_shared<Pending<bool>>();
    const QStringList lines{u"First"_s, u"Second"_s, u"Third"_s};
    QList<ReportAction> actions;
    actions.append(ReportAction{u"Request 2 codes from ETA…"_s, IconSubject::send, true, [&ran] { ran = true; }});
    // Captures by reference, and a coroutine lambda reads its captures from the lambda object
    // itself. It therefore has to stay a named local that outlives both tasks started from it.
    auto reporting = [&]() -> QCoro::Task<bool> {
        auto showing = showReport(&window, lines, u"Import products"_s, actions);
        co_await showing;
        co_return true;
    };
    auto task = collect(reporting(), closed);
    QDialog *report = nullptr;
    // The condition also stores the dialog it finds, so report is set once the wait succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return (report = dialogNamed(u"transferReport"_s)) != nullptr; }));
    EXPECT_EQ(reportLines(report), (QStringList{u"First"_s, u"Second"_s, u"Third"_s}));
    QList<QPushButton *> buttons = report->findChildren<QPushButton *>();
    // One button for the single action plus Done. The action comes first and Done last, which the
    // first() and last() lookups below depend on.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.first()->text(), u"Request 2 codes from ETA…"_s);
    EXPECT_EQ(buttons.last()->objectName(), u"done"_s);
    EXPECT_EQ(buttons.last()->text(), u"Done"_s);
    // The action closes the report first, then runs.
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    // Checked as soon as the awaited task is done, so the action must have run before showReport
    // returns to its caller.
    EXPECT_TRUE(ran);

    // Done alone closes it without running anything.
    ran = false;
    // A fresh Pending is needed: the first one is already done, and waiting on it would succeed
    // before the second report was closed.
    closed = std::make_shared<Pending<bool>>();
    auto again = collect(reporting(), closed);
    ASSERT_TRUE(test::waitUntil([&] { return (report = dialogNamed(u"transferReport"_s)) != nullptr; }));
    QTest::mouseClick(report->findChild<QPushButton *>(u"done"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    EXPECT_FALSE(ran);
}

TEST_F(TransferActionsTest, TheProgressDialogStaysUntilTheTaskEndsAndClosesBeforeItsFailure)
{
    look(false);
    // Both flags are shared and captured by value, so the test can flip them while the work is
    // suspended and the work sees the change at its next look.
    auto finish = std::make_shared<bool>(false);
    auto fail = std::make_shared<bool>(false);
    auto outcome = std::make_shared<Pending<int>>();
    // Starts as true so that the failing pass can only succeed if the catch block ran and found
    // the dialog gone.
    bool openWhenFailed = true;
    auto work = [finish, fail]() -> QCoro::Task<int> {
        // Looks at the flag every 10 ms and yields in between, which keeps the event loop free to
        // show the dialog and take the clicks sent to it.
        while (!*finish) {
            auto tick = QCoro::sleepFor(std::chrono::milliseconds(10));
            co_await tick;
        }
        if (*fail)
            throw StorageFailure(u"disk full"_s);
        co_return 7;
    };
    // Both flags are set anew for each pass; with finish still true from the first one, the second
    // would end before its dialog could be tested.
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        *finish = false;
        *fail = failing;
        outcome = std::make_shared<Pending<int>>();
        auto observed = [&]() -> QCoro::Task<int> {
            // Samples the dialog at the very moment the failure reaches the caller, then throws it
            // on so that collect can still record it in the outcome.
            try {
                auto running = runWithProgress<int>(&window, u"Submitting 3 documents to ETA…"_s, work);
                const int value = co_await running;
                co_return value;
            } catch (...) {
                openWhenFailed = dialogNamed(u"transferProgress"_s) != nullptr;
                throw;
            }
        };
        auto task = collect(observed(), outcome);
        QDialog *progress = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (progress = dialogNamed(u"transferProgress"_s)) != nullptr; }));
        EXPECT_TRUE(progress->isModal() || progress->windowModality() != Qt::NonModal);
        EXPECT_EQ(progress->findChild<QLabel *>(u"progressMessage"_s)->text(), u"Submitting 3 documents to ETA…"_s);
        // Esc, a click beside it and the close button leave it open.
        QTest::keyClick(progress, Qt::Key_Escape);
        progress->close();
        progress->reject();
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
        // Lets any close that was only queued take effect before visibility is checked.
        QApplication::processEvents();
        EXPECT_TRUE(progress->isVisible());
        EXPECT_FALSE(outcome->done);
        *finish = true;
        ASSERT_TRUE(test::waitUntil([&] { return outcome->done; }));
        EXPECT_EQ(dialogNamed(u"transferProgress"_s), nullptr);
        if (failing) {
            EXPECT_TRUE(outcome->error);
            EXPECT_FALSE(openWhenFailed);
        } else {
            EXPECT_EQ(outcome->value, 7);
        }
    }
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

// Each look of a dialog the action opens, grabbed into the screenshots folder.
void grabDialogs(const QString &name, QWidget *window, const std::function<QCoro::Task<>()> &open,
                 const QString &dialogName)
{
    // Without the variable the helper returns at once, so an ordinary run passes without opening
    // or saving anything.
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    for (bool arabic : {true, false})
        for (bool dark : {false, true}) {
            const Look look{arabic, dark};
            applyLook(look, window);
            auto running = open();
            QWidget *dialog = nullptr;
            // An ASSERT leaves only the function it stands in, which must return void, so a dialog
            // that never shows ends this helper and not the calling test.
            ASSERT_TRUE(test::waitUntil([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->objectName() == dialogName)
                        dialog = w;
                return dialog != nullptr;
            }, 20000));
            // Gives the dialog some event loop time to lay out and paint before it is grabbed.
            QTest::qWait(50);
            dialog->grab().save(QDir(folder).filePath(name + u'-' + look.suffix() + u".png"_s));
            if (auto *d = qobject_cast<QDialog *>(dialog))
                d->done(QDialog::Rejected);
            (void)test::waitUntil([&] { return running.isReady(); }, 5000);
        }
    applyLook(Look{}, window);
}

TEST_F(TransferActionsTest, DialogScreenshots)
{
    grabDialogs(u"transfer-report"_s, &window, [this]() -> QCoro::Task<> {
        // Read inside the lambda, which runs once per look, so the texts follow the language just
        // applied.
        const AppLocalizations &l10n = activeL10n();
        QList<ReportAction> actions{ReportAction{l10n.requestCodesAction(2), IconSubject::send, true, {}}};
        auto showing = showReport(&window, {l10n.productsAdded(3), l10n.productsUpdated(2), l10n.categoriesCreated(1),
                                            l10n.codesNotRequested(2)},
                                  l10n.isEnglish() ? u"Import products"_s : u"استيراد المنتجات"_s, actions);
        co_await showing;
    }, u"transferReport"_s);
    // Shared between the work and the timer, and set back to false at each opening because the
    // previous look's timer left it true.
    auto release = std::make_shared<bool>(false);
    grabDialogs(u"transfer-progress"_s, &window, [this, release]() -> QCoro::Task<> {
        *release = false;
        auto waiting = runWithProgress<int>(&window, activeL10n().isEnglish() ? u"Issuing 5 receipts…"_s : u"جارٍ إصدار 5 إيصال…"_s,
                                            [release]() -> QCoro::Task<int> {
                                                while (!*release) {
                                                    auto tick = QCoro::sleepFor(std::chrono::milliseconds(10));
                                                    co_await tick;
                                                }
                                                co_return 0;
                                            });
        // The test above shows that a progress dialog stays until its work ends, so rejecting it
        // is not enough. The timer ends the work after 200 ms, leaving room for the 50 ms pause
        // and the grab.
        QTimer::singleShot(200, [release] { *release = true; });
        co_await waiting;
    }, u"transferProgress"_s);
}

} // namespace
} // namespace ravlo::test
