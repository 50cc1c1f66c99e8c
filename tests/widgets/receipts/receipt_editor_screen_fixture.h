#pragma once

#include "presentation/app/router/app_routes.h"
#include "presentation/features/receipts/view/receipt_editor_screen.h"
#include "presentation/features/receipts/view/receipt_form_body.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/test_secrets.h"
#include "widgets/booted_window.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>

namespace ravlo::test {

// The receipt editor as the user opens it: the booted window over a real file, connected to the
// fake authority's receipt API, with this device's POS set up.
class ReceiptScreenTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        authority.setClientCredentials(QStringLiteral("pos-client"), QString::fromLatin1(secrets::posClientSecret));
        boot(false);
        const QUrl here(authority.url());
        auto connections = c().read(services().data.connectionRepositoryProvider);
        runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                                   {QStringLiteral("id"), QString::fromLatin1(secrets::clientSecret)},
                                                   {}}));
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        loaded(services().settings.editorModeProvider(EditorKind::receipt));
        router().go(QStringLiteral("/dashboard"));
        EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (QStringLiteral("/dashboard")); }, kBootMs));
    }

    void TearDown() override
    {
        // A pass of the background queue under way asks the fake receipt API and must have its
        // answer before the host goes, or its request is left suspended.
        if (host && c().contains(services().receipts.receiptQueueProvider))
            (void)test::waitUntil([&] { return !c().read(services().receipts.receiptQueueProvider)->state().running; }, kBootMs);
        window.reset();
        // Let detached writes finish before the folder goes.
        QTest::qWait(50);
        BootedWindow::TearDown();
    }

    // Without credentials the background queue cannot send this device's receipts: they stay
    // waiting however long a test runs.
    PosProfile saveDevice(bool withCredentials = true)
    {
        PosProfile profile = receiptProfile();
        profile.thisDevice = true;
        auto pos = c().read(services().receipts.posRepositoryProvider);
        std::optional<PosCredentials> credentials;
        if (withCredentials)
            credentials = PosCredentials{QStringLiteral("pos-client"), QString::fromLatin1(secrets::posClientSecret),
                                         QString::fromLatin1(secrets::posPresharedKey)};
        runTask(pos->save(profile, credentials));
        for (const PosProfile &p : runTask(pos->profiles())) {
            if (p.thisDevice)
                return p;
        }
        ADD_FAILURE() << "the device was not stored";
        return profile;
    }

    LocalReceipt storeReceipt(const ReceiptDraft &draft, const PosProfile &device)
    {
        return runTask(c().read(services().receipts.issueReceiptProvider)->issue(draft, device, std::nullopt));
    }

    // The authority has validated the receipt.
    void markValid(const QString &uuid)
    {
        auto database = c().read(services().root.appDatabaseProvider);
        runTask(database->execute(QStringLiteral("UPDATE pos_receipts SET status = 'valid' WHERE uuid = ?"), {uuid}));
    }

    void setLayout(EditorMode mode)
    {
        runTask(c().read(services().settings.editorModeProvider(EditorKind::receipt).holder())->set(mode));
        settle();
    }

    // Goes to the editor of that query and waits until its body is more than loading. A sale left
    // open with lines asks before it goes: it is discarded.
    ReceiptEditorScreen *open(const QString &query = {})
    {
        router().go(AppRoutes::receipts);
        settle();
        if (router().location() != AppRoutes::receipts) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == QStringLiteral("confirmDialog"))
                    if (auto *discard = d->findChild<QPushButton *>(QStringLiteral("other")))
                        discard->click();
            EXPECT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::receipts; }, kBootMs));
            // The window takes the keys again, as it does when the dialog over it closes.
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
            settle();
        }
        QTest::qWait(1);
        router().go(AppRoutes::receiptEditor + query);
        settle();
        auto *s = screen();
        EXPECT_NE(s, nullptr) << query.toStdString();
        if (s) {
            EXPECT_TRUE(test::waitUntil([s] { return s->body() != ReceiptEditorScreen::Body::loading; }, kBootMs));
        }
        settle();
        return s;
    }

    ReceiptEditorScreen *screen() { return qobject_cast<ReceiptEditorScreen *>(shell()->sections()->activePage()); }

    const ReceiptEditorState *state(ReceiptEditorScreen *s)
    {
        return controllerOf(s)->current();
    }

    std::shared_ptr<ReceiptEditorController> controllerOf(ReceiptEditorScreen *s)
    {
        return c().read(services().editors.receiptEditorProvider(s->args()).holder());
    }

    void press(QKeySequence keys)
    {
        QTest::keySequence(shell()->contentArea(), keys);
        settle();
    }

    MessageHost *messages() { return window->findChild<MessageHost *>(); }

    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }

    FakeAuthority authority;
    FakeReceiptApi api{authority};
};

} // namespace ravlo::test
