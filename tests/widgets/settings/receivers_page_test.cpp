/*
 * Tests the receivers list page and the receiver editor against a real repository and database,
 * without booting the whole application. The list tests seed the store, call openPage() with the
 * count they expect and then search, open menus or delete. The editor tests mostly skip the page
 * and open the editor straight over the window with openEditor(). Results are read back from the
 * store as well as from the widgets, so a message on screen alone does not pass. Work runs
 * asynchronously, which is why steps are followed by settleTasks() or a timed wait.
 */
#include "widgets/setup/page_fixture.h"

#include "core/logging/logger.h"
#include "domain/repositories/receiver_repository.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/features/settings/view/receiver_editor_page.h"
#include "presentation/features/settings/view/receivers_page.h"
#include "presentation/widgets/receiver_block.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Fills enough of the address for a business to pass the editor's checks, as the unchanged r1 case
// in the duplicate test shows by being saved.
AddressDraft cairo()
{
    AddressDraft a;
    a.governate = u"Cairo"_s;
    a.regionCity = u"Nasr City"_s;
    a.street = u"Abbas El Akkad"_s;
    a.buildingNumber = u"12"_s;
    return a;
}

SavedReceiver business(const QString &id, const QString &rin, const QString &name)
{
    return SavedReceiver{id, PartyDraft{PartyType::business, rin, name, cairo()}, QString(), std::nullopt};
}

// Has no tax id, so the duplicate test can show that such receivers are compared by name. City and
// mobile are empty unless given.
SavedReceiver person(const QString &id, const QString &name, const QString &city = {}, const QString &mobile = {})
{
    PartyDraft party{PartyType::person, QString(), name, AddressDraft{}};
    party.address.regionCity = city;
    return SavedReceiver{id, party, mobile, std::nullopt};
}

class ReceiversFixture : public PageFixture
{
protected:
    std::shared_ptr<ReceiverRepository> repository() { return c().read(services->repositories.receiverRepositoryProvider); }

    void seed(const QList<SavedReceiver> &receivers)
    {
        for (const SavedReceiver &r : receivers)
            runTask(repository()->save(r));
    }

    // Counts rows with plain SQL, past the repository. A missing result gives -1, which cannot be
    // mistaken for an empty table's 0.
    int storedCount()
    {
        return runTask(database->run([](SqlSession &s) {
            return int(s.selectInteger(u"SELECT COUNT(*) FROM saved_receivers"_s).value_or(-1));
        }));
    }

    std::optional<SavedReceiver> storedReceiver(const QString &id) { return runTask(repository()->find(id)); }

    // The stream's first list.
    QList<SavedReceiver> allStored()
    {
        // The callback writes to got by reference, so got is declared before the subscription and
        // outlives it. On a timeout the failure is recorded and an empty list is returned.
        std::optional<QList<SavedReceiver>> got;
        WatchSubscription s = repository()->watchAll().listen([&](const QList<SavedReceiver> &list) { got = list; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, 5000));
        return got.value_or(QList<SavedReceiver>());
    }

    // Seed before calling this with the number of saved receivers. With 0 the wait can succeed at
    // once, because a model that has not loaded yet may also count 0.
    ReceiversPage *openPage(int expected)
    {
        loaded(services->repositories.savedReceiversProvider);
        page = host(new ReceiversPage(*services));
        EXPECT_TRUE(test::waitUntil([&] { return page->model()->total() == expected; }, 5000));
        return page;
    }

    // The editor on top of the window, if one is open.
    ReceiverEditorPage *editor() const
    {
        // Null means either that no full screen page is open or that the top one holds something
        // other than a receiver editor.
        FullScreenPage *top = FullScreenPage::top(window.get());
        return top ? qobject_cast<ReceiverEditorPage *>(top->content()) : nullptr;
    }

