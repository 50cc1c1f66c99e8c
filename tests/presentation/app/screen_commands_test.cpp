/*
 * Registers sets of screen commands and checks which action each slot runs, both straight on the
 * registry and through ScreenCommands objects that follow a router's page. The journal builds sets
 * whose actions log their own name, and pressing the merged set gives the log to compare. The
 * first test covers merging by order of registration. The second moves a router about and expects
 * a set to be registered only while its page is the active one.
 */
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// A command set whose actions write their screen's name and slot into the journal.
struct CommandJournal
{
    // The actions hold this journal's address, so it must outlive the sets it made and must not be
    // moved. Both tests declare it first for that reason.
    QStringList calls;
    // A slot that isn't named stays empty, which means it is not offered; press skips such slots.
    ScreenCommandSet set(const QString &screen, QStringList slots)
    {
        ScreenCommandSet s;
        // Returns an action for a slot. The screen's name is copied into it, while slot stays a
        // bare pointer, which holds good because string literals are passed.
        auto note = [this, screen](const char *slot) { return [this, screen, slot] { calls << screen + QLatin1Char('.') + QLatin1String(slot); }; };
        if (slots.contains(QStringLiteral("refresh")))
            s.refresh = note("refresh");
        if (slots.contains(QStringLiteral("save")))
            s.save = note("save");
        if (slots.contains(QStringLiteral("submit")))
            s.submit = note("submit");
        // Written out because this slot returns a bool, which the actions from note do not.
        if (slots.contains(QStringLiteral("escape")))
            s.escape = [this, screen] {
                calls << screen + QStringLiteral(".escape");
                return true;
            };
        if (slots.contains(QStringLiteral("search")))
            s.search = note("search");
        return s;
    }
    // Presses every key once against the registry's merged set.
    QStringList press(const ScreenCommandRegistry &registry)
    {
        calls.clear();
        if (auto active = registry.active()) {
            // The order here is fixed and escape comes last, so the expected lists have search
            // before escape whatever order the sets were registered in.
            for (const auto &slot : {active->refresh, active->save, active->submit, active->search}) {
                if (slot)
                    slot();
            }
            if (active->escape)
                active->escape();
        }
        return calls;
    }
};

const QStringList kAll{QStringLiteral("refresh"), QStringLiteral("save"), QStringLiteral("submit"),
                       QStringLiteral("escape"), QStringLiteral("search")};

TEST(ScreenCommandRegistryTest, ResolvesEachSlotFromTheMostRecentOffer)
{
    CommandJournal j;
    ScreenCommandRegistry registry;
    EXPECT_FALSE(registry.active());
    // Only the addresses serve, as the identity of each owner; the values play no part.
    int list = 0, pane = 0;
    registry.registerSet(&list, j.set(QStringLiteral("list"), {QStringLiteral("refresh"), QStringLiteral("search")}));
    registry.registerSet(&pane, j.set(QStringLiteral("pane"), {QStringLiteral("refresh"), QStringLiteral("escape")}));
    // Both offer refresh and the later pane wins it, while search, which pane leaves empty, still
    // comes from list.
    EXPECT_EQ(j.press(registry),
              (QStringList{QStringLiteral("pane.refresh"), QStringLiteral("list.search"), QStringLiteral("pane.escape")}));
    const auto taken = registry.active();
    // Re-registering replaces and moves to the end; a set already obtained stays as it was.
    registry.registerSet(&list, j.set(QStringLiteral("list2"), {QStringLiteral("refresh")}));
    EXPECT_EQ(registry.size(), 2u);
    // The new list set has no search, and the old one does not linger: its search is gone.
    EXPECT_EQ(j.press(registry), (QStringList{QStringLiteral("list2.refresh"), QStringLiteral("pane.escape")}));
    j.calls.clear();
    // The set obtained earlier still runs pane's refresh, although list2 holds that slot in the
    // registry by now.
    taken->refresh();
    EXPECT_EQ(j.calls, QStringList{QStringLiteral("pane.refresh")});
    registry.unregister(&pane);
    registry.unregister(&list);
    EXPECT_FALSE(registry.active());
}

TEST(ScreenCommandsTest, AreRegisteredExactlyWhileTheirPageIsActive)
{
    CommandJournal j;
    auto registry = std::make_shared<ScreenCommandRegistry>();
    Router router(nullptr);
    router.go(QStringLiteral("/invoices"));
    ScreenCommands list(registry, j.set(QStringLiteral("list"), {QStringLiteral("refresh"), QStringLiteral("search")}));
    list.followPage(router, QStringLiteral("/invoices"));
    EXPECT_EQ(j.press(*registry), (QStringList{QStringLiteral("list.refresh"), QStringLiteral("list.search")}));

    // An editor opened above the list covers it.
    router.go(AppRoutes::draft(QStringLiteral("1")));
    // Built after the go, because the key it follows is read from the page that has just become
    // active.
    ScreenCommands editor(registry, j.set(QStringLiteral("editor"), {QStringLiteral("save"), QStringLiteral("submit")}));
    editor.followPage(router, router.activePage().key);
    // Nothing of list shows through: its whole set is withdrawn when its page is covered, not
    // merged beneath the editor's.
    EXPECT_EQ(j.press(*registry), (QStringList{QStringLiteral("editor.save"), QStringLiteral("editor.submit")}));

    // Another section makes both inactive.
    router.goSection(3);
    EXPECT_FALSE(j.press(*registry).size());
    router.goSection(1);
    EXPECT_EQ(j.press(*registry), (QStringList{QStringLiteral("editor.save"), QStringLiteral("editor.submit")}));

    // A rebuild with another set replaces the registration.
    editor.setCommands(j.set(QStringLiteral("editor2"), {QStringLiteral("save")}));
    // One set, since list is still covered and the editor's replacement did not add a second.
    EXPECT_EQ(registry->size(), 1u);
    EXPECT_EQ(j.press(*registry), QStringList{QStringLiteral("editor2.save")});

    {
        ScreenCommands pane(registry, j.set(QStringLiteral("pane"), kAll));
        // Activated by hand, with no page to follow, so it registers beside the editor's set.
        pane.setActive(true);
        EXPECT_EQ(registry->size(), 2u);
    }
    EXPECT_EQ(registry->size(), 1u); // dropped with its object
    // Going to the list drops the editor page, so the editor's set goes and the list's returns.
    router.go(QStringLiteral("/invoices"));
    EXPECT_EQ(j.press(*registry), (QStringList{QStringLiteral("list.refresh"), QStringLiteral("list.search")}));
}

} // namespace
} // namespace ravlo
