#include "booted_window.h"
#include "data/local/asset_code_table_repository.h"
#include "data/local/in_memory_secure_store.h"
#include "l10n/formats.h"
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/host/app_host.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/app/window/main_window.h"
#include "presentation/app/window/restore_screen.h"
#include "presentation/app/window/startup_gate.h"
#include "presentation/features/documents/view/documents_screen.h"
#include "presentation/features/receipts/view/receipts_screen.h"
#include "presentation/features/settings/settings_section.h"
#include "presentation/features/settings/view/settings_screen.h"
#include "presentation/features/setup/view/setup_screen.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/themed_widget.h"
#include "presentation/widgets/state_views.h"
#include "screenshots.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

constexpr int kWindowSlowMs = test::kBootMs;

using test::runTask;
using namespace Qt::StringLiterals;

class WindowTest : public test::BootedWindow
{
protected:
    void press(QKeySequence keys)
    {
        QTest::keySequence(shell()->contentArea(), keys);
        QApplication::processEvents();
    }
};

TEST_F(WindowTest, WithoutConnectionEveryLocationLeadsToSetup)
{
    boot(false);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/setup")); }, kWindowSlowMs));
    router().go(QStringLiteral("/invoices"));
    EXPECT_EQ(router().location(), QStringLiteral("/setup"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("J8 E-Invoicing"));
    EXPECT_FALSE(window->app()->gate()->gateShown());
}

TEST_F(WindowTest, LockedKeyringShowsTheGateUntilRetryLoads)
{
    boot(true);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    // The next start finds the keyring locked. It opens the file only once the first session's
    // last write has let go of it, as a restart would.
    std::weak_ptr<AppDatabase> first = host->services()->container().read(host->services()->root.appDatabaseProvider);
    window.reset();
    host.reset();
    ASSERT_TRUE(test::waitUntil([&first] { return first.expired(); }, kWindowSlowMs)) << "the first session still holds the file";
    store->locked = true;
    boot(false);
    auto *gate = window->app()->gate();
    EXPECT_TRUE(test::waitUntil([&] { return bool(gate->gateShown()); }, kWindowSlowMs));
    EXPECT_EQ(gate->gate()->title(), QStringLiteral("تعذّر فتح بيانات الاتصال المحفوظة"));
    EXPECT_FALSE(gate->gate()->message().isEmpty());
    EXPECT_EQ(router().location(), QStringLiteral("/dashboard")); // no redirect while unknown
    store->locked = false;
    QTest::mouseClick(gate->gate()->buttons().first(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !gate->gateShown(); }, kWindowSlowMs));
    EXPECT_EQ(router().location(), QStringLiteral("/dashboard"));
}

TEST_F(WindowTest, ChromeFollowsTheWindowWidth)
{
    boot(true);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    struct Case { int width; bool bar; bool sidebar; bool rail; bool touch; };
    const Case cases[] = {{599, true, false, false, true}, {600, false, true, true, false},
                          {1024, false, true, true, false}, {1025, false, true, false, false}};
    for (const auto &c : cases) {
        resize(c.width);
        EXPECT_EQ(shell()->bottomBar()->isVisible(), c.bar) << c.width;
        EXPECT_EQ(shell()->sidebar() != nullptr, c.sidebar) << c.width;
        if (shell()->sidebar()) {
            EXPECT_EQ(shell()->sidebar()->isRail(), c.rail) << c.width;
        }
        EXPECT_EQ(AppTheme::of(window.get())->touch, c.touch) << c.width;
        if (c.bar) {
            for (const QAbstractButton *entry : shell()->bottomBar()->entries())
                EXPECT_GE(entry->height(), 64) << c.width; // room for the icon and the label
        }
    }
    // Without a cloud account sync is off, and without remote signing there is no signer line.
    EXPECT_FALSE(shell()->sidebar()->syncShown().has_value());
    EXPECT_FALSE(shell()->sidebar()->signerShown().has_value());
}

// The setup screen stands outside the frame: it has the whole window, with no sidebar, rail or
// bottom bar whose entries would only lead back to it; the frame comes with the dashboard.
TEST_F(WindowTest, SetupHasTheWholeWindowAndTheFrameComesWithTheDashboard)
{
    boot(false);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::setup; }, kWindowSlowMs));
    for (int width : {599, 1024, 1280}) {
        resize(width);
        ScreenPage *setup = shell()->sections()->activePage();
        ASSERT_NE(setup, nullptr);
        EXPECT_FALSE(shell()->sidebar() && shell()->sidebar()->isVisible()) << width;
        EXPECT_FALSE(shell()->bottomBar()->isVisible()) << width;
        EXPECT_EQ(setup->width(), window->width()) << width;
    }
    connect();
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::dashboard; }, kWindowSlowMs));
    settle();
    ASSERT_NE(shell()->sidebar(), nullptr);
    EXPECT_TRUE(shell()->sidebar()->isVisible());
    resize(599);
    EXPECT_TRUE(shell()->bottomBar()->isVisible());
}

