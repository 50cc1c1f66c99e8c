/*
 * Drives the receivers section of the settings inside the booted application window, from its
 * route to the editors it opens. Each test calls boot() first, and the two that need data then run
 * seed() before openSection() navigates there. Pages load after navigation, so the tests poll for
 * a widget or a row count before they use it. One test follows a menu entry into the invoice
 * editor, one repeats list and editor in four looks, and one shows the list with nothing saved.
 * Screenshots are a by-product that an environment variable switches on.
 */
#include "widgets/booted_window.h"

#include "core/logging/logger.h"
#include "domain/repositories/receiver_repository.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/features/settings/view/receiver_editor_page.h"
#include "presentation/features/settings/view/receivers_page.h"
#include "presentation/features/settings/view/settings_screen.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/receiver_block.h"
#include "presentation/widgets/state_views.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class ReceiversBootedTest : public BootedWindow
{
protected:
    // A timeout here only records a failure and returns null, so callers check the pointer before
    // they use it.
    ReceiversPage *openSection()
    {
        router().go(AppRoutes::settingsSection(u"receivers"_s));
        settle();
        ReceiversPage *page = nullptr;
        // The lambda also assigns page, so the pointer returned is the one the last poll found.
        EXPECT_TRUE(test::waitUntil([&] { return (page = window->findChild<ReceiversPage *>()) != nullptr; }, kBootMs));
        return page;
    }

    // Saves one receiver of each party type under the fixed ids r1, r2 and r3. Only r2 has a
    // mobile number and no tax id. The tests wait for a total of 3, so another receiver here means
    // changing those waits too.
    void seed()
    {
        auto repository = c().read(services().repositories.receiverRepositoryProvider);
        AddressDraft cairo;
        cairo.governate = u"القاهرة"_s;
        cairo.regionCity = u"مدينة نصر"_s;
        cairo.street = u"عباس العقاد"_s;
        cairo.buildingNumber = u"12"_s;
        runTask(repository->save({u"r1"_s, PartyDraft{PartyType::business, u"200300400"_s, u"شركة النيل للتجارة"_s, cairo},
                                  QString(), std::nullopt}));
        AddressDraft giza;
        giza.regionCity = u"Giza"_s;
        runTask(repository->save({u"r2"_s, PartyDraft{PartyType::person, QString(), u"Sara Adel"_s, giza}, u"01001234567"_s,
                                  std::nullopt}));
        AddressDraft paris;
        paris.country = u"FR"_s;
        paris.regionCity = u"Paris"_s;
        runTask(repository->save({u"r3"_s, PartyDraft{PartyType::foreigner, u"FR-778"_s, u"Atelier Lumière"_s, paris},
                                  QString(), std::nullopt}));
    }

    // Does nothing unless RAVLO_SCREENSHOTS names a folder, which is created when absent. The
    // result of writing the image is not checked, so screenshots never decide a test.
    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // Measures the labels on a picture of the window as it is now, so callers let the page settle
    // first. EXPECT rather than ASSERT makes one run report every label below 4.5.
    void checkInk(const QString &what)
    {
        const QImage image = window->grab().toImage();
        for (const DrawnLabel &d : drawnLabels(window.get(), image))
            EXPECT_GE(d.inkRatio, 4.5) << what.toStdString() << ": \"" << d.text.toStdString() << "\"";
    }
};

TEST_F(ReceiversBootedTest, NewInvoiceFromTheMenuOpensTheEditorWithTheReceiver)
{
    boot(true);
    seed();
    ReceiversPage *page = openSection();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return page->model()->total() == 3; }, kBootMs));
    // The row is looked up by id because its place depends on the model's order. It stays -1 when
    // r2 is absent, and the assertion below then stops the test before menuFor() gets that index.
    int row = -1;
    for (int i = 0; i < page->model()->rowCount(); ++i) {
        if (page->model()->receiver(i).id == u"r2"_s)
            row = i;
    }
    ASSERT_GE(row, 0);
    page->menuFor(row)->actions().at(0)->trigger();
    settle();
    EXPECT_EQ(router().location(), AppRoutes::newDocument(DocumentTypeCode::invoice, std::nullopt, u"r2"_s));
    InvoiceEditorScreen *editor = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            editor = window->findChild<InvoiceEditorScreen *>();
            // The early polls may find no editor or no state yet, so each step is guarded against
            // null. The wait ends once the draft carries the name stored under r2, which shows
            // that the id in the route was resolved to the saved receiver.
            const auto controller = editor ? c().read(services().editors.invoiceEditorProvider(editor->args()).holder()) : nullptr;
            const EditorState *state = controller ? controller->current() : nullptr;
            return state && state->draft.receiver.name == u"Sara Adel"_s;
        },
        kBootMs));
}