    // Without an argument it opens a blank editor for a new receiver. The window is shown and
    // activated first so that the key presses and focus changes the tests send reach it. The task
    // is detached because the test works on the editor while it is open, and the result is null if
    // no editor came up.
    ReceiverEditorPage *openEditor(std::optional<SavedReceiver> receiver = std::nullopt)
    {
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get(), test::scaled(5000));
        detach(showReceiverEditor(window.get(), *services, std::move(receiver)), Logger::get(u"Receivers"));
        QApplication::processEvents();
        return editor();
    }

    bool editorClosed()
    {
        return test::waitUntil([&] { return editor() == nullptr; }, 5000);
    }

    // Key by key, Arabic letters too.
    static void type(SyncedTextField *field, const QString &text)
    {
        // The old text is selected and erased first, so typing an empty string clears the field.
        // The char form of keyClick() covers ASCII only. A letter such as U+0623, 1571 in decimal,
        // is past the limit of 128 and is sent as a key event that carries its text.
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        for (QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(field->lineEdit(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // The newest message: older ones still queued are dismissed first.
    QString lastMessage()
    {
        // The newest message itself is not dismissed, so a second call straight after can read it
        // again.
        while (messages->queued() > 0) {
            messages->dismiss();
            QApplication::processEvents(); // the next one shows on the next turn
        }
        return message();
    }

    // Null when the widget is not a SyncedTextField.
    static SyncedTextField *text(QWidget *field) { return qobject_cast<SyncedTextField *>(field); }

    // Answers the confirmation that opens next.
    static bool answer(bool confirm)
    {
        // Returns false when no confirmation appears in time, so callers assert on the result. The
        // title is copied before the click because the dialog may be gone afterwards.
        QDialog *found = nullptr;
        if (!test::waitUntil([&] { return (found = dialog(u"confirmDialog"_s)) != nullptr; }, 5000))
            return false;
        // Cleared so that the title of an earlier dialog cannot satisfy a later check. The space
        // after the word in the search below skips a label that reads just "Delete".
        lastDialogTitle.clear();
        for (QLabel *label : found->findChildren<QLabel *>()) {
            if (label->text().contains(u"Delete "_s) || label->text().contains(u"حذف "_s))
                lastDialogTitle = label->text();
        }
        QTest::mouseClick(found->findChild<QPushButton *>(confirm ? u"action"_s : u"cancel"_s), Qt::LeftButton);
        return true;
    }

    // One round of events can queue work for the next, so several rounds run. Where a change may
    // take longer, the tests use waitUntil() instead.
    void settleTasks()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Closes an editor that a test left open while the services it uses still exist.
    // processEvents() does not carry out deleteLater() requests here, so they are delivered
    // explicitly before the base class takes the rest down.
    void TearDown() override
    {
        if (FullScreenPage *top = FullScreenPage::top(window.get()))
            top->close();
        settleTasks();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PageFixture::TearDown();
    }

    // Set by openPage() and null until then, so editor tests that never open the page must not use
    // it.
    ReceiversPage *page = nullptr;
    // Static because answer() is static. It therefore outlives a single test, and answer() resets
    // it for each dialog.
    static inline QString lastDialogTitle;
};

using ReceiversPageTest = ReceiversFixture;
using ReceiverEditorTest = ReceiversFixture;

TEST_F(ReceiversPageTest, EveryKeystrokeFiltersAsSavedReceiverMatches)
{
    // Seeded with Nile first, yet the expected order is Ahmed, Mona, Nile, so the cases check
    // sorting as well as filtering. The query 3004 hits the middle of 200300400, which shows that
    // a tax id matches on any part and not only on its start.
    const QList<SavedReceiver> all{business(u"r1"_s, u"200300400"_s, u"Nile Trading"_s),
                                   person(u"r2"_s, u"Ahmed Ali"_s, u"اسيوط"_s, u"01001234567"_s),
                                   person(u"r3"_s, u"Mona Sami"_s, u"Giza"_s)};
    seed(all);
    openPage(3);
    const struct
    {
        const char *name;
        QString query;
        QStringList names; // in the stream's order, by name
    } cases[] = {
        {"empty", u""_s, {u"Ahmed Ali"_s, u"Mona Sami"_s, u"Nile Trading"_s}},
        {"letter case and spaces", u"  NILE "_s, {u"Nile Trading"_s}},
        {"a city with alef hamza finds plain alef", u"أسيوط"_s, {u"Ahmed Ali"_s}},
        {"tax id", u"3004"_s, {u"Nile Trading"_s}},
        {"mobile", u"0100123"_s, {u"Ahmed Ali"_s}},
        {"governorate", u"cairo"_s, {u"Nile Trading"_s}},
        {"nothing", u"zzz"_s, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        type(page->searchField(), k.query);
        // The query is kept as typed, spaces and capitals included. Ignoring them is left to the
        // matching.
        EXPECT_EQ(page->query(), k.query);
        QStringList shown;
        // The rows on show are compared twice: with the names written in the case, and with what
        // SavedReceiver::matches() picks from the stored list. A change to the filter in only one
        // of the two places fails here.
        for (int row = 0; row < page->model()->rowCount(); ++row)
            shown << page->model()->receiver(row).party.name;
        EXPECT_EQ(shown, k.names);
        QStringList matched;
        for (const SavedReceiver &r : allStored()) {
            if (r.matches(k.query))
                matched << r.party.name;
        }
        EXPECT_EQ(shown, matched);
        // Both branches of the conditional need a common pointer type, hence the cast to QWidget.
        EXPECT_EQ(page->shown(), k.names.isEmpty() ? static_cast<QWidget *>(page->noMatch()) : page->cards());
    }
    // Relies on the last case being the one that matches nothing, so that this view is the one on
    // show.
    EXPECT_EQ(page->noMatch()->title(), u"No saved receiver matches"_s);
}

TEST_F(ReceiversPageTest, NoSavedReceiverShowsTheEmptyViewAlone)
{
    openPage(0);
    EXPECT_EQ(page->shown(), page->noneSaved());
    EXPECT_EQ(page->noneSaved()->title(), u"No saved receivers"_s);
    EXPECT_FALSE(page->searchField()->isVisible());
    EXPECT_FALSE(page->cards()->isVisible());
    EXPECT_TRUE(page->banner()->isVisible());
    auto *add = page->noneSaved()->findChild<QPushButton *>(u"addFirstReceiver"_s);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), u"Add receiver"_s);

    // One saved elsewhere shows at once.
    seed({person(u"r1"_s, u"Sara Adel"_s)});
    // The page was opened before this receiver was saved and is not reopened, so the new total can
    // only come from its watching the store.
    ASSERT_TRUE(test::waitUntil([&] { return page->model()->total() == 1; }, 5000));
    EXPECT_EQ(page->shown(), page->cards());
    EXPECT_TRUE(page->searchField()->isVisible());
}

TEST_F(ReceiversPageTest, TheMenuStartsAnInvoiceForTheReceiverOrOpensIt)
{
    // With a connection, so that the router's guard lets the editor's route through.
    runTask(c().read(services->data.connectionRepositoryProvider)
                ->save(ConnectionConfig{EtaEnvironment::preprod(), {u"id"_s, u"secret-value"_s}, std::nullopt}));
    // The provider may still hold the state from before the save. It is dropped and loaded again
    // so that the router's guard sees the new connection.
    c().invalidate(services->data.connectionProvider);
    loaded(services->data.connectionProvider);
    seed({business(u"r1"_s, u"200300400"_s, u"Nile Trading"_s)});
    openPage(1);
    QMenu *menu = page->menuFor(0);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{u"New invoice"_s, u"Edit"_s, u"Delete"_s}));
    menu->actions().at(0)->trigger();
    EXPECT_EQ(c().read(services->shell.routerProvider)->location(),
              AppRoutes::newDocument(DocumentTypeCode::invoice, std::nullopt, u"r1"_s));

    page->menuFor(0)->actions().at(1)->trigger();
    QApplication::processEvents();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->party().name, u"Nile Trading"_s);
    EXPECT_NE(editor()->deleteButton(), nullptr);
    // Closed before the next step, or the check after the click on the card would be met by this
    // editor.
    FullScreenPage::top(window.get())->close();
    settleTasks();

    // A click on the card itself opens it too; on its menu button it does not.
    const QRect row = page->cards()->visualRect(page->model()->index(0));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // list widget around it.
    QTest::mouseClick(page->cards()->viewport(), Qt::LeftButton, {}, row.center());
    QApplication::processEvents();
    ASSERT_NE(editor(), nullptr);
    FullScreenPage::top(window.get())->close();
    settleTasks();
}