// The keys work on the dashboard right after the setup screen, whose field held the focus, went:
// the user saves the connection with Enter and presses a key next (it goes to whatever has the
// focus, else to the window).
TEST_F(WindowTest, KeysWorkAfterTheSetupScreenLeavesWithTheFocus)
{
    boot(false);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::setup; }, kWindowSlowMs));
    const QList<QLineEdit *> fields = shell()->sections()->activePage()->findChildren<QLineEdit *>();
    ASSERT_GE(fields.size(), 2);
    // The client id and secret, typed, then Enter saves.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(fields[i], Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == fields[i]; }, kWindowSlowMs));
        QTest::keyClicks(fields[i], i == 0 ? u"client-1"_s : u"secret-1"_s);
    }
    QTest::keyClick(fields[1], Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::dashboard; }, kWindowSlowMs));
    QTest::qWait(1); // the setup screen goes
    settle();
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, Qt::Key_6, Qt::ControlModifier);
    settle();
    EXPECT_EQ(router().location(), AppRoutes::settings);
}

// The same after a dialog: the control that held the focus went while the dialog was open (a
// confirmed deletion, a page left), and the window, active again, gives its focus to whatever
// comes first, often outside the content.
TEST_F(WindowTest, KeysWorkAfterADialogWhoseOpenerWentMeanwhile)
{
    boot(true);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::dashboard; }, kWindowSlowMs));
    settle();
    auto *opener = new QPushButton(u"Delete"_s, shell()->sections()->activePage());
    opener->show();
    opener->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == opener; }, kWindowSlowMs));

    auto *dialog = new QDialog(window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *field = new QLineEdit(dialog);
    dialog->open();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }, kWindowSlowMs));
    delete opener;
    dialog->accept();
    settle();
    // As the window manager does once the dialog is gone.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::scaled(5000)));
    settle();

    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && (shell()->contentArea()->isAncestorOf(focus) || focus == shell()->contentArea()))
        << (focus ? focus->metaObject()->className() : "no focus");
    QTest::keyClick(focus ? focus : window.get(), Qt::Key_6, Qt::ControlModifier);
    settle();
    EXPECT_EQ(router().location(), AppRoutes::settings);
}

// The keys still work after the window went narrow and wide again, on every section: the chrome
// and the screens rebuilt under the focus, and what held it may have gone; the content takes it.
TEST_F(WindowTest, KeysWorkAfterANarrowRoundTripOnEverySection)
{
    boot(true);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::dashboard; }, kWindowSlowMs));
    resize(1280);
    // As the section opens, and with the user typing in its first text field (a search box).
    const auto typeInFirstField = [&] {
        const auto fields = shell()->sections()->findChildren<QLineEdit *>();
        const auto field = std::find_if(fields.begin(), fields.end(), [](QLineEdit *f) {
            return f->isVisible() && f->isEnabled() && !f->isReadOnly();
        });
        if (field == fields.end())
            return;
        QTest::mouseClick(*field, Qt::LeftButton);
        QTest::keyClicks(*field, u"ab"_s);
        settle();
    };
    for (const bool typing : {false, true}) {
        for (int section = 0; section < Router::sectionCount; ++section) {
            SCOPED_TRACE(std::to_string(section) + (typing ? ", typing" : ""));
            router().goSection(section);
            settle();
            QTest::qWait(50); // the screen's own first turn (a search box's focus, a queued rebuild)
            if (typing)
                typeInFirstField();
            for (const int width : {500, 1280}) {
                resize(width);
                QTest::qWait(50);
                settle();
            }
            // A key goes to whatever has the focus, else to the window.
            const int next = (section + 1) % Router::sectionCount;
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : window.get(), Qt::Key(Qt::Key_1 + next), Qt::ControlModifier);
            settle();
            EXPECT_EQ(router().currentSection(), next) << (focus ? focus->metaObject()->className() : "no focus");
        }
    }
}

// What reaches the widgets when the window's width or look changes: the application palette and
// font, and the theme's own event.
class LookEvents final : public QObject
{
public:
    LookEvents() { qApp->installEventFilter(this); }
    ~LookEvents() override { qApp->removeEventFilter(this); }
    int palette = 0, font = 0, theme = 0;
    void clear() { palette = font = theme = 0; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object->isWidgetType()) {
            const auto type = event->type();
            palette += type == QEvent::ApplicationPaletteChange;
            font += type == QEvent::ApplicationFontChange;
            theme += type == themeChangedEvent();
        }
        return false;
    }
};

