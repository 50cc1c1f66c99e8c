#pragma once

#include "presentation/features/invoice_editor/editor_fixture.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/widgets/message_host.h"
#include "widgets/screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ravlo::test {

// The editor screen as the router shows it, in a themed window with a message bar, over the
// editor fixture's real database and the fake authority.
class ScreenTest : public EditorTest
{
protected:
    void SetUp() override
    {
        connect();
        saveProfile();
        applyLook(Look{}, &window);
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        messages = new MessageHost(&window);
        resize(1280);
        window.show();
    }

    ~ScreenTest() override
    {
        delete screen;
        QApplication::processEvents();
        applyLook(Look{}, nullptr);
    }

    Router &router() { return *c().read(services->shell.routerProvider); }

    void resize(int width)
    {
        window.resize(width, 800);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Opens the location as the router does and waits for the screen's first state.
    InvoiceEditorScreen *openScreen(const QString &location, EditorMode mode = EditorMode::simple)
    {
        setMode(mode);
        EXPECT_TRUE(router().go(location));
        delete screen;
        screen = new InvoiceEditorScreen(*services, router().activePage(), EditorSections::defaults(), &window);
        window.layout()->addWidget(screen);
        screen->show();
        EXPECT_TRUE(test::waitUntil([this] { return screen->loaded(); }, 20000));
        settle();
        return screen;
    }

    void setMode(EditorMode mode)
    {
        auto modes = c().read(services->settings.editorModeProvider(EditorKind::invoice).holder());
        loaded(services->settings.editorModeProvider(EditorKind::invoice));
        runTask(modes->set(mode));
    }

    // The container delivers changes a turn later.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    std::shared_ptr<InvoiceEditorController> editor() { return c().read(entry(screen->args()).holder()); }
    const EditorState &current() { return state(editor()); }

    // A stored draft with a complete receiver and line; returns its id.
    QString storeDraft(DraftStatus status = DraftStatus::draft, QString internalId = QStringLiteral("INV-20240131-001"))
    {
        auto factory = c().read(services->signing.draftFactoryProvider);
        const AppSettings settings = *loaded(services->settings.appSettingsProvider).value;
        const IssuerProfile profile = *loaded(services->settings.issuerProfileProvider).value;
        InvoiceDraft d = completed(factory->blank(Clock::system().nowUtc(), profile, settings, DocumentTypeCode::invoice));
        d.internalId = std::move(internalId);
        store(d, status);
        return d.id;
    }

    std::optional<ScreenCommandSet> commands()
    {
        return c().read(services->shell.screenCommandRegistryProvider)->active();
    }

    QWidget window;
    MessageHost *messages = nullptr;
    InvoiceEditorScreen *screen = nullptr;
};

} // namespace ravlo::test
