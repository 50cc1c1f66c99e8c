/*
 * Runs the setup screen inside the full application window and checks what surrounds the
 * connection form: the way to the dashboard, the layout at given sizes, the restore flow and the
 * legibility of labels. Tests of the screen boot the application without a connection and then
 * wait for the router to arrive at the setup route. File dialogs are answered from preloaded
 * names, while the application's own dialogs are found by object name and operated with clicks and
 * keys.
 */
#include "widgets/booted_window.h"

#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/features/setup/view/brand_panel.h"
#include "presentation/features/setup/view/connection_panel.h"
#include "presentation/features/setup/view/setup_screen.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/synced_text_field.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class SetupScreenTest : public BootedWindow
{
protected:
    // Only clears the preloaded answers; the application starts when a test calls boot().
    void SetUp() override { NativeDialogs::reset(); }
    void TearDown() override
    {
        NativeDialogs::reset();
        BootedWindow::TearDown();
    }

    // Waits for the route and lets the window settle before searching it, so that the screen has
    // been built. The result is null when there is none, which callers check first.
    SetupScreen *setup()
    {
        EXPECT_TRUE(test::waitUntil([this] { return router().location() == AppRoutes::setup; }, kBootMs));
        settle();
        return window->findChild<SetupScreen *>();
    }

    static QDialog *dialog(const QString &name)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Visibility matters to the restore test, which takes a dialog as closed as soon as it
            // is hidden.
            if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
                return d;
        }
        return nullptr;
    }

    // Sizes the window so that the screen itself is this wide (the frame may stand beside it).
    void fitScreen(SetupScreen *screen, int width, int height = 800)
    {
        resize(width, height);
        // Adds the missing width to the window: with 1000 wanted and a screen of 900 in a window
        // of 1000, the next width is 1100. The part beside the screen can change with the window,
        // hence up to three rounds.
        for (int i = 0; i < 3 && screen->width() != width; ++i)
            resize(window->width() + width - screen->width(), height);
    }

    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        // Without a folder in the environment this does nothing, so tests can call it
        // unconditionally.
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }
};

TEST_F(SetupScreenTest, WithoutAConnectionTheAppShowsItAndASaveLeavesForTheDashboard)
{
    boot(false);
    SetupScreen *screen = setup();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    ConnectionPanel *panel = screen->connectionPanel();
    // The form starts in pre-production, which needs no addresses, so the two credentials are
    // enough for a save.
    QTest::keyClicks(panel->clientIdField()->lineEdit(), u"id"_s);
    QTest::keyClicks(panel->secretField()->lineEdit(), u"secret-value"_s);
    // Ctrl+S of the screen.
    QTest::keySequence(panel->secretField()->lineEdit(), QKeySequence(u"Ctrl+S"_s));
    EXPECT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::dashboard; }, kBootMs));
    // The message belongs to the window and not to the setup screen, so it can still be read after
    // the route has changed.
    EXPECT_TRUE(test::waitUntil(
        [&] { return window->messages()->currentText() == std::optional(u"تم حفظ الاتصال"_s); }, kBootMs));
}

TEST_F(SetupScreenTest, TheLayoutFollowsTheScreensOwnWidth)
{
    boot(false);
    SetupScreen *screen = setup();
    ASSERT_NE(screen, nullptr);
    const struct
    {
        int width;
        bool wide;
        // The expected width of the brand panel, looked at only in the wide layout. It fits 0.39
        // of the screen's width kept between 420 and 560: 1000 gives 390 and so 420, 1280 gives
        // 499.2, and 1600 gives 624 and so 560.
        int panel;
    } cases[] = {{999, false, 0}, {1000, true, 420}, {1280, true, 499}, {1436, true, 560}, {1600, true, 560}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.width);
        fitScreen(screen, k.width);
        ASSERT_EQ(screen->width(), k.width);
        EXPECT_EQ(screen->wide(), k.wide);
        EXPECT_EQ(screen->brandPanel()->isVisible(), k.wide);
        EXPECT_EQ(screen->brandLine()->isVisible(), !k.wide);
        EXPECT_TRUE(screen->connectionPanel()->isVisible());
        EXPECT_LE(screen->connectionPanel()->width(), 500);
        if (k.wide) {
            EXPECT_EQ(screen->brandPanel()->width(), k.panel);
        }
    }
    EXPECT_EQ(SetupScreen::panelWidthFor(1280), 499); // 499.2
}

TEST_F(SetupScreenTest, TheGapUnderTheMarkFollowsThePanelsHeight)
{
    boot(false);
    SetupScreen *screen = setup();
    ASSERT_NE(screen, nullptr);
    // The gap changes between these two heights, so the pair pins the limit to the pixel.
    for (const auto &[height, gap] : {std::pair{760, 40}, std::pair{761, 88}}) {
        // Corrects the window by the difference measured on the panel: a panel of 770 in a window
        // of 800 leads to 790 when 760 is wanted.
        for (int i = 0; i < 3 && screen->brandPanel()->height() != height; ++i)
            resize(1280, window->height() + height - screen->brandPanel()->height());
        ASSERT_EQ(screen->brandPanel()->height(), height);
        EXPECT_EQ(screen->brandPanel()->markGap(), gap) << height;
    }
}