// A width that keeps the window's density restyles nothing: no widget is themed again. One that
// changes it (phone widths take the touch density) restyles, but keeps the application's style
// sheet, which holds both densities, and leaves the palette and font alone.
TEST_F(WindowTest, WidthChangesRestyleOnlyWhatTheDensityChanges)
{
    boot(true);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    resize(1280);
    LookEvents events;
    struct Case { int width; bool restyled; };
    for (const Case &c : {Case{1024, false}, Case{1025, false}, Case{599, true}, Case{500, false}, Case{800, true},
                          Case{601, false}}) {
        events.clear();
        const QString sheet = qApp->styleSheet();
        resize(c.width);
        EXPECT_EQ(AppTheme::of(window.get())->touch, c.width < 600) << c.width;
        EXPECT_EQ(qApp->styleSheet(), sheet) << c.width;
        EXPECT_EQ(events.theme > 0, c.restyled) << c.width;
        EXPECT_EQ(events.palette, 0) << c.width;
        EXPECT_EQ(events.font, 0) << c.width;
    }
    // A change of theme still goes everywhere.
    events.clear();
    const QColor light = QApplication::palette().color(QPalette::Window);
    useLook(test::Look{true, true});
    EXPECT_NE(QApplication::palette().color(QPalette::Window), light);
    EXPECT_GT(events.theme, 0);
}

// A section left behind while the window crossed the phone width is laid out for the new width
// when it is shown again, exactly as one that was on screen during the change.
TEST_F(WindowTest, ASectionHiddenDuringAWidthChangeShowsAsOneThatWasOnScreen)
{
    boot(true);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::dashboard; }, kWindowSlowMs));
    const auto shapes = [&] {
        QStringList out;
        for (const QWidget *w : shell()->sections()->currentWidget()->findChildren<QWidget *>()) {
            if (w->isVisible())
                out.append(QStringLiteral("%1 %2,%3 %4x%5").arg(QString::fromLatin1(w->metaObject()->className())).arg(w->x()).arg(w->y())
                               .arg(w->width()).arg(w->height()));
        }
        return out;
    };
    for (const int section : {1, 2, 5}) {
        SCOPED_TRACE(section);
        resize(1280);
        router().goSection(section);
        settle();
        router().goSection(0);
        settle();
        resize(500);
        router().goSection(section);
        settle();
        QTest::qWait(50); // the screen's own queued rebuilds
        settle();
        const QStringList hiddenDuringChange = shapes();
        resize(1280);
        resize(500);
        QTest::qWait(50);
        settle();
        EXPECT_EQ(hiddenDuringChange, shapes());
        EXPECT_FALSE(hiddenDuringChange.isEmpty());
    }
}

