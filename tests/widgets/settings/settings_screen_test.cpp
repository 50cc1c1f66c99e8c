/*
 * Tests the settings screen in the booted application: which section a route opens, how list and
 * section share the width, and what the header and the keyboard offer. Tests move with go(), which
 * changes the route, lets the window settle and returns the screen found there. Checks then
 * compare the chosen section, the navigation list, the header and the section page, which have to
 * agree. A fake cloud server stands in for the sync service, and the app talks to it only after
 * addCloudAccount(). The last test walks through looks and widths to measure label contrast and
 * take optional screenshots.
 */
#include "widgets/booted_window.h"

#include "data/sync/cloud_sync_controller.h"
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/settings/view/app_pages.h"
#include "presentation/features/settings/view/section_header.h"
#include "presentation/features/settings/view/settings_nav.h"
#include "presentation/features/settings/view/settings_screen.h"
#include "presentation/layout/master_detail.h"
#include "presentation/widgets/small_actions.h"
#include "support/fake_cloud.h"
#include "support/offline_environment.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QDir>
#include <QLabel>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class SettingsScreenTest : public BootedWindow
{
protected:
    // Returns null when the route did not lead to a settings screen, for example when the router
    // sent it elsewhere.
    SettingsScreen *go(const QString &location)
    {
        router().go(location);
        settle();
        return screen();
    }
    SettingsScreen *screen() { return window->findChild<SettingsScreen *>(); }

    // Sends the keys to the shell's content area and not to the settings page, so a command must
    // be found from there to work.
    void press(const QKeySequence &keys)
    {
        QTest::keySequence(shell()->contentArea(), keys);
        settle();
    }

    // Writes the account straight into the store and then drops the cached provider value, without
    // which the app would go on as if there were no account. Call it after boot().
    void addCloudAccount()
    {
        const nlohmann::ordered_json account{
            {"serviceUrl", cloud.url().toStdString()}, {"credential", cloud.credential().toStdString()}, {"deviceId", "device-a"}};
        runTask(store->write(u"cloud.installation"_s, QString::fromStdString(account.dump())));
        c().invalidate(services().cloud.cloudAccountProvider);
        settle();
    }

    // Writes an image only when RAVLO_SCREENSHOTS names a folder, so an ordinary run leaves no
    // files.
    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // Exists for every test, but only the sync test connects the app to it.
    FakeCloud cloud;
};

TEST_F(SettingsScreenTest, TheRouteChoosesTheSection)
{
    boot(false);
    // Without a connection every route leads to setup: a connection without ERP credentials.
    auto repository = c().read(services().data.connectionRepositoryProvider);
    runTask(repository->save(ConnectionConfig{offlineEnvironment(), {}, std::nullopt}));
    c().invalidate(services().data.connectionProvider);
    // The router leaves setup by itself once the connection is there. Without this wait the first
    // settings route could still be turned away.
    EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (AppRoutes::dashboard); }, kBootMs));
    // An empty chosen value means that the screen opens with its placeholder and no section page.
    // "Signing" with a capital finds nothing, so names in the route are matched by exact case.
    // "codes" is a real section that stays closed until the ERP credentials are complete.
    const struct
    {
        const char *name;
        QString section;
        std::optional<SettingsSection> chosen;
    } cases[] = {
        {"language", u"language"_s, SettingsSection::language},
        {"another letter case", u"Signing"_s, std::nullopt},
        {"no such section", u"nowhere"_s, std::nullopt},
        {"item codes without credentials", u"codes"_s, std::nullopt},
        {"backup", u"backup"_s, SettingsSection::backup},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        SettingsScreen *s = go(AppRoutes::settingsSection(k.section));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->chosen(), k.chosen);
        EXPECT_EQ(s->sectionPage() != nullptr, k.chosen.has_value());
        EXPECT_EQ(s->masterDetail()->placeholder()->isVisible(), !k.chosen.has_value());
    }
    SettingsScreen *s = screen();
    // The section is missing from the list too, not merely closed, so the user is not offered an
    // entry that leads nowhere.
    EXPECT_EQ(s->nav()->item(SettingsSection::codes), nullptr);
    EXPECT_EQ(s->nav()->headings(), (QStringList{u"النشاط"_s, u"مصلحة الضرائب"_s, u"المستندات"_s, u"التطبيق"_s}));
    // With complete credentials the same route opens the item codes section.
    runTask(repository->save(ConnectionConfig{offlineEnvironment(), {u"id"_s, u"secret-value"_s}, std::nullopt}));
    c().invalidate(services().data.connectionProvider);
    // The route is tried again only when the provider reports the credentials, because the section
    // depends on that value.
    EXPECT_TRUE(test::waitUntil([&] { return bool(c().read(services().data.erpConnectedProvider)); }, kBootMs));
    go(AppRoutes::settingsSection(u"codes"_s));
    EXPECT_EQ(s->chosen(), SettingsSection::codes);
    EXPECT_NE(s->nav()->item(SettingsSection::codes), nullptr);
}