TEST_F(ReceiversBootedTest, EveryLookReadsAndScreenshots)
{
    boot(true);
    seed();
    // The first flag is Arabic and the second is dark, so the rounds run Arabic light, Arabic
    // dark, English light, English dark.
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Look &look : looks) {
        SCOPED_TRACE(look.suffix().toStdString());
        useLook(look);
        resize(1280, 820);
        ReceiversPage *page = openSection();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return page->model()->total() == 3; }, kBootMs));
        EXPECT_EQ(page->layoutDirection(), look.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QTest::qWait(50);
        checkInk(u"receivers "_s + look.suffix());
        save(u"settings-page-receivers-"_s + look.suffix());

        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        settle();
        FullScreenPage *top = FullScreenPage::top(window.get());
        ASSERT_NE(top, nullptr);
        auto *editor = qobject_cast<ReceiverEditorPage *>(top->content());
        ASSERT_NE(editor, nullptr);
        // The form is still blank, so this click is refused and turns on all the field errors, the
        // state that is checked and pictured below.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(editor->showAll());
        MessageHost *messages = MessageHost::of(editor);
        ASSERT_NE(messages, nullptr);
        // queued() counts the messages waiting behind the visible one. At 0 the newest is on show
        // and its text can be read.
        while (messages->queued() > 0) {
            messages->dismiss();
            QApplication::processEvents(); // the next one shows on the next turn
        }
        EXPECT_EQ(messages->currentText(), look.arabic ? u"صحّح الحقول المحددة"_s : u"Fix the highlighted fields"_s);
        // The message bar would cover the last fields.
        messages->dismiss();
        QTest::qWait(50);
        checkInk(u"receiver editor "_s + look.suffix());
        save(u"receiver-editor-errors-"_s + look.suffix());
        // The editor must be gone before the next one opens, since FullScreenPage::top() is how
        // the test finds it.
        top->close();
        settle();

        // An existing one, at a compact width.
        resize(560, 820);
        page = openSection();
        ASSERT_TRUE(test::waitUntil([&] { return page && page->model()->total() == 3; }, kBootMs));
        QTest::qWait(50);
        save(u"settings-page-receivers-560-"_s + look.suffix());
        // Detached so that the test can go on while the editor is open, take its picture and then
        // close it.
        detach(showReceiverEditor(page, services(), page->model()->receiver(0)), Logger::get(u"Receivers"));
        settle();
        QTest::qWait(50);
        save(u"receiver-editor-560-"_s + look.suffix());
        ASSERT_NE(FullScreenPage::top(window.get()), nullptr);
        FullScreenPage::top(window.get())->close();
        settle();
    }
}

// The search over an empty list is not offered: the empty view says what to do.
TEST_F(ReceiversBootedTest, AnEmptyAddressBookShowsItsEmptyView)
{
    boot(true);
    useLook({true, false});
    ReceiversPage *page = openSection();
    ASSERT_NE(page, nullptr);
    // Nothing was seeded, so the wait is for the page to settle on its empty view.
    ASSERT_TRUE(test::waitUntil([&] { return page->shown() == page->noneSaved(); }, kBootMs));
    EXPECT_EQ(page->noneSaved()->title(), u"لا يوجد مستلمون محفوظون"_s);
    QTest::qWait(50);
    save(u"settings-page-receivers-empty-ar-light"_s);
}

} // namespace
} // namespace ravlo::test