TEST_F(WindowTest, CreateCommandFollowsTheSection)
{
    boot(true);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    resize(1280);
    EXPECT_EQ(shell()->sidebar()->createButton()->text(), QStringLiteral("فاتورة جديدة"));
    press(QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_EQ(router().currentSection(), 2);
    EXPECT_EQ(shell()->sidebar()->createButton()->text(), QStringLiteral("إيصال جديد"));
    press(QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(router().location(), QStringLiteral("/receipts/new"));
    resize(500);
    EXPECT_FALSE(shell()->bottomBar()->isVisible()); // the new-receipt screen takes the whole height
    press(QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_TRUE(shell()->bottomBar()->isVisible());
}

TEST_F(WindowTest, GlobalKeys)
{
    boot(true);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    resize(500);
    press(QKeySequence(Qt::CTRL | Qt::Key_5)); // Notifications exists by key at compact width
    EXPECT_EQ(router().currentSection(), 4);
    EXPECT_EQ(shell()->bottomBar()->selectedPosition(), 0);

    auto registry = host->services()->container().read(host->services()->shell.screenCommandRegistryProvider);
    int searches = 0, refreshes = 0;
    ScreenCommandSet commands;
    commands.refresh = [&] { ++refreshes; };
    commands.search = [&] { ++searches; };
    registry->registerSet(this, commands);
    press(QKeySequence(Qt::CTRL | Qt::Key_S)); // no save slot: nothing happens
    press(QKeySequence(Qt::Key_F5));
    EXPECT_EQ(refreshes, 1);
    router().go(QStringLiteral("/documents?doc=abc"));
    const QString left = router().location();
    EXPECT_NE(left, QStringLiteral("/documents"));
    press(QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(router().currentSection(), 0);
    // The documents screen's own search takes over from the set registered above.
    const auto searching = [&] {
        auto *documents = window->findChild<DocumentsScreen *>();
        return documents && documents->searchField()->edit()->hasFocus();
    };
    press(QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(router().location(), left); // Documents as the user left it
    EXPECT_TRUE(test::waitUntil(searching, kWindowSlowMs)); // then its search, one turn later
    window->findChild<DocumentsScreen *>()->setFocus(); // out of the search field, still in the content
    press(QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(router().location(), QStringLiteral("/documents")); // again: its home
    EXPECT_TRUE(test::waitUntil(searching, kWindowSlowMs));
    EXPECT_EQ(searches, 0);
    registry->unregister(this);
}

// Esc goes to the screen first; what it leaves unhandled leaves the page, as its back arrow does.
TEST_F(WindowTest, EscapeLeavesAPageTheScreenDoesNotHoldItOn)
{
    boot(true);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    auto registry = host->services()->container().read(host->services()->shell.screenCommandRegistryProvider);
    struct Case { const char *name; std::optional<bool> handled; QString after; };
    const Case cases[] = {{"no escape action", std::nullopt, AppRoutes::invoices},
                          {"the screen holds it", true, AppRoutes::newDocument()},
                          {"the screen lets it go", false, AppRoutes::invoices}};
    for (const Case &c : cases) {
        router().go(AppRoutes::invoices);
        router().go(AppRoutes::newDocument());
        QApplication::processEvents();
        int asked = 0;
        ScreenCommandSet commands;
        if (c.handled)
            commands.escape = [&asked, handled = *c.handled] {
                ++asked;
                return handled;
            };
        registry->registerSet(this, commands);
        press(QKeySequence(Qt::Key_Escape));
        EXPECT_EQ(router().location(), c.after) << c.name;
        EXPECT_EQ(asked, c.handled ? 1 : 0) << c.name;
        registry->unregister(this);
    }
    router().go(AppRoutes::dashboard);
    press(QKeySequence(Qt::Key_Escape)); // a section's home has nothing below it
    EXPECT_EQ(router().location(), AppRoutes::dashboard);
}

// Each binding takes its exact modifiers only, acts again on every auto-repeat of a held key,
// and a keypad digit is not a main-row digit.
TEST_F(WindowTest, GlobalKeysTakeExactModifiersAndRepeat)
{
    boot(true, ScreenRegistry{}); // the frame over placeholders: no screen's own commands or texts
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    auto registry = host->services()->container().read(host->services()->shell.screenCommandRegistryProvider);
    QStringList ran;
    ScreenCommandSet commands;
    commands.refresh = [&] { ran << QStringLiteral("refresh"); };
    commands.save = [&] { ran << QStringLiteral("save"); };
    commands.submit = [&] { ran << QStringLiteral("submit"); };
    commands.escape = [&] {
        ran << QStringLiteral("escape");
        return true;
    };
    registry->registerSet(this, commands);

    const auto ctrl = Qt::ControlModifier;
    const auto keypad = Qt::KeypadModifier;
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int repeats; // auto-repeated presses after the first
        QStringList ran;
        int section;
    };
    const QStringList none;
    const Case cases[] = {
        {"Ctrl+2", Qt::Key_2, ctrl, 0, none, 1},
        {"Ctrl+2 held", Qt::Key_2, ctrl, 2, none, 1},
        {"Ctrl+Shift+2", Qt::Key_2, ctrl | Qt::ShiftModifier, 0, none, 0},
        {"Ctrl+Alt+2", Qt::Key_2, ctrl | Qt::AltModifier, 0, none, 0},
        {"Ctrl+Meta+2", Qt::Key_2, ctrl | Qt::MetaModifier, 0, none, 0},
        {"Alt+2", Qt::Key_2, Qt::AltModifier, 0, none, 0},
        {"Ctrl+keypad 2", Qt::Key_2, ctrl | keypad, 0, none, 0},
        {"F5 held", Qt::Key_F5, Qt::NoModifier, 2, {u"refresh"_s, u"refresh"_s, u"refresh"_s}, 0},
        {"Shift+F5", Qt::Key_F5, Qt::ShiftModifier, 0, none, 0},
        {"Ctrl+F5", Qt::Key_F5, ctrl, 0, none, 0},
        {"Ctrl+R", Qt::Key_R, ctrl, 0, {u"refresh"_s}, 0},
        {"Ctrl+Shift+R", Qt::Key_R, ctrl | Qt::ShiftModifier, 0, none, 0},
        {"Ctrl+S held", Qt::Key_S, ctrl, 1, {u"save"_s, u"save"_s}, 0},
        {"Ctrl+Shift+S", Qt::Key_S, ctrl | Qt::ShiftModifier, 0, none, 0},
        {"Ctrl+Alt+S", Qt::Key_S, ctrl | Qt::AltModifier, 0, none, 0},
        {"S", Qt::Key_S, Qt::NoModifier, 0, none, 0},
        {"Ctrl+Return", Qt::Key_Return, ctrl, 0, {u"submit"_s}, 0},
        {"Ctrl+keypad Enter", Qt::Key_Enter, ctrl | keypad, 0, {u"submit"_s}, 0},
        {"Ctrl+Enter", Qt::Key_Enter, ctrl, 0, {u"submit"_s}, 0},
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, none, 0},
        {"keypad Enter", Qt::Key_Enter, keypad, 0, none, 0},
        {"Ctrl+Shift+Return", Qt::Key_Return, ctrl | Qt::ShiftModifier, 0, none, 0},
        {"Ctrl+Alt+keypad Enter", Qt::Key_Enter, ctrl | Qt::AltModifier | keypad, 0, none, 0},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, 0, {u"escape"_s}, 0},
        {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier, 0, none, 0},
        {"Ctrl+Shift+N", Qt::Key_N, ctrl | Qt::ShiftModifier, 0, none, 0},
    };
    for (const auto &c : cases) {
        router().go(QStringLiteral("/dashboard"));
        ran.clear();
        // As the platform delivers a press: to the shortcuts first, with the repeat flag.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && (focus == shell()->contentArea() || shell()->contentArea()->isAncestorOf(focus))) << c.name;
        for (int press = 0; press <= c.repeats; ++press)
            qt_sendShortcutOverrideEvent(focus, 0, c.key, c.modifiers, QString(), press > 0);
        QApplication::processEvents();
        EXPECT_EQ(ran, c.ran) << c.name;
        EXPECT_EQ(router().currentSection(), c.section) << c.name;
        EXPECT_EQ(router().location().startsWith(AppRoutes::invoiceEditor), false) << c.name;
    }
    registry->unregister(this);
}

// Every text of the frame and its direction follow a switch of the language, at every width.
TEST_F(WindowTest, LanguageSwitchTurnsTheFrame)
{
    boot(true, ScreenRegistry{}); // the frame over placeholders: no screen's own commands or texts
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    auto &services = *host->services();
    auto settings = services.container().read(services.settings.appSettingsProvider.holder());
    EXPECT_TRUE(test::waitUntil([&] { return bool(services.container().read(services.settings.appSettingsProvider).value.has_value()); }, kWindowSlowMs));
    struct Look
    {
        AppLanguage language;
        Qt::LayoutDirection direction;
        QStringList sections;
        QString home, create, route;
    };
    const Look looks[] = {
        {AppLanguage::en, Qt::LeftToRight,
         {u"Dashboard"_s, u"Invoices"_s, u"Receipts"_s, u"Documents"_s, u"Notifications"_s, u"Settings"_s}, u"Home"_s,
         u"New invoice"_s, u"/dashboard"_s},
        {AppLanguage::ar, Qt::RightToLeft,
         {u"الرئيسية"_s, u"الفواتير"_s, u"الإيصالات"_s, u"المستندات"_s, u"التنبيهات"_s, u"الإعدادات"_s}, u"الرئيسية"_s,
         u"فاتورة جديدة"_s, u"\u2066/dashboard\u2069"_s},
    };
    for (const auto &look : looks) {
        runTask(settings->setLanguage(look.language));
        EXPECT_TRUE(test::waitUntil([&] { return (QApplication::layoutDirection()) == (look.direction); }, kWindowSlowMs));
        const bool rtl = look.direction == Qt::RightToLeft;
        for (int width : {1280, 900}) {
            resize(width);
            const AppSidebar *sidebar = shell()->sidebar();
            ASSERT_NE(sidebar, nullptr) << width;
            QStringList labels;
            for (const SidebarItem *item : sidebar->items())
                labels << item->text();
            EXPECT_EQ(labels, look.sections) << width;
            EXPECT_EQ(sidebar->layoutDirection(), look.direction) << width;
            // The sidebar stands at the start edge.
            EXPECT_EQ(rtl ? shell()->width() - sidebar->geometry().right() - 1 : sidebar->x(), 0) << width;
            if (!sidebar->isRail()) {
                EXPECT_EQ(sidebar->createButton()->text(), look.create);
            }
            const auto *page = shell()->sections()->activePage()->findChild<EmptyView *>();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title(), look.sections[0]) << width;
            EXPECT_EQ(page->message(), look.route) << width;
        }
        resize(500);
        QStringList bar;
        for (const QAbstractButton *entry : shell()->bottomBar()->entries())
            bar << entry->text();
        const QStringList expected{look.home, look.sections[1], look.sections[2], look.sections[3], look.sections[5]};
        EXPECT_EQ(bar, expected);
        const auto entries = shell()->bottomBar()->entries();
        EXPECT_EQ(entries.first()->x() > entries.last()->x(), rtl); // Home at the start edge
        EXPECT_EQ(window->windowTitle(), u"J8 E-Invoicing"_s);
    }
}

// A screen comes from what the features registered: its maker and its name; a screen nobody
// registered shows a placeholder with its section's name and its location.
TEST_F(WindowTest, ScreensComeFromWhatTheFeaturesRegistered)
{
    class Made final : public ScreenPage
    {
    public:
        using ScreenPage::ScreenPage;
        void setArgs(const Page &page) override { args = page.location.toString(); }
        QString args;
    };
    ScreenRegistry screens;
    screens.add(
        Screen::notifications, [](const AppLocalizations &) { return u"Inbox"_s; },
        [](AppServices &, const Page &page) -> ScreenPage * {
            auto *made = new Made;
            made->setArgs(page);
            return made;
        });
    boot(true, screens);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    router().go(u"/notifications"_s);
    auto *made = dynamic_cast<Made *>(shell()->sections()->activePage());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->args, u"/notifications"_s);
    EXPECT_EQ(screens.name(Screen::notifications, activeL10n()), u"Inbox"_s);
    // Nobody registered the editor here: a placeholder names the route.
    router().go(AppRoutes::newDocument());
    const auto *placeholder = shell()->sections()->activePage()->findChild<EmptyView *>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->message().contains(AppRoutes::invoiceEditor));
    EXPECT_EQ(screens.name(Screen::invoices, lookupAppLocalizations(u"en")), u"Invoices"_s);
    // Start-up's registration brings the editor.
    registerScreens(screens);
    EXPECT_EQ(screens.name(Screen::invoiceEditor, lookupAppLocalizations(u"en")), u"Invoice editor"_s);
}

