#pragma once

#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/invoice_editor/view/document_section.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/features/invoice_editor/view/line_editor.h"
#include "presentation/features/invoice_editor/view/line_table.h"
#include "presentation/features/invoice_editor/view/lines_section.h"
#include "presentation/features/invoice_editor/view/receiver_section.h"
#include "presentation/features/invoice_editor/view/submit_button.h"
#include "presentation/features/invoices/view/draft_list.h"
#include "presentation/features/invoices/view/invoices_screen.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/receiver_block.h"
#include "presentation/widgets/staged_form_controller.h"
#include "presentation/app/window/widget_entries.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/pin_dialog.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/softhsm_token.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"
#include "widgets/booted_window.h"
#include "widgets/look_check.h"
#include "widgets/qt_dialogs.h"
#include "widgets/end_to_end/road_look.h"

#include <QDialog>
#include <QListView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace ravlo::test {

// The whole program as main starts it (its widget entries and the PIN dialog over the window),
// over a database in a temporary folder and an in-memory key store, with the fake authority on
// loopback and a SoftHSM2 token of its own. A road is driven through the widgets alone.
class RoadTest : public BootedWindow, public ::testing::WithParamInterface<RoadLook>
{
protected:
    // The editor's lines stage; below 560 px its lines are cards and the first opens in its sheet.
    LinesSection *openFirstLine(InvoiceEditorScreen *editor)
    {
        auto *lines = qobject_cast<LinesSection *>(editor->simpleSection(QStringLiteral("lines")));
        if (lines && !lines->wide() && !lines->sheet() && !lines->cards().isEmpty()) {
            QTest::mouseClick(lines->cards().first(), Qt::LeftButton);
            settle();
        }
        return lines;
    }

    static constexpr int kRoadMs = 30000;

    static void SetUpTestSuite()
    {
        QString whyNot;
        s_token = SoftHsmToken::create(&whyNot).release();
        s_whyNoToken = new QString(whyNot);
    }
    static void TearDownTestSuite()
    {
        delete s_token;
        s_token = nullptr;
        delete s_whyNoToken;
        s_whyNoToken = nullptr;
    }

    void SetUp() override
    {
        if (!s_token)
            GTEST_SKIP() << s_whyNoToken->toStdString();
        NativeDialogs::reset();
    }

    void TearDown() override
    {
        EXPECT_EQ(dialogs.unanswered(), 0) << "a file or print dialog the road expected never showed";
        closeDialogs();
        NativeDialogs::reset();
        BootedWindow::TearDown();
    }

    AppOverrides overrides() override
    {
        AppOverrides o = BootedWindow::overrides();
        o.pinPrompt = dialogPinPrompt([this]() -> QWidget * { return window.get(); });
        o.knownPkcs11Libraries = QList<KnownPkcs11Library>{
            {QStringLiteral("SoftHSM2"), QStringLiteral("libsofthsm2.so"), {QString::fromLatin1(SoftHsmToken::libraryPath)}}};
        return withWidgetEntries(std::move(o));
    }

    const RoadLook &look() const { return GetParam(); }

    // Boots the program and puts it into the road's language and width, as the user would.
    void start()
    {
        boot(false);
        if (HasFatalFailure())
            return;
        useLook(Look{look().arabic, false});
        resize(look().width, 800);
    }

    // The program closed and started again over the same data folder and key store.
    void restart()
    {
        closeDialogs();
        // Detached writes of the closed container land: the database closes once the last is done.
        const std::weak_ptr<AppDatabase> database = c().read(services().root.appDatabaseProvider);
        window.reset();
        host.reset();
        EXPECT_TRUE(waitFor([&] { return database.expired(); })) << "detached work still holds the database";
        boot(false);
        if (HasFatalFailure())
            return;
        resize(look().width, 800);
    }

