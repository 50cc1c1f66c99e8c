/*
 * Runs the small user actions through their visible results: making a file name safe, exporting
 * bytes to a chosen path, opening a link, refreshing, and switching the interface language. Export
 * tests put the dialog's answer in place first, drive the coroutine with runTask, then read both
 * the disk and the message bar, since an action has to get both right. The language tests build a
 * whole AppHost over a temporary database, so that a click travels through the stored setting and
 * a listener before any text changes. Widget and language state is shared through the fixtures, so
 * the order inside SetUp and TearDown matters.
 */
#include "core/errors/failure.h"
#include "data/local/in_memory_secure_store.h"
#include "field_fixture.h"
#include "l10n/formats.h"
#include "presentation/app/host/app_host.h"
#include "presentation/app/window/main_window.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/disk_room.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace ravlo {
namespace {

using test::runTask;
using namespace std::chrono_literals;

TEST(SafeFileName, KeepsLettersOfEveryScriptAndDropsWhatNoPlatformTakes)
{
    struct Case
    {
        const char *name;
        QString given;
        QString safe;
    };
    // The Arabic letter takes one UTF-16 unit, so with a limit of 100 units the four of ".csv"
    // leave 96 for the stem. Cutting the joined name at its end instead would lose the extension.
    const QString longArabic = QString(120, QChar(0x0641));
    const QString emoji = QStringLiteral("\U0001F600");
    // Expected names separate two treatments: a run of spaces, symbols or reserved characters
    // becomes one underscore ("d*?\"<>|e" gives "d_e"), while control and bidi marks vanish
    // without a trace. Leading dots go too, which is why "../../etc/passwd" ends as
    // "_.._etc_passwd". In the last case each mathematical letter is a surrogate pair: 1 + 60 + 19
    // * 2 is 99 units, and a twentieth pair would reach 101, so the result stays one short of the
    // limit rather than keep half a pair.
    for (const Case &c : {
             Case{"arabic", QStringLiteral("فاتورة-2024.csv"), QStringLiteral("فاتورة-2024.csv")},
             Case{"arabic with a space", QStringLiteral("فاتورة 7.pdf"), QStringLiteral("فاتورة_7.pdf")},
             Case{"latin kept", QStringLiteral("inv_2025-01.csv"), QStringLiteral("inv_2025-01.csv")},
             Case{"other scripts and marks", QStringLiteral("Счёт №5 ذُو.csv"), QStringLiteral("Счёт_5_ذُو.csv")},
             Case{"separators and reserved", QStringLiteral("a/b\\c:d*?\"<>|e"), QStringLiteral("a_b_c_d_e")},
             Case{"control and bidi marks", QStringLiteral("a\tb\u2066c\u2069\u200F.csv"), QStringLiteral("abc.csv")},
             Case{"symbols", QStringLiteral("sales ") + emoji + QStringLiteral(".csv"), QStringLiteral("sales_.csv")},
             Case{"dot", QStringLiteral("."), QStringLiteral("export")},
             Case{"dot dot", QStringLiteral(".."), QStringLiteral("export")},
             Case{"leading dots", QStringLiteral("...hidden.csv"), QStringLiteral("hidden.csv")},
             Case{"climbing path", QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
             Case{"empty", QString(), QStringLiteral("export")},
             Case{"nothing left but the extension", QStringLiteral("???.csv"), QStringLiteral("export.csv")},
             Case{"device name", QStringLiteral("con.csv"), QStringLiteral("_con.csv")},
             Case{"device name with digits", QStringLiteral("LPT1"), QStringLiteral("_LPT1")},
             Case{"not a device name", QStringLiteral("console.csv"), QStringLiteral("console.csv")},
             Case{"long name keeps its extension", longArabic + QStringLiteral(".csv"), longArabic.left(96) + QStringLiteral(".csv")},
             Case{"cut never splits a character", QStringLiteral("a") + QString(60, QChar(0x0628)) + QStringLiteral("𝐀").repeated(30),
                  QStringLiteral("a") + QString(60, QChar(0x0628)) + QStringLiteral("𝐀").repeated(19)},
         }) {
        SCOPED_TRACE(c.name);
        const QString safe = safeFileName(c.given);
        EXPECT_EQ(safe, c.safe);
        // QString::size counts UTF-16 units, so the limit is neither in visible characters nor in
        // bytes.
        EXPECT_LE(safe.size(), 100);
    }
    // The second argument replaces "export" as the stem when nothing usable is left; the extension
    // of the given name still survives.
    EXPECT_EQ(safeFileName(QStringLiteral("//.pdf"), QStringLiteral("invoice")), QStringLiteral("invoice.pdf"));
}

// A window with its message bar; the dialogs answer from preloads.
class SmallActionsTest : public test::FieldTest
{
protected:
    // The base fixture goes first because the message bar is attached to its window. NativeDialogs
    // is reached through static calls, so it is reset on both sides of a test to stop a leftover
    // preload from answering a later dialog.
    void SetUp() override
    {
        FieldTest::SetUp();
        messages = new MessageHost(&window);
        NativeDialogs::reset();
    }
    void TearDown() override
    {
        NativeDialogs::reset();
        FieldTest::TearDown();
    }
    // Folds "no message" into an empty string, so comparing with QString() means nothing is shown.
    // Use currentText() directly where the two must be told apart.
    QString message() const { return messages->currentText().value_or(QString()); }

    MessageHost *messages = nullptr;
    // Google Test builds a new fixture for each test, so every test starts with an empty folder,
    // which Qt removes along with the fixture.
    QTemporaryDir dir;
};

TEST_F(SmallActionsTest, ExportFileCancelledWritesNothingAndSavedSaysWhere)
{
    // An empty optional plays the user closing the dialog without choosing; the count below proves
    // that the dialog was really shown.
    NativeDialogs::preloadSaveFileName(std::nullopt);
    runTask(exportFile(&window, QByteArray("a,b\n"), QStringLiteral("list.csv"), {QStringLiteral("CSV"), {QStringLiteral("csv")}}));
    EXPECT_EQ(NativeDialogs::asked(), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(message(), QString());
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    NativeDialogs::preloadSaveFileName(path);
    runTask(exportFile(&window, QByteArray("a,b\n"), QStringLiteral("list.csv"), {QStringLiteral("CSV"), {QStringLiteral("csv")}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a,b\n"));
    // The path sits inside an Arabic sentence, so the expected text must pass it through
    // Formats::ltr just as the message does.
    EXPECT_EQ(message(), QStringLiteral("تم الحفظ في ") + Formats::ltr(path));
}

TEST_F(SmallActionsTest, ExportFileFailingKeepsTheOldFile)
{
    // A read-only folder: the temporary file cannot be made, so the old file is never touched.
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/list.csv");
    {
        // The inner block closes the file, which flushes "old" to disk before the folder is locked
        // and the export starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The execute bit stays so that the folder can still be entered and the old file reached; only
    // creating entries in it is refused.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not bind a superuser, so a real attempt to create a file decides whether
    // the test can mean anything here.
    if (QFileInfo(folder).isWritable() && QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        GTEST_SKIP() << "running as a user who can write into read-only folders";
    NativeDialogs::preloadSaveFileName(path);
    runTask(exportFile(&window, QByteArray("new"), QStringLiteral("list.csv"), {QStringLiteral("CSV"), {QStringLiteral("csv")}}));
    // Write permission comes back before the checks, as the temporary folder could not delete its
    // contents without it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old"));
    EXPECT_FALSE(message().isEmpty());
    // The wording of the failure is left open; it just must not be the success text.
    EXPECT_FALSE(message().startsWith(QStringLiteral("تم الحفظ في ")));
}

// A CSV below Qt's write buffer, and a receipt PDF or a long export above it: on a disk with too
// little room neither leaves a cut file nor says it saved, and the message names the full disk.
TEST_F(SmallActionsTest, ExportFileOnAFullDiskLeavesNoCutFileAndSaysTheDiskIsFull)
{
    // Each size exceeds its room: 8002 bytes against 4096, and 122880 against 65536. The small one
    // matters because a buffered write can appear to succeed and fail only when flushed.
    struct Case
    {
        const char *name;
        QString file;
        qsizetype size;
        std::uint64_t room;
    };
    const Case cases[] = {
        {"invoice CSV", QStringLiteral("invoices.csv"), 8002, 4096},
        {"receipt PDF", QStringLiteral("receipt.pdf"), 120 * 1024, 64 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the message from the previous case could satisfy the check of the next
        // one.
        messages->dismiss();
        const QString path = dir.filePath(c.file);
        NativeDialogs::preloadSaveFileName(path);
        bool saved = true;
        {
            // The block ends the shortage before the folder is listed and the next case begins.
            test::DiskRoom room(c.room);
            saved = runTask(exportFile(&window, QByteArray(c.size, 'x'), c.file, {QStringLiteral("Any"), {}}));
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(message(), QStringLiteral("القرص ممتلئ، فتعذّر حفظ البيانات. أفرغ بعض المساحة وحاول مرة أخرى."));
        // Hidden files are listed too, so a leftover temporary file would be caught as well as a
        // cut target.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(SmallActionsTest, ExportFileOverADirectoryReportsTheFailure)
{
    // The chosen path is a folder: nothing can replace it, and the folder stays.
    const QString path = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkpath(path));
    NativeDialogs::preloadSaveFileName(path);
    runTask(exportFile(&window, QByteArray("new"), QStringLiteral("x"), {QStringLiteral("CSV"), {QStringLiteral("csv")}}));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(message().isEmpty());
    EXPECT_FALSE(message().startsWith(QStringLiteral("تم الحفظ في ")));
}

TEST_F(SmallActionsTest, OpenExternalLinkTellsTheUserWhenTheOpenerCannot)
{
    // The two flags are separate because an opener that answers false is reported to the user
    // alone, while one that throws also leaves a warning in the log.
    struct Case { const char *name; LinkOpener opener; bool message; bool logged; };
    const Case cases[] = {
        {"opened", [](QUrl) -> QCoro::Task<bool> { co_return true; }, false, false},
        {"answered false", [](QUrl) -> QCoro::Task<bool> { co_return false; }, true, false},
        {"failed", [](QUrl) -> QCoro::Task<bool> {
             // The unreachable co_return below makes this lambda a coroutine. Without it the
             // exception would leave the plain call itself, before there was a task to await.
             throw ServerFailure(QStringLiteral("no browser"));
             co_return true;
         }, true, true},
    };
    for (const Case &c : cases) {
        messages->dismiss();
        // A new capture for each case keeps the warning count from including earlier ones.
        test::LogCapture links(u"Links");
        runTask(openExternalLink(&window, c.opener, QUrl(QStringLiteral("https://invoicing.example.eg/help"))));
        EXPECT_EQ(message(), c.message ? QStringLiteral("تعذّر فتح invoicing.example.eg") : QString()) << c.name;
        const QStringList warnings = links.lines(LogLevel::warning);
        EXPECT_EQ(warnings.size(), c.logged ? 1 : 0) << c.name;
        if (c.logged) {
            EXPECT_EQ(warnings.first(), QStringLiteral("Could not open https://invoicing.example.eg/help"));
        }
    }
}

TEST_F(SmallActionsTest, RefreshButtonPressedTwiceRunsOnce)
{
    int runs = 0;
    // The sleep holds the first run open, so the second click lands while it is still busy.
    auto *button = put(new RefreshButton([&runs]() -> QCoro::Task<> {
        ++runs;
        co_await QCoro::sleepFor(50ms);
    }));
    EXPECT_EQ(button->button()->toolTip(), QStringLiteral("تحديث (F5)"));
    QTest::mouseClick(button->button(), Qt::LeftButton);
    EXPECT_TRUE(button->busy());
    EXPECT_FALSE(button->button()->isEnabled());
    QTest::mouseClick(button->button(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !button->busy(); }, 20000));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(button->button()->isEnabled());
}

TEST_F(SmallActionsTest, RefreshButtonRemovedWhileRunningIsLeftAlone)
{
    bool finished = false;
    auto *button = put(new RefreshButton([&finished]() -> QCoro::Task<> {
        // A coroutine lambda reads its captures through the closure object, so resuming here after
        // the button is deleted works only if that closure is still alive.
        co_await QCoro::sleepFor(30ms);
        finished = true;
    }));
    QTest::mouseClick(button->button(), Qt::LeftButton);
    delete button;
    // Waiting also keeps the local flag in scope until the coroutine has written to it.
    EXPECT_TRUE(test::waitUntil([&] { return bool(finished); }, 20000));
}

// The application's services over a database in a temporary folder.
class LanguageControlsTest : public test::FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        // The host gets an open session plus a way to open the same file again. Its callbacks
        // capture the fixture, so the host must not outlive it.
        host = std::make_unique<AppHost>(
            runTask(AppSession::open(file)), [this]() -> QCoro::Task<AppSession> {
                auto opening = AppSession::open(file);
                co_return co_await opening;
            },
            [](BackupContents) -> QCoro::Task<RestoreResult> { co_return RestoreResult{}; },
            AppOverrides{.codeTables = std::make_shared<const CodeTables>(test::shippedCodeTables()),
                         .secureStore = std::make_shared<InMemorySecureStore>(),
                         .linkOpener = LinkOpener([this](QUrl address) -> QCoro::Task<bool> {
                             // Records the address instead of opening a browser; answering false
                             // makes the failure message appear.
                             opened << address;
                             co_return false;
                         })});
        auto &services = *host->services();
        // What the root view does: the interface follows the stored language.
        language = services.container().listen<AppLanguage>(services.data.appLanguageProvider,
                                                             [](const AppLanguage &l) { applyLanguage(l); }, true);
    }
    void TearDown() override
    {
        // The subscription ends before the host that owns its container. Arabic is then restored
        // because the applied language outlives the host and other tests here expect Arabic texts.
        language.cancel();
        host.reset();
        applyLanguage(AppLanguage::ar);
        FieldTest::TearDown();
    }
    AppServices &services() { return *host->services(); }

    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. Reverse destruction also lets the
    // host go before the folder holding its database.
    QString file = dir.filePath(QStringLiteral("ravlo.sqlite"));
    std::unique_ptr<AppHost> host;
    Subscription language;
    QList<QUrl> opened;
};

TEST_F(LanguageControlsTest, BothControlsSwitchEveryTextOfAForm)
{
    auto *form = put(new QWidget, 500);
    auto *layout = new QVBoxLayout(form);
    auto *selector = new LanguageSelector(services());
    auto *toggle = new LanguageToggleButton(services());
    auto *decimal = new DecimalField(std::nullopt, QString());
    auto *switcher = new EditorModeSwitch(EditorMode::simple);
    layout->addWidget(selector);
    layout->addWidget(toggle);
    layout->addWidget(decimal);
    layout->addWidget(switcher);
    EXPECT_TRUE(test::waitUntil([&] { return (selector->selectedIndex()) == (0); }, 20000));
    EXPECT_EQ(toggle->button()->text(), QStringLiteral("English"));
    EXPECT_EQ(switcher->segmentButton(0)->text(), QStringLiteral("بسيط"));
    // The toggle switches to English; its label then names the language that was active.
    QTest::mouseClick(toggle->button(), Qt::LeftButton);
    // The switcher was given no services, so its new text shows that the change reached widgets
    // beyond the two language controls.
    EXPECT_TRUE(test::waitUntil([&] { return switcher->segmentButton(0)->text() == QStringLiteral("Simple"); }, 20000));
    EXPECT_EQ(selector->selectedIndex(), 1);
    EXPECT_EQ(toggle->button()->text(), QStringLiteral("العربية"));
    EXPECT_EQ(toggle->button()->toolTip(), QStringLiteral("Change language"));
    EXPECT_EQ(switcher->segmentButton(0)->text(), QStringLiteral("Simple"));
    EXPECT_EQ(selector->accessibleName(), QStringLiteral("Language"));
    // The selector switches back.
    QTest::mouseClick(selector->segmentButton(0), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return switcher->segmentButton(0)->text() == QStringLiteral("بسيط"); }, 20000));
    EXPECT_EQ(selector->selectedIndex(), 0);
    EXPECT_EQ(toggle->button()->text(), QStringLiteral("English"));
    EXPECT_EQ(switcher->segmentButton(0)->text(), QStringLiteral("بسيط"));
    EXPECT_EQ(selector->accessibleName(), QStringLiteral("اللغة"));
}

TEST_F(LanguageControlsTest, OpenerComesFromTheContainerAndSyncOffSaysDraftSaved)
{
    auto *messages = new MessageHost(&window);
    const QUrl address(QStringLiteral("https://example.eg/a"));
    runTask(openExternalLink(&window, services(), address));
    EXPECT_EQ(opened, QList<QUrl>{address});
    EXPECT_EQ(messages->currentText(), QStringLiteral("تعذّر فتح example.eg"));
    messages->dismiss();
    showDraftSaved(&window, services());
    EXPECT_EQ(messages->currentText(), QStringLiteral("تم حفظ المسودة"));
    messages->dismiss();
    // Cloud sync off and no remote: done at once, without a message.
    runTask(refreshLinked(&window, services()));
    EXPECT_EQ(messages->currentText(), std::nullopt);
    int remoteRuns = 0;
    // The remote step runs even with sync off, and its failure ends as a message rather than
    // escaping from the task.
    runTask(refreshLinked(&window, services(), [&remoteRuns]() -> QCoro::Task<> {
        ++remoteRuns;
        throw ServerFailure(QStringLiteral("down"));
        co_return;
    }));
    EXPECT_EQ(remoteRuns, 1);
    EXPECT_TRUE(messages->currentText().has_value());
}

TEST(FieldScreenshots, SmallActions)
{
    test::saveScreenshots(QStringLiteral("small-actions"), {420, 120}, [] {
        auto host = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(host.get());
        layout->addWidget(new RefreshButton([]() -> QCoro::Task<> { co_return; }));
        auto *choice = new SegmentedChoice({ChoiceSegment::of(AppLanguage::ar, QStringLiteral("العربية")),
                                            ChoiceSegment::of(AppLanguage::en, QStringLiteral("English"))});
        choice->select(AppLanguage::ar);
        layout->addWidget(choice);
        // The layout has made both controls children of this widget, so returning it hands over
        // the whole tree.
        return host;
    });
}

} // namespace
} // namespace ravlo