// The mark's words are drawn left to right in both languages: the same pixels, "J8" first.
TEST_F(SetupScreenTest, TheMarkReadsLeftToRightInArabic)
{
    EXPECT_EQ(Wordmark::words(), u"J8 Invoice"_s);
    QImage drawn[2];
    for (int i = 0; i < 2; ++i) {
        // The first pass is Arabic, the second English. The mark is created after the look is
        // applied, so it starts with that direction.
        applyLook(Look{i == 0, false}, nullptr);
        Wordmark mark(56, false);
        mark.resize(mark.sizeHint());
        EXPECT_EQ(mark.layoutDirection(), i == 0 ? Qt::RightToLeft : Qt::LeftToRight);
        const QRect words = mark.wordsRect();
        EXPECT_EQ(words.width(), mark.width() - 56 - 14);
        // The words stand on the far side of the icon: after it in reading order.
        EXPECT_EQ(words.left() > mark.iconRect().left(), i == 1);
        // Only the rectangle of the words is taken, because the icon changes sides between the two
        // directions and would make the pictures differ.
        drawn[i] = mark.grab(words).toImage();
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    // Two null images are equal, so the comparison above would prove nothing without this.
    EXPECT_FALSE(drawn[0].isNull());
}

// Each way out of the restore flow before it starts leaves the screen as it was.
TEST_F(SetupScreenTest, CancellingTheRestoreAtEachStepLeavesTheScreen)
{
    boot(false);
    SetupScreen *screen = setup();
    ASSERT_NE(screen, nullptr);
    QTest::keyClicks(screen->connectionPanel()->clientIdField()->lineEdit(), u"typed"_s);
    // Taken after typing, so each step must also preserve an edit that was never saved.
    const ConnectionForm before = screen->connectionPanel()->form();
    const QString password = u"backup-pass-3152"_s;
    const QString backup = dir.filePath(u"here.j8backup"_s);
    {
        // A genuine backup is needed to get as far as the password and the confirmation. The
        // enclosing block closes the file before the restore flow opens it.
        auto maker = c().read(services().backup.backupMakerProvider);
        QFile out(backup);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(runTask(maker->make(password, std::nullopt, std::nullopt)));
    }
    const QString text = dir.filePath(u"notes.txt"_s);
    {
        QFile out(text);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("just some notes");
    }
    // The answer has to be in place before the click, since the click opens the file dialog. An
    // empty path stands for a dialog the user cancelled.
    const auto start = [&](std::optional<QString> path) {
        NativeDialogs::preloadOpenFileName(path);
        QTest::mouseClick(screen->restoreButton(), Qt::LeftButton);
        settle();
    };
    // Waits for the dialog both to appear and to disappear, so that the next step does not find
    // the old one still open.
    const auto cancel = [&](const QString &name) {
        EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(name)); }, 30000));
        QTest::mouseClick(dialog(name)->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return !dialog(name); }, 20000));
    };
    const struct
    {
        const char *name;
        // The steps follow the flow and each gets further than the one before; the last enters the
        // right password and turns back only at the confirmation.
        std::function<void()> run;
    } steps[] = {
        {"the file dialog", [&] { start(std::nullopt); }},
        {"a file that is not a backup", [&] {
             start(text);
             EXPECT_TRUE(test::waitUntil([&] { return bool(window->messages()->currentText().has_value()); }, 20000));
         }},
        {"the password", [&] {
             start(backup);
             cancel(u"openBackupDialog"_s);
         }},
        {"the confirmation", [&] {
             start(backup);
             EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(u"openBackupDialog"_s)); }, 20000));
             QLineEdit *field = dialog(u"openBackupDialog"_s)->findChild<QLineEdit *>();
             QTest::keyClicks(field, password);
             QTest::keyClick(field, Qt::Key_Return);
             cancel(u"confirmRestoreDialog"_s);
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        settle();
        EXPECT_EQ(router().location(), AppRoutes::setup);
        // The same pointer shows that the screen was kept and not rebuilt with equal contents.
        EXPECT_EQ(window->findChild<SetupScreen *>(), screen);
        // No trace of a restore may remain: neither a record of one nor a changed generation.
        EXPECT_FALSE(host->restoreRecord().has_value());
        EXPECT_EQ(screen->connectionPanel()->form(), before);
        EXPECT_EQ(host->generation(), 0);
    }
}

TEST_F(SetupScreenTest, EveryLabelReadsInEveryLookAndScreenshots)
{
    boot(false);
    SetupScreen *screen = setup();
    ASSERT_NE(screen, nullptr);
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Look &look : looks) {
        // Changes the look of the running window, so the same screen has to restyle itself and
        // keep its labels legible.
        useLook(look);
        // 999 and 1000 lie on either side of the switch to the wide layout, so both arrangements
        // are covered.
        for (int width : {999, 1000, 1440}) {
            fitScreen(screen, width, 820);
            const QString where = u"%1 %2"_s.arg(look.suffix()).arg(width);
            // One picture serves all labels of this look and width; they are measured on the
            // pixels as drawn, not on the colours of the theme.
            const QImage image = window->grab().toImage();
            for (const DrawnLabel &d : drawnLabels(window.get(), image)) {
                EXPECT_GE(d.inkRatio, 4.5) << where.toStdString() << ": \"" << d.text.toStdString() << "\"";
            }
            save(u"setup-%1-%2"_s.arg(width).arg(look.suffix()));
        }
    }
}

} // namespace
} // namespace ravlo::test