    // What an earlier road left: a connection to the fake authority, the issuer's profile and the
    // token's library; version 1.0 documents by default.
    void arrangeSetUp()
    {
        const QUrl here(authority.url());
        auto connections = c().read(services().data.connectionRepositoryProvider);
        runTask(connections->save(ConnectionConfig{EtaEnvironment::custom(here, here),
                                                   {QStringLiteral("test-client"), QString::fromLatin1(secrets::clientSecret)},
                                                   std::nullopt}));
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);

        IssuerProfile profile = sellerCo(QString::fromLatin1(SoftHsmToken::rinA));
        profile.defaultBranchId = QStringLiteral("0");
        profile.defaultActivityCode = QStringLiteral("4620");
        saveIssuer(profile);

        SigningSettings signing;
        signing.libraryPath = QString::fromLatin1(SoftHsmToken::libraryPath);
        loaded(services().settings.signingSettingsProvider);
        runTask(c().read(services().settings.signingSettingsProvider.holder())->save(signing));

        AppSettings settings = *loaded(services().settings.appSettingsProvider).value;
        settings.defaultDocumentVersion = QStringLiteral("1.0");
        runTask(c().read(services().settings.appSettingsProvider.holder())->save(settings));
        settle();
    }

    // Saves the window (and an open dialog over it) as this step of the road.
    void step(const QString &name)
    {
        settle();
        const QString base = QStringLiteral("road-%1-%2-%3-%4")
                                 .arg(roadName(), QString::fromLatin1(look().name))
                                 .arg(++m_step, 2, 10, QLatin1Char('0'))
                                 .arg(name);
        saveShot(base, window.get());
        expectAllPainted(window.get());
        expectLaidOut(window.get(), base);
        if (QDialog *d = topDialog()) {
            saveShot(base + QStringLiteral("-dialog"), d);
            if (d->isWindow())
                expectLaidOut(d, base);
        }
    }

    // The road's name for the screenshots: its suite's, without the instantiation's prefix.
    static QString roadName()
    {
        const QString suite = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name());
        return suite.section(QLatin1Char('/'), -1);
    }

    static bool waitFor(const std::function<bool()> &condition, int ms = kRoadMs)
    {
        return test::waitUntil(condition, ms);
    }

    // The visible dialog of that object name, or the top one.
    static QDialog *topDialog(const QString &name = {})
    {
        QDialog *found = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(w);
            if (d && d->isVisible() && (name.isEmpty() || d->objectName() == name))
                found = d;
        }
        if (!found) {
            for (QWidget *w : QApplication::allWidgets()) {
                auto *d = qobject_cast<QDialog *>(w);
                if (d && d->isVisible() && (name.isEmpty() || d->objectName() == name))
                    found = d;
            }
        }
        return found;
    }

    static void closeDialogs()
    {
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        }
        QApplication::processEvents();
    }

    // Waits for the PIN dialog, types the PIN and signs.
    bool answerPin(const QString &pin)
    {
        if (!waitFor([] { return topDialog(QStringLiteral("pinDialog")) != nullptr; }))
            return false;
        QDialog *dialog = topDialog(QStringLiteral("pinDialog"));
        step(QStringLiteral("pin"));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("pin"));
        QTest::keyClicks(field, pin);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("sign")), Qt::LeftButton);
        return waitFor([dialog = QPointer<QDialog>(dialog)] { return !dialog || !dialog->isVisible(); });
    }

    // Replaces what a line field holds by typing, as a user does.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QApplication::processEvents();
    }
    static void type(SyncedTextField *field, const QString &text) { type(field->lineEdit(), text); }

    template<typename W>
    W *named(const QString &name) const
    {
        return window->findChild<W *>(name);
    }

    void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Scrolls the areas around the widget until it is in view, as the user would.
    static void scrollTo(QWidget *widget)
    {
        for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w))
                area->ensureWidgetVisible(widget, 0, 40);
        }
        settle();
    }

    // A global key, pressed where the focus is.
    void press(const QKeySequence &keys)
    {
        // Back to the window after a dialog, as the window manager or a click does.
        if (!QApplication::activeWindow()) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), test::scaled(5000)));
        }
        // The focus may rest on a message's button after a dialog: the user clicks into the page.
        if (!QApplication::focusWidget() || !shell()->isAncestorOf(QApplication::focusWidget()))
            shell()->contentArea()->setFocus(Qt::MouseFocusReason);
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keySequence(target, keys);
        settle();
    }

    std::optional<QString> message() { return window->messages()->currentText(); }

    QString tr(const QString &arabic, const QString &english) const { return look().arabic ? arabic : english; }

    // The invoice editor open in the window, once it shows its draft.
    InvoiceEditorScreen *editorScreen()
    {
        InvoiceEditorScreen *screen = nullptr;
        const bool open = waitFor([&] {
            screen = qobject_cast<InvoiceEditorScreen *>(shell()->sections()->activePage());
            return screen && screen->loaded();
        });
        EXPECT_TRUE(open) << router().location().toStdString();
        QTest::qWait(300); // the page's transitions
        return open ? screen : nullptr;
    }

    // Moves the staged editor to a stage with its step keys.
    void goToStage(InvoiceEditorScreen *screen, const QString &stage)
    {
        const QStringList &ids = screen->formController()->stageIds();
        for (int i = 0; i < ids.size() && screen->formController()->current() != stage; ++i) {
            const bool forward = ids.indexOf(stage) > screen->formController()->index();
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
            QTest::keyClick(focus, forward ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ControlModifier);
            settle();
        }
        ASSERT_EQ(screen->formController()->current(), stage);
        QTest::qWait(300);
    }

    // The drafts tab of the invoices section, opened with its key.
    InvoicesScreen *draftsTab()
    {
        press(QKeySequence(QStringLiteral("Ctrl+2")));
        InvoicesScreen *screen = nullptr;
        EXPECT_TRUE(waitFor([&] {
            screen = qobject_cast<InvoicesScreen *>(shell()->sections()->activePage());
            return screen && screen->draftList()->isVisible();
        })) << router().location().toStdString();
        return screen;
    }

    // The row of the draft with that internal id in the drafts list, or -1.
    static int draftRow(DraftList *list, const QString &internalId)
    {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->draft(row).internalId == internalId)
                return row;
        }
        return -1;
    }

    static void clickRow(QListView *view, int row)
    {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(rect.isValid());
        view->scrollTo(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
        settle();
    }

    // Finds the draft in the drafts list and opens it.
    InvoiceEditorScreen *openDraft(const QString &internalId)
    {
        InvoicesScreen *invoices = draftsTab();
        if (!invoices)
            return nullptr;
        DraftList *list = invoices->draftList();
        EXPECT_TRUE(waitFor([&] { return draftRow(list, internalId) >= 0; })) << internalId.toStdString();
        step(QStringLiteral("drafts"));
        const int row = draftRow(list, internalId);
        if (row < 0)
            return nullptr;
        clickRow(list->listView(), row);
        return editorScreen();
    }

    // Submits the open draft from its editor and confirms; the PIN is asked next.
    void submitFromEditor(InvoiceEditorScreen *screen)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Return, Qt::ControlModifier);
        settle();
        ASSERT_TRUE(waitFor([] { return topDialog(QStringLiteral("confirmDialog")) != nullptr; }));
        step(QStringLiteral("confirm"));
        click(topDialog(QStringLiteral("confirmDialog"))->findChild<QPushButton *>(QStringLiteral("action")));
    }

    // The receipts of the fake authority's submission endpoint.
    QList<RecordedRequest> submissions() const { return authority.requests(QStringLiteral("/api/v1.0/documentsubmissions")); }

    FakeAuthority authority;
    FakeInvoicingApi api{authority};
    // Answers Qt's own file and print dialogs as they show, armed before the click that opens one.
    qt_dialogs::Answerer dialogs;
    static inline SoftHsmToken *s_token = nullptr;
    static inline QString *s_whyNoToken = nullptr;

private:
    int m_step = 0;
};

} // namespace ravlo::test