TEST_F(ReceiversPageTest, DeletingAsksWithTheNameAndCancellingKeepsIt)
{
    // The spaces around the name are deliberate: the question below must show it trimmed. It also
    // stands between U+2068 and U+2069, which isolate its writing direction from the sentence
    // around it.
    seed({business(u"r1"_s, u"200300400"_s, u"  Nile Trading "_s), person(u"r2"_s, u"Sara Adel"_s)});
    openPage(2);
    ASSERT_EQ(page->model()->receiver(0).id, u"r1"_s);
    // Cancelling has to come first, since confirming removes r1 and would leave nothing to cancel.
    // After the first round r1 must still be found, after the second it must not.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        page->menuFor(0)->actions().at(2)->trigger();
        ASSERT_TRUE(answer(confirm));
        settleTasks();
        EXPECT_EQ(lastDialogTitle, u"Delete \u2068Nile Trading\u2069?"_s);
        EXPECT_EQ(storedReceiver(u"r1"_s).has_value(), !confirm);
    }
    ASSERT_TRUE(test::waitUntil([&] { return page->model()->total() == 1; }, 5000));
    EXPECT_EQ(page->model()->receiver(0).id, u"r2"_s);
}

TEST_F(ReceiverEditorTest, ANewReceiverStartsBlankAndShowsErrorsOnlyWhereTouched)
{
    ReceiverEditorPage *e = openEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isNew());
    EXPECT_EQ(e->deleteButton(), nullptr);
    EXPECT_EQ(e->titleBar()->titleLabel()->text(), u"Add receiver"_s);
    EXPECT_EQ(e->party().type, PartyType::business);
    EXPECT_EQ(e->party().address.country, u"EG"_s);
    EXPECT_FALSE(e->fields()->search()->isVisible());
    EXPECT_EQ(e->mobileField()->shell()->label(), u"Mobile (Optional)"_s);
    // The blank form already has issues, but none is shown. The editor keeps what is wrong apart
    // from what it displays, and touching a field or trying to save links the two.
    EXPECT_FALSE(e->issues().isEmpty());
    SyncedTextField *name = text(e->fields()->nameField());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->shell()->lineText(), QString());
    EXPECT_FALSE(e->shownError(u"receiver.name"_s).has_value());
    // Typed and erased: touched, so its error shows; the other fields stay quiet.
    type(name, u"x"_s);
    // The field is empty again, just as it started. The error that now shows comes from the touch
    // and not from a different value.
    QTest::keyClick(name->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(e->touched().contains(u"receiver.name"_s));
    EXPECT_FALSE(name->shell()->lineText().isEmpty());
    EXPECT_FALSE(e->shownError(u"receiver.address.street"_s).has_value());

    // A save attempt shows every error and stores nothing.
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    settleTasks();
    EXPECT_TRUE(e->showAll());
    EXPECT_EQ(lastMessage(), u"Fix the highlighted fields"_s);
    EXPECT_TRUE(e->shownError(u"receiver.address.street"_s).has_value());
    EXPECT_TRUE(e->shownError(u"receiver.id"_s).has_value());
    EXPECT_EQ(storedCount(), 0);
    // The refused save must leave the same editor open, not a new one in its place.
    EXPECT_EQ(editor(), e);
}