TEST_F(SettingsScreenTest, AChosenSectionsPageIsMadeAndTheOneBeforeDropped)
{
    boot(true);
    SettingsScreen *s = go(AppRoutes::settingsSection(u"diagnostics"_s));
    // A QPointer turns null when its widget is destroyed, which is how the test sees below that
    // the old page was deleted and not just hidden.
    QPointer<QWidget> first = s->sectionPage();
    ASSERT_TRUE(qobject_cast<DiagnosticsPage *>(first.data()));
    const int width = s->masterDetail()->currentListWidth();
    EXPECT_EQ(width, 264);
    // Widens the list from 264 to 294 pixels, the width that must still hold after the section
    // changes.
    s->masterDetail()->dragBy(30);
    go(AppRoutes::settingsSection(u"appearance"_s));
    // qWait() also carries out pending deleteLater() requests, so the old page has the chance to
    // go before the check.
    QTest::qWait(1);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(qobject_cast<AppearancePage *>(s->sectionPage()));
    EXPECT_EQ(s->masterDetail()->currentListWidth(), 294); // kept across sections
    EXPECT_EQ(s->header()->titleLabel()->toolTip(), u"المظهر"_s);
}

TEST_F(SettingsScreenTest, EscReturnsToTheListOnlyFromASection)
{
    boot(true);
    SettingsScreen *s = go(AppRoutes::settingsSection(u"language"_s));
    auto registry = c().read(services().shell.screenCommandRegistryProvider);
    // An open section registers an escape command. It has to be gone once the list is back, so
    // that Esc is free for other uses.
    ASSERT_TRUE(registry->active() && registry->active()->escape);
    press(QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(router().location(), AppRoutes::settings);
    EXPECT_FALSE(s->chosen().has_value());
    // Either no commands at all or commands without escape will do.
    const auto active = registry->active();
    EXPECT_TRUE(!active || !active->escape);
}

TEST_F(SettingsScreenTest, BelowSixHundredPixelsOnePaneShows)
{
    boot(true);
    // One pixel below the limit of 600, so list and section take turns in a single pane.
    resize(599, 760);
    SettingsScreen *s = go(AppRoutes::settings);
    EXPECT_TRUE(s->nav()->isVisible());
    // List entries are at least 56 pixels high in the single pane and exactly 38 beside a section,
    // as the end of the test checks.
    for (SettingsNavItem *item : s->nav()->items())
        EXPECT_GE(item->height(), 56);
    go(AppRoutes::settingsSection(u"language"_s));
    EXPECT_FALSE(s->nav()->isVisible());
    EXPECT_TRUE(s->sectionPage()->isVisible());
    ASSERT_NE(s->header()->backButton(), nullptr);
    QTest::mouseClick(s->header()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router().location(), AppRoutes::settings);
    // Going back must reuse the same screen, which also keeps s valid for the rest of the test.
    EXPECT_EQ(screen(), s);
    EXPECT_TRUE(s->nav()->isVisible());
    resize(1280, 760);
    go(AppRoutes::settingsSection(u"language"_s));
    // With both panes visible there is nothing to go back to, so the header drops its button.
    EXPECT_EQ(s->header()->backButton(), nullptr);
    for (SettingsNavItem *item : s->nav()->items())
        EXPECT_EQ(item->height(), 38);
}

TEST_F(SettingsScreenTest, TrailingValuesNameTheLanguageAndTheTheme)
{
    boot(true);
    SettingsScreen *s = go(AppRoutes::settings);
    EXPECT_EQ(s->nav()->item(SettingsSection::language)->trailing(), u"العربية"_s);
    // Before a look is chosen the theme follows the system, and the entry says so. After useLook()
    // it names the theme itself, in the current language.
    EXPECT_EQ(s->nav()->item(SettingsSection::appearance)->trailing(), u"حسب النظام"_s);
    // No value at all, as opposed to an empty text.
    EXPECT_EQ(s->nav()->item(SettingsSection::backup)->trailing(), std::nullopt);
    useLook(Look{true, true});
    EXPECT_EQ(s->nav()->item(SettingsSection::appearance)->trailing(), u"داكن"_s);
    useLook(Look{false, false});
    EXPECT_EQ(s->nav()->item(SettingsSection::language)->trailing(), u"English"_s);
    EXPECT_EQ(s->nav()->item(SettingsSection::appearance)->trailing(), u"Light"_s);
}

TEST_F(SettingsScreenTest, SyncedSectionsOfferARefreshOnlyWhileSyncIsOn)
{
    boot(true);
    SettingsScreen *s = go(AppRoutes::settingsSection(u"products"_s));
    EXPECT_FALSE(s->hasRefresh());
    EXPECT_EQ(s->header()->refreshButton(), nullptr);
    addCloudAccount();
    EXPECT_TRUE(test::waitUntil([&] { return bool(s->hasRefresh()); }, kBootMs));
    ASSERT_NE(s->header()->refreshButton(), nullptr);
    // Adding the account may start a sync of its own. It has to finish before the requests are
    // counted, or one of its requests could pass for the effect of F5.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services().cloud.cloudSyncProvider)->state().running; }, kBootMs));
    const qsizetype before = cloud.server().requests(u"/cloud/changes"_s).size();
    press(QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(test::waitUntil([&] { return bool(cloud.server().requests(u"/cloud/changes"_s).size() > before); }, kBootMs));
    // The language section is not synced, so the refresh goes away even though sync is still on.
    go(AppRoutes::settingsSection(u"language"_s));
    EXPECT_FALSE(s->hasRefresh());
    // A sync pass still running when the container goes would outlive its database.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services().cloud.cloudSyncProvider)->state().running; }, kBootMs));
}

TEST_F(SettingsScreenTest, ALanguageSwitchTurnsTheTextsAndTheDirection)
{
    boot(true);
    SettingsScreen *s = go(AppRoutes::settingsSection(u"language"_s));
    EXPECT_EQ(s->header()->titleLabel()->toolTip(), u"اللغة"_s);
    EXPECT_EQ(s->layoutDirection(), Qt::RightToLeft);
    auto *page = qobject_cast<LanguagePage *>(s->sectionPage());
    ASSERT_NE(page, nullptr);
    // The second segment is English, as the wait on the next line confirms.
    QTest::mouseClick(page->selector()->segmentButton(1), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return bool(c().read(services().data.appLanguageProvider) == AppLanguage::en); }, kBootMs));
    settle();
    EXPECT_EQ(s->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(s->header()->titleLabel()->toolTip(), u"Language"_s);
    // page was fetched before the switch, so this also shows that the open page changes its texts
    // in place and is not rebuilt.
    EXPECT_EQ(page->note()->text(), u"Messages from ETA (errors and validation results) use this language too."_s);
    EXPECT_EQ(s->nav()->item(SettingsSection::language)->trailing(), u"English"_s);
}

TEST_F(SettingsScreenTest, EveryLabelReadsInEveryLookAndScreenshots)
{
    boot(true);
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    // An empty section stands for the list alone. The widths come in neighbouring pairs, 599 with
    // 600 and 1024 with 1025, to catch the layout on both sides of a step.
    const struct
    {
        int width;
        QString section;
    } views[] = {{599, {}}, {600, u"language"_s}, {1024, u"connection"_s}, {1025, u"connection"_s}};
    const QStringList pages{u"language"_s, u"connection"_s, u"appearance"_s, u"backup"_s, u"diagnostics"_s, u"issuer"_s};
    for (const Look &look : looks) {
        useLook(look);
        for (const auto &v : views) {
            resize(v.width, 820);
            go(v.section.isEmpty() ? AppRoutes::settings : AppRoutes::settingsSection(v.section));
            const QImage image = window->grab().toImage();
            for (const DrawnLabel &d : drawnLabels(window.get(), image))
                EXPECT_GE(d.inkRatio, 4.5) << look.suffix().toStdString() << " " << v.width << ": \"" << d.text.toStdString() << "\"";
            save(u"settings-%1-%2"_s.arg(v.width).arg(look.suffix()));
        }
        resize(1280, 820);
        for (const QString &page : pages) {
            go(AppRoutes::settingsSection(page));
            QTest::qWait(50);
            // Contrast is measured only for the issuer page in this loop. The other pages are
            // opened and pictured.
            if (page == u"issuer"_s) {
                const QImage image = window->grab().toImage();
                for (const DrawnLabel &d : drawnLabels(window.get(), image))
                    EXPECT_GE(d.inkRatio, 4.5) << look.suffix().toStdString() << " issuer: \"" << d.text.toStdString() << "\"";
            }
            save(u"settings-page-%1-%2"_s.arg(page, look.suffix()));
        }
    }
}

} // namespace
} // namespace ravlo::test