// The program's own start-up leaves no route to a placeholder.
TEST(ScreenRegistryTest, StartUpRegistersEveryScreen)
{
    ScreenRegistry screens;
    registerScreens(screens);
    for (Screen screen : {Screen::setup, Screen::dashboard, Screen::invoices, Screen::invoiceEditor, Screen::receipts,
                          Screen::receiptEditor, Screen::documents, Screen::notifications, Screen::settings})
        EXPECT_TRUE(screens.has(screen)) << int(screen);
}

// Every route of the router, through the booted window as a user reaches it, shows its real
// screen: none is left to the placeholder of an unregistered screen, and every settings section
// shows its page.
TEST_F(WindowTest, EveryRouteOpensItsRealScreen)
{
    const auto shownPage = [this]() -> ScreenPage * { return shell() ? shell()->sections()->activePage() : nullptr; };
    const auto placeholder = [](const ScreenPage *page) { return page->objectName() == u"screenPlaceholder"_s; };

    boot(false);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::setup; }, kWindowSlowMs));
    ASSERT_TRUE(test::waitUntil([&] { return shownPage() != nullptr; }, kWindowSlowMs));
    EXPECT_FALSE(placeholder(shownPage())) << "/setup";
    EXPECT_NE(dynamic_cast<SetupScreen *>(shownPage()), nullptr);

    connect();
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::dashboard; }, kWindowSlowMs));
    QStringList routes = sectionPaths();
    routes << AppRoutes::newDocument() << AppRoutes::receiptEditor;
    for (const QString &tab : ReceiptsScreen::tabNames())
        routes << AppRoutes::receiptsTab(tab);
    for (const QString &route : routes) {
        ASSERT_TRUE(router().go(route)) << route.toStdString();
        settle();
        ScreenPage *page = shownPage();
        ASSERT_NE(page, nullptr) << route.toStdString();
        EXPECT_FALSE(placeholder(page)) << route.toStdString();
        EXPECT_TRUE(page->isVisible()) << route.toStdString();
    }
    for (SettingsSection section : SettingsSections::all()) {
        const QString route = AppRoutes::settingsSection(SettingsSections::name(section));
        ASSERT_TRUE(router().go(route)) << route.toStdString();
        auto *settings = dynamic_cast<SettingsScreen *>(shownPage());
        ASSERT_NE(settings, nullptr) << route.toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return settings->chosen() == section && settings->sectionPage(); }, kWindowSlowMs))
            << route.toStdString();
        if (settings->sectionPage()) {
            EXPECT_TRUE(settings->sectionPage()->isVisible()) << route.toStdString();
        }
    }
}