TEST_F(ReceiverEditorTest, ASecondCopyOfASavedCustomerIsRefused)
{
    seed({business(u"r1"_s, u"200300400"_s, u" Nile Trading "_s), person(u"r2"_s, u"Sara Adel"_s)});
    const struct
    {
        const char *name;
        std::optional<SavedReceiver> edited; // none: a new one
        PartyDraft party;
        QString refusedFor; // empty: saved
    } cases[] = {
        {"a new one with a saved type and id", std::nullopt,
         PartyDraft{PartyType::business, u"200300400"_s, u"Other name"_s, cairo()}, u"Nile Trading"_s},
        {"a new one without id named as a saved one in other case and spaces", std::nullopt,
         PartyDraft{PartyType::person, QString(), u"  sara ADEL "_s, AddressDraft{}}, u"Sara Adel"_s},
        {"another saved one turned into the first", person(u"r2"_s, u"Sara Adel"_s),
         PartyDraft{PartyType::business, u"200300400"_s, u"Sara Adel"_s, cairo()}, u"Nile Trading"_s},
        {"a saved one unchanged", business(u"r1"_s, u"200300400"_s, u" Nile Trading "_s),
         PartyDraft{PartyType::business, u"200300400"_s, u" Nile Trading "_s, cairo()}, QString()},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ReceiverEditorPage *e = openEditor(k.edited);
        ASSERT_NE(e, nullptr);
        // Sends the signal the fields send after an edit, with a complete party in one go, instead
        // of typing each value. The second argument names the field that counts as edited.
        Q_EMIT e->fields()->changed(k.party, u"receiver.name"_s);
        // Read before the save so that the stored row can be compared afterwards: neither a
        // refused edit nor an unchanged save may alter it.
        const auto before = k.edited ? storedReceiver(k.edited->id) : std::nullopt;
        runTask(e->save());
        settleTasks();
        // The refusal names the saved receiver, trimmed, and not the one being entered: typing
        // "Other name" with the id 200300400 reports Nile Trading. In the last case r1 matches
        // only itself, which must not count as a duplicate.
        if (k.refusedFor.isEmpty()) {
            EXPECT_EQ(lastMessage(), u"Receiver saved"_s);
            EXPECT_TRUE(editorClosed());
        } else {
            EXPECT_EQ(lastMessage(), u"\u2068"_s + k.refusedFor + u"\u2069 is already saved"_s);
            EXPECT_EQ(editor(), e);
            EXPECT_FALSE(e->busy());
            EXPECT_TRUE(e->saveButton()->isEnabled());
            // A refused editor stays open, so it is closed here to let the next case start with
            // its own.
            FullScreenPage::top(window.get())->close();
            settleTasks();
        }
        if (k.edited) {
            EXPECT_EQ(storedReceiver(k.edited->id), before);
        }
        // Holds for every case: a refused save adds no row, and the unchanged receiver is written
        // over its own.
        EXPECT_EQ(storedCount(), 2);
    }
}