TEST(SidebarTest, Initials)
{
    struct Case { QString name; QString initials; };
    const Case cases[] = {{QStringLiteral("acme trading company"), QStringLiteral("AT")},
                          {QStringLiteral("Acme"), QStringLiteral("A")},
                          {QStringLiteral("J8 Invoice"), QStringLiteral("JI")},
                          {QStringLiteral("شركة النيل"), QStringLiteral("J8")},
                          {QStringLiteral("شركة Delta Nile"), QStringLiteral("DN")},
                          {QStringLiteral("  _x   9y "), QStringLiteral("_9")}};
    for (const auto &c : cases)
        EXPECT_EQ((AccountSummary{c.name, std::nullopt}.initials()), c.initials) << c.name.toStdString();
    EXPECT_EQ(AccountSummary::of(AsyncValue<IssuerProfile>::data(IssuerProfile{})).name, QStringLiteral("J8 Invoice"));
    EXPECT_FALSE(AccountSummary::of(AsyncValue<IssuerProfile>::data(IssuerProfile{})).rin.has_value());
    EXPECT_EQ(countBadgeText(150, false), QStringLiteral("99+"));
    EXPECT_EQ(countBadgeText(150, true), QStringLiteral("150"));
    EXPECT_EQ(countBadgeText(1000, true), QStringLiteral("999+"));
}

TEST(SidebarTest, BacklogColour)
{
    const QColor red = argb(0xFFE5534B), amber = argb(0xFFF2A516);
    struct Case { ReceiptBacklog backlog; std::optional<QColor> colour; };
    // waiting, overdue, due soon, invalid uncorrected
    const Case cases[] = {{{0, 0, 0, 0}, std::nullopt}, {{0, 0, 4, 0}, std::nullopt}, {{3, 0, 4, 0}, amber},
                          {{3, 1, 0, 0}, red},           {{0, 0, 0, 1}, red},           {{0, 2, 0, 0}, red}};
    for (const auto &c : cases)
        EXPECT_EQ(backlogColor(c.backlog), c.colour) << c.backlog.waiting << c.backlog.overdue << c.backlog.invalidUncorrected;
}

// "Last synced …" keeps up with the clock while nothing else changes; a running pass does not tick.
TEST(SidebarTest, SyncLineFollowsTheClock)
{
    struct FakeClock final : Clock
    {
        DateTime at;
        DateTime now() const override { return at; }
    } clock;
    clock.at = DateTime::utc(2024, 5, 1, 12, 0, 0);
    CloudSyncState state;
    state.enabled = true;
    state.lastSyncedAt = clock.at;
    AppSidebar sidebar(false);
    sidebar.setStatus(std::nullopt, state, &clock);
    ASSERT_TRUE(sidebar.syncShown());
    EXPECT_EQ(sidebar.syncShown()->text, syncStatus(state, clock.at, activeL10n())->text);

    auto *ticker = sidebar.findChild<QTimer *>(u"syncTicker"_s);
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->isActive());
    EXPECT_LE(ticker->interval(), 60'000);
    ticker->setInterval(5);
    clock.at = DateTime::utc(2024, 5, 1, 14, 30, 0);
    const QString later = syncStatus(state, clock.at, activeL10n())->text;
    ASSERT_NE(later, sidebar.syncShown()->text);
    EXPECT_TRUE(test::waitUntil([&] { return (sidebar.syncShown()->text) == (later); }, 2000));

    state.running = true;
    sidebar.setStatus(std::nullopt, state, &clock);
    EXPECT_FALSE(ticker->isActive());
}

TEST(SidebarTest, SyncAndSignerLines)
{
    const auto &en = lookupAppLocalizations(u"en");
    const auto &ar = lookupAppLocalizations(u"ar");
    const DateTime now = DateTime::utc(2024, 5, 1, 12, 0, 0);
    const auto state = [](bool enabled, bool running, std::optional<DateTime> last, bool failed) {
        CloudSyncState s;
        s.enabled = enabled;
        s.running = running;
        s.lastSyncedAt = last;
        if (failed)
            s.failure = std::make_exception_ptr(StorageFailure(u"offline"_s));
        return s;
    };
    const DateTime before = DateTime::utc(2024, 5, 1, 11, 0, 0);
    EXPECT_FALSE(syncStatus(state(false, true, before, false), now, en));
    EXPECT_EQ(syncStatus(state(true, true, before, false), now, en), (SidebarStatus{u"Syncing…"_s, true}));
    EXPECT_EQ(syncStatus(state(true, false, std::nullopt, false), now, ar), (SidebarStatus{u"لم تتم المزامنة بعد"_s, true}));
    // A failed pass keeps the time of the last good one and turns the dot amber.
    const auto failed = syncStatus(state(true, false, before, true), now, en);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, u"Last synced "_s + Formats::relative(before, now));
    EXPECT_FALSE(failed->ok);
    EXPECT_TRUE(syncStatus(state(true, false, before, false), now, ar)->text.startsWith(u"آخر مزامنة "_s));

    const auto signer = [](QString name, bool online) {
        CloudSigner s;
        s.name = std::move(name);
        s.online = online;
        return s;
    };
    const CloudSigner ready = signer(u"Office PC"_s, true), offline = signer(u"Office PC"_s, false);
    EXPECT_FALSE(signerStatus(false, ready, en));
    EXPECT_EQ(signerStatus(true, ready, en), (SidebarStatus{u"Cloud signer: \u2068Office PC\u2069"_s, true}));
    EXPECT_EQ(signerStatus(true, offline, ar), (SidebarStatus{u"التوقيع السحابي: \u2068Office PC\u2069"_s, false}));
    EXPECT_EQ(signerStatus(true, std::nullopt, en), (SidebarStatus{u"Cloud signer: The cloud signer"_s, false}));
    EXPECT_EQ(signerStatus(true, signer(QString(), true), ar),
              (SidebarStatus{u"التوقيع السحابي: جهاز التوقيع السحابي"_s, true}));
}