TEST_F(ReceiverEditorTest, CtrlSStoresANewReceiverWithItsTrimmedMobileAndCloses)
{
    ReceiverEditorPage *e = openEditor();
    ASSERT_NE(e, nullptr);
    // The second button is the person type, as the next line confirms. This type can be saved with
    // just a name, which the rest of the test depends on.
    QTest::mouseClick(e->fields()->typeChoice()->findChildren<QAbstractButton *>().at(1), Qt::LeftButton);
    ASSERT_EQ(e->party().type, PartyType::person);
    type(text(e->fields()->nameField()), u"Sara Adel"_s);
    type(e->mobileField(), u" 01001234567 "_s);
    EXPECT_EQ(e->mobile(), u"01001234567"_s);
    // The shortcut is sent while a text field has the focus, the place where a user would most
    // likely press it.
    e->mobileField()->lineEdit()->setFocus();
    QTest::keyClick(e->mobileField()->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(editorClosed());
    EXPECT_EQ(lastMessage(), u"Receiver saved"_s);
    const QList<SavedReceiver> all = allStored();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().party.name, u"Sara Adel"_s);
    EXPECT_EQ(all.first().party.type, PartyType::person);
    EXPECT_EQ(all.first().mobileNumber, u"01001234567"_s);
    // The test never gave an id, so saving must have made one. lastUsedAt stays unset because
    // saving a receiver does not count as using it.
    EXPECT_FALSE(all.first().id.isEmpty());
    EXPECT_EQ(all.first().lastUsedAt, std::nullopt);
}

TEST_F(ReceiverEditorTest, DeletingInTheEditorAsksThenCloses)
{
    seed({person(u"r1"_s, u"Sara Adel"_s)});
    ReceiverEditorPage *e = openEditor(storedReceiver(u"r1"_s));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->titleBar()->titleLabel()->text(), u"Sara Adel"_s);
    QTest::mouseClick(e->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(answer(false));
    settleTasks();
    // After a cancelled question the same editor must still be open and the row still stored. Only
    // the confirmed one below closes the editor.
    EXPECT_EQ(editor(), e);
    EXPECT_TRUE(storedReceiver(u"r1"_s).has_value());
    QTest::mouseClick(e->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(editorClosed());
    EXPECT_FALSE(storedReceiver(u"r1"_s).has_value());
}

TEST_F(ReceiverEditorTest, AStoreThatFailsKeepsTheEditorAndItsEdits)
{
    seed({person(u"r1"_s, u"Sara Adel"_s)});
    // The triggers come after the seed, since the one on INSERT would refuse that too. arg()
    // replaces both %1 marks, giving for example "refuse_UPDATE BEFORE UPDATE", and RAISE(ABORT)
    // makes the statement fail with an error. Every later write to the table is refused while
    // reads still work.
    runTask(database->run([](SqlSession &s) {
        for (const char *when : {"INSERT", "UPDATE", "DELETE"})
            s.execute(u"CREATE TRIGGER refuse_%1 BEFORE %1 ON saved_receivers BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s
                          .arg(QLatin1StringView(when)));
    }));
    ReceiverEditorPage *e = openEditor(storedReceiver(u"r1"_s));
    ASSERT_NE(e, nullptr);
    type(text(e->fields()->nameField()), u"Sara Adel Hassan"_s);
    runTask(e->save());
    settleTasks();
    // Only the presence of an error is checked, not its wording, and that it is not the success
    // message.
    EXPECT_FALSE(lastMessage().isEmpty());
    EXPECT_NE(lastMessage(), u"Receiver saved"_s);
    EXPECT_EQ(editor(), e);
    EXPECT_EQ(e->party().name, u"Sara Adel Hassan"_s);
    EXPECT_TRUE(e->saveButton()->isEnabled());
    // The edit survives in the editor while the store keeps the old name, so the user can try
    // again without typing it anew.
    EXPECT_EQ(storedReceiver(u"r1"_s)->party.name, u"Sara Adel"_s);

    QTest::mouseClick(e->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(answer(true));
    settleTasks();
    // The DELETE trigger refuses this one even though it was confirmed, so the editor must not
    // close as if the receiver were gone.
    EXPECT_EQ(editor(), e);
    EXPECT_TRUE(storedReceiver(u"r1"_s).has_value());
}

} // namespace
} // namespace ravlo::test