// A restore started while an invoice editor is open with a change not yet written: the old views
// leave the window and are gone before their container is disposed, and nothing themes or
// translates them meanwhile (they would read the disposed container); the application then
// starts again on the reopened data. Also after the language was switched, which makes the
// restore screen switch it back.
TEST_F(WindowTest, RestoreUnderAnOpenEditorDisposesTheOldViewsBeforeTheirContainer)
{
    for (const bool switched : {false, true}) {
        boot(true);
        EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
        if (switched)
            useLook(test::Look{false, false});
        router().go(AppRoutes::newDocument());
        InvoiceEditorScreen *editor = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return bool((editor = window->findChild<InvoiceEditorScreen *>()) && editor->loaded()); }, kWindowSlowMs));
        auto &services = *host->services();
        auto controller = services.container().read(services.editors.invoiceEditorProvider(editor->args()).holder());
        controller->edit([](InvoiceDraft d) {
            d.purchaseOrderReference = u"PO-77"_s;
            return d;
        });
        const QString draftId = controller->current()->draft.id;
        controller.reset();

        // The old container's life is that of its router; the old views' that of the root view.
        std::weak_ptr<Router> oldContainer = services.container().read(services.shell.routerProvider);
        QPointer<RavloApp> oldApp = window->app();
        QPointer<InvoiceEditorScreen> oldEditor = editor;
        std::optional<bool> containerAtViewsEnd;
        QObject::connect(oldApp, &QObject::destroyed, [&] { containerAtViewsEnd = !oldContainer.expired(); });
        struct LateEvents final : QObject
        {
            QPointer<RavloApp> app;
            QStringList seen;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                const bool look = event->type() == QEvent::LanguageChange || event->type() == themeChangedEvent();
                auto *widget = qobject_cast<QWidget *>(watched);
                if (look && app && widget && (widget == app || app->isAncestorOf(widget)))
                    seen << QString::fromLatin1(watched->metaObject()->className());
                return false;
            }
        } late;
        late.app = oldApp;
        qApp->installEventFilter(&late);

        auto restore = services.container().read(services.root.restoreBackupProvider);
        runTask(restore(BackupContents{}));
        qApp->removeEventFilter(&late);
        EXPECT_TRUE(oldApp.isNull() && oldEditor.isNull()) << switched;
        EXPECT_EQ(containerAtViewsEnd, std::optional<bool>(true)) << switched;
        EXPECT_TRUE(late.seen.isEmpty()) << late.seen.join(u", ").toStdString();
        ASSERT_TRUE(host->restoreRecord() && host->restoreRecord()->done) << switched;
        ASSERT_NE(window->restoreScreen(), nullptr);

        QTest::mouseClick(window->restoreScreen()->page()->buttons().first(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return bool(window->app() && host->generation() == 1); }, kWindowSlowMs));
        // The change the old editor had not yet written was kept.
        auto &now = *host->services();
        auto drafts = now.container().read(now.repositories.draftRepositoryProvider);
        const std::optional<DraftRecord> stored = runTask(drafts->find(draftId));
        ASSERT_TRUE(stored.has_value()) << switched;
        EXPECT_EQ(stored->draft.purchaseOrderReference, u"PO-77"_s) << switched;
        EXPECT_EQ(QApplication::layoutDirection(), switched ? Qt::LeftToRight : Qt::RightToLeft);

        window.reset();
        host.reset();
        QApplication::processEvents();
    }
}

TEST(RestoreScreenTest, FourStates)
{
    using State = RestoreMessage::State;
    const auto failure = std::make_exception_ptr(StorageFailure(QStringLiteral("disk")));
    const auto &en = lookupAppLocalizations(u"en");
    RestoreRecord record;
    record.done = false;
    EXPECT_EQ(restoreMessage(record, en).state, State::restoring);
    EXPECT_TRUE(restoreMessage(record, en).busy);
    record.done = true;
    record.reopenError = failure;
    EXPECT_EQ(restoreMessage(record, en).state, State::reopenFailed);
    EXPECT_EQ(restoreMessage(record, en).button, QStringLiteral("Retry"));
    record.reopenError = nullptr;
    record.restoreError = failure;
    const auto notRestored = restoreMessage(record, en);
    EXPECT_EQ(notRestored.title, QStringLiteral("The backup wasn't restored"));
    EXPECT_TRUE(notRestored.text.endsWith(QStringLiteral("\nNothing on this device was changed.")));
    record.restoreError = nullptr;
    record.result = RestoreResult{failure};
    const auto restored = restoreMessage(record, en);
    EXPECT_EQ(restored.state, State::restored);
    EXPECT_TRUE(restored.text.contains(QStringLiteral("\n\nThe credentials couldn't be put back in the system keyring: ")));
    EXPECT_EQ(restored.button, QStringLiteral("Open the app"));
}

TEST_F(WindowTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS not set";
    const QDir folder(qEnvironmentVariable("RAVLO_SCREENSHOTS"));
    QDir().mkpath(folder.path());
    const test::Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    boot(true);
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kWindowSlowMs));
    storeDraft();
    // Every section in every look at the three width classes' typical widths; the language and
    // theme change live, with no resize in between.
    for (int section = 0; section < Router::sectionCount; ++section) {
        router().goSection(section);
        settle();
        for (const auto &look : looks) {
            useLook(look);
            for (int width : {500, 800, 1400}) {
                resize(width);
                QTest::qWait(50); // queued rebuilds and the first turn of the section's lists
                settle();
                window->grab().save(
                    folder.filePath(u"section%1-%2-%3.png"_s.arg(section).arg(width).arg(look.suffix())));
            }
        }
    }
    // The gate, as the next start finds the keyring locked.
    window.reset();
    host.reset();
    store->locked = true;
    boot(false);
    EXPECT_TRUE(test::waitUntil([&] { return bool(window->app()->gate()->gateShown()); }, kWindowSlowMs));
    for (const auto &look : looks) {
        useLook(look);
        window->resize(700, 500);
        QApplication::processEvents();
        window->grab().save(folder.filePath(u"gate-%1.png"_s.arg(look.suffix())));
    }
    static std::optional<RestoreRecord> record;
    record.emplace();
    record->done = true;
    record->restoreError = std::make_exception_ptr(StorageFailure(u"disk full"_s));
    test::saveScreenshots(u"restore"_s, {700, 500}, [] {
        return std::make_unique<RestoreScreen>([]() -> const std::optional<RestoreRecord> & { return record; }, [] {},
                                               [] {}, [] { return true; });
    });
}

} // namespace
} // namespace ravlo
