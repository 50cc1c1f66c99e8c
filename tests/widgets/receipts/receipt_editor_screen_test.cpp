/*
 * Drives the receipt editor through the booted window: opened by route, worked by key and click,
 * and left again by Esc, arrow or link. A test normally stores a device, calls open() with a
 * query, changes the draft through the screen's controller and then acts on the window. Controller
 * and screen share one state, so a result is read as draft or failure from state(s) and as body,
 * header or router location from the window. Storing and issuing finish later, so waitUntil comes
 * before whatever depends on them. Texts are compared literally, so the look, which fixes the
 * language, is set before the screen is opened.
 */
#include "widgets/receipts/receipt_editor_screen_fixture.h"

#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"

#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "support/time_scale.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using Body = ReceiptEditorScreen::Body;

class ReceiptEditorScreenTest : public ReceiptScreenTest
{
protected:
    // A line the receipt can be issued with.
    void addLine(ReceiptEditorScreen *s)
    {
        // The line goes in through the controller rather than by typing, so a test does not depend
        // on which layout is showing. Its id is "a", the id the autosave test uses to edit it.
        controllerOf(s)->addLine(receiptLine("a", "2", "50"));
        settle();
    }
};

TEST_F(ReceiptEditorScreenTest, TheModeGivesTitleAndBody)
{
    // The first value of Look chooses Arabic, the second dark. The titles below are English, so
    // both are off.
    useLook(Look{false, false});
    ReceiptEditorScreen *s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->body(), Body::noPos) << "no POS on this device yet";
    auto *setUp = s->bodyWidget()->findChild<QPushButton *>();
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->text(), u"Set up POS"_s);

    // The body without a POS has to be checked before this call, since the device then stays
    // stored for the rest of the test.
    const PosProfile device = saveDevice(false); // the statuses set here stay
    const LocalReceipt valid = storeReceipt(saleReceipt(), device);
    markValid(valid.uuid);
    // This sale is left as issued. Without credentials the queue cannot send it, so it is still
    // pending when its row opens it.
    const LocalReceipt pending = storeReceipt(saleReceipt(), device);
    ASSERT_EQ(runTask(c().read(services().receipts.receiptRepositoryProvider)->find(valid.uuid))->status,
              LocalReceiptStatus::valid);

    // One way of opening the editor: the query appended to the route, and the title and body it
    // must lead to.
    struct Case
    {
        const char *name;
        QString query;
        QString title;
        Body body;
    };
    // The "rwr" row shows that the parameter's presence counts and not its value. The "return
    // before copy" row passes the same uuid for both, and the return wins: its title and the form,
    // not the copy's title and the till.
    const Case cases[] = {
        {"sale", {}, u"New receipt"_s, Body::till},
        {"rwr of any value", u"?rwr=whatever"_s, u"Return without reference"_s, Body::till},
        {"return before copy", u"?copy=%1&return=%2"_s.arg(valid.uuid, valid.uuid),
         u"Return of "_s + Formats::ltr(valid.receiptNumber), Body::form},
        {"return of a pending sale", u"?return="_s + pending.uuid, u"Return of "_s + Formats::ltr(pending.receiptNumber),
         Body::waiting},
        {"correction", u"?correct="_s + valid.uuid, u"Correct "_s + Formats::ltr(valid.receiptNumber), Body::form},
        {"copy", u"?copy="_s + valid.uuid, u"Copy of "_s + Formats::ltr(valid.receiptNumber), Body::till},
    };
    // The row is named c and hides the fixture's c() in this loop, so a provider cannot be read
    // here without renaming one of them.
    for (const Case &c : cases) {
        s = open(c.query);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->header()->titleLabel()->text(), c.title) << c.name;
        EXPECT_EQ(s->body(), c.body) << c.name;
        if (c.body == Body::waiting) {
            EXPECT_FALSE(s->canSave()) << c.name;
            EXPECT_EQ(s->bodyWidget()->findChild<QPushButton *>(), nullptr) << "nothing to do on it";
        }
    }

    // A return needs a sale the authority validated: in any other status only the waiting view.
    for (const char *status : {"submitting", "submitted", "invalid", "cancelled", "unknown"}) {
        // A fresh sale for every status gives the editor a new uuid, hence other arguments, so it
        // cannot show what was loaded for the status before.
        const LocalReceipt sale = storeReceipt(saleReceipt(), device);
        auto database = c().read(services().root.appDatabaseProvider);
        runTask(database->execute(u"UPDATE pos_receipts SET status = ? WHERE uuid = ?"_s,
                                  {QString::fromLatin1(status), sale.uuid}));
        s = open(u"?return="_s + sale.uuid);
        ASSERT_TRUE(s) << status;
        EXPECT_EQ(s->body(), Body::waiting) << status;
    }

    // A sale becomes a draft once saved.
    s = open();
    addLine(s);
    press(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Ctrl+S merely starts the write. The title changes once the state carries the saved draft, so
    // it is read after this wait and a settle().
    EXPECT_TRUE(test::waitUntil([&] { return bool(state(s)->saved); }, 20000));
    settle();
    EXPECT_EQ(s->header()->titleLabel()->text(), u"Receipt draft"_s);
    EXPECT_TRUE(s->header()->referenceChipShown()) << "the POS under the title";
}

// Checks one pixel on either side of the width at which the header changes from compact to wide,
// for a sale and for a correction.
TEST_F(ReceiptEditorScreenTest, TheHeaderAt599And600)
{
    useLook(Look{false, false});
    const PosProfile device = saveDevice(false);
    const LocalReceipt sale = storeReceipt(saleReceipt(), device); // one waiting, never sent here
    // The pill's text comes from this count, so it must have reached 1 before a header is looked
    // at.
    EXPECT_TRUE(test::waitUntil([&] { return (c().read(services().receipts.receiptBacklogProvider).waiting) == (1); }, 20000));

    struct Case
    {
        const char *name;
        QString query;
        int width;
        // Whether the button, the pill and the switch are expected to be visible.
        bool saveIcon, pill, modeSwitch;
        QStringList menu;
    };
    // The lists are compared as a whole, so the order of the entries matters too.
    const QStringList tillMenu{u"Currency and receipt discount"_s, u"Products & categories"_s};
    // At 599 a sale has the save icon and reaches the other layout from the menu; at 600 the icon
    // goes and the pill and the switch appear. A correction has neither save icon, switch nor menu
    // at both widths, so the pill is the one thing the width changes for it.
    const Case cases[] = {
        {"sale, compact", {}, 599, true, false, false, QStringList{u"Professional mode"_s} + tillMenu},
        {"sale, wide", {}, 600, false, true, true, tillMenu},
        {"correction, compact", u"?correct="_s + sale.uuid, 599, false, false, false, {}},
        {"correction, wide", u"?correct="_s + sale.uuid, 600, false, true, false, {}},
    };
    for (const Case &c : cases) {
        // The width is set before the screen is opened, so the screen starts out in the header
        // under test.
        resize(c.width);
        ReceiptEditorScreen *s = open(c.query);
        ASSERT_TRUE(s) << c.name;
        // isVisibleTo() asks whether the button would show if the screen did, so the answer does
        // not depend on the windows above it.
        EXPECT_EQ(s->saveIconButton()->isVisibleTo(s), c.saveIcon) << c.name;
        EXPECT_EQ(s->backlogPill()->isVisibleTo(s), c.pill) << c.name;
        // The switch may be null, and a missing switch counts as one not shown.
        EXPECT_EQ(s->modeSwitch() && s->modeSwitch()->isVisibleTo(s), c.modeSwitch) << c.name;
        EXPECT_EQ(s->moreButton()->isVisibleTo(s), !c.menu.isEmpty()) << c.name;
        if (!c.menu.isEmpty()) {
            EXPECT_EQ(s->menuTexts(), c.menu) << c.name;
        }
        // Just the end of the text is compared, so whatever the pill puts before the count is free
        // to change.
        if (c.pill) {
            EXPECT_TRUE(s->backlogPill()->text().endsWith(u"1 waiting to send"_s)) << c.name;
            EXPECT_EQ(s->backlogPill()->toolTip(), u"1 receipt is waiting to be sent."_s) << c.name;
        }
        if (c.saveIcon) {
            EXPECT_EQ(s->saveIconButton()->toolTip(), u"Save draft (Ctrl+S)"_s);
        }
    }

    // In a compact window the save icon goes while saving is not possible.
    resize(599);
    ReceiptEditorScreen *s = open();
    addLine(s);
    EXPECT_TRUE(s->saveIconButton()->isVisibleTo(s));
    // Issuing needs no credentials: the receipt is stored on the device and waits there, which is
    // enough to reach the issued view.
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(test::waitUntil([&] { return (s->body()) == (Body::issued); }, 20000));
    EXPECT_FALSE(s->saveIconButton()->isVisibleTo(s));
}

// The layout chosen must change the open screen, the remembered setting and the next screen,
// without a save in between.
TEST_F(ReceiptEditorScreenTest, SwitchingTheLayoutIsRememberedAtOnce)
{
    useLook(Look{false, false});
    saveDevice();
    // Starts from a layout set here, so the test does not rest on the default.
    setLayout(EditorMode::simple);
    ReceiptEditorScreen *s = open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->usesTill());
    ASSERT_TRUE(s->modeSwitch());
    s->modeSwitch()->setMode(EditorMode::professional);
    // Emitted by hand, as for a user's choice, so the test does not depend on setMode() announcing
    // the change itself.
    Q_EMIT s->modeSwitch()->modeChanged(EditorMode::professional);
    EXPECT_TRUE(test::waitUntil([&] { return !s->usesTill(); }, 20000));
    EXPECT_EQ(s->body(), Body::form);
    EXPECT_EQ(c().read(services().settings.editorModeProvider(EditorKind::receipt)).value, EditorMode::professional);
    // Another kind of receipt gets its own screen, so the professional layout can reach it only
    // through the setting.
    s = open(u"?rwr=1"_s);
    EXPECT_FALSE(s->usesTill()) << "the next receipt opens in the layout chosen";
    // Either form of having no menu passes: the button hidden, or nothing left in it.
    EXPECT_TRUE(s->moreButton()->isHidden() || s->menuTexts().isEmpty()) << "the till's actions go with it";
}

TEST_F(ReceiptEditorScreenTest, EscLeavesForTheReceiptsInEveryState)
{
    useLook(Look{false, false});
    // The location is read straight after the key, without a wait, so a question asked on the way
    // out would fail the check.
    const auto leaves = [this](const char *name) {
        press(QKeySequence(Qt::Key_Escape));
        EXPECT_EQ(router().location(), AppRoutes::receipts) << name;
    };
    // Comes first because the view without a POS can be had only until the device is stored.
    open();
    leaves("no POS");
    const PosProfile device = saveDevice();
    const LocalReceipt pending = storeReceipt(saleReceipt(), device);
    open(u"?return="_s + pending.uuid);
    leaves("waiting view");
    // No draft has this id, so loading it fails and the error body is shown.
    open(u"?draft=missing"_s);
    EXPECT_EQ(screen()->body(), Body::error);
    leaves("failed start");
    ReceiptEditorScreen *s = open();
    leaves("form");
    // Opened again because the screen before it has just been left.
    s = open();
    addLine(s);
    // The sale has a line, which would raise the question on leaving, but once issued it has
    // nothing left to lose and Esc goes at once.
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(test::waitUntil([&] { return (s->body()) == (Body::issued); }, 20000));
    leaves("issued view");
}

TEST_F(ReceiptEditorScreenTest, TheIssuedViewLeadsToTheNextSale)
{
    useLook(Look{false, false});
    const PosProfile device = saveDevice();
    ReceiptEditorScreen *s = open();
    addLine(s);
    // Held for the rest of the test, so the comparison below is sound: while this pointer lives,
    // no new controller can take the same address.
    const auto controller = controllerOf(s);
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(test::waitUntil([&] { return (s->body()) == (Body::issued); }, 20000));
    // A copy, because the next sale clears the issued receipt from the state while its uuid and
    // total are still needed here.
    const LocalReceipt issued = *state(s)->issued;
    ReceiptIssuedView *view = s->issuedView();
    EXPECT_EQ(view->numberText(), Formats::ltr(issued.receiptNumber));
    EXPECT_EQ(view->totalText(), Formats::money(Decimal::parse(issued.totalText), issued.currency));
    // The focus is already there when the view appears, so the receipt can be printed from the
    // keyboard without tabbing.
    EXPECT_TRUE(view->printButton()->hasFocus());
    QTest::mouseClick(view->printButton(), Qt::LeftButton);
    ReceiptPrintScreen *print = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        print = s->window()->findChild<ReceiptPrintScreen *>();
        return print && print->isVisible();
    }, 20000));
    // Esc is sent once the print screen is ready, so closing is not tried on a half-loaded one.
    EXPECT_TRUE(test::waitUntil([&] { return print->ready(); }, 30000));
    QTest::keyClick(print, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !s->window()->findChild<ReceiptPrintScreen *>(); }, 20000));
    // Puts the focus on a button that the next step removes, which is what could leave the keys
    // without a receiver.
    view->printButton()->setFocus();

    // Ctrl+Enter on the issued view is the next sale, on the same controller.
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_EQ(s->body(), Body::till);
    EXPECT_EQ(controllerOf(s), controller);
    EXPECT_TRUE(state(s)->draft.lines.isEmpty());
    // The keys still reach the screen once the issued view and its focused button are gone.
    addLine(s);
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(test::waitUntil([&] { return (s->body()) == (Body::issued); }, 20000));
    // A different uuid shows that a second receipt was issued, not the first one shown again.
    EXPECT_NE(state(s)->issued->uuid, issued.uuid);

    // After a correction it is a new sale screen.
    s = open(u"?correct="_s + issued.uuid);
    addLine(s);
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(test::waitUntil([&] { return (s->body()) == (Body::issued); }, 20000));
    // The correction's controller is bound to the correction's arguments, so unlike above the next
    // sale cannot reuse it: the router goes to the plain editor route and the new screen's mode is
    // a sale.
    QTest::mouseClick(s->issuedView()->nextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router().location(), AppRoutes::receiptEditor);
    EXPECT_EQ(screen()->args().mode, ReceiptEditorMode::sale);

    // "View receipt" goes to the receipt's details.
    s = open();
    addLine(s);
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_TRUE(test::waitUntil([&] { return (s->body()) == (Body::issued); }, 20000));
    // Read before the click, since the view goes with the screen once the router moves on.
    const QString uuid = s->issuedView()->uuid();
    QTest::mouseClick(s->issuedView()->viewButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router().location(), AppRoutes::receipt(uuid));
}

TEST_F(ReceiptEditorScreenTest, AFailedAutosaveShowsItsSnackBar)
{
    useLook(Look{false, false});
    saveDevice();
    ReceiptEditorScreen *s = open();
    addLine(s);
    press(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The draft must be in the table before the trigger is made: the trigger refuses updates, so
    // this first save passes and the autosave of the later edit fails.
    EXPECT_TRUE(test::waitUntil([&] { return bool(state(s)->saved); }, 20000));
    settle();
    auto database = c().read(services().root.appDatabaseProvider);
    runTask(database->execute(
        u"CREATE TRIGGER refuse_drafts BEFORE UPDATE ON receipt_drafts BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
    // The line is found by its id and replaced by what the function returns. The changed
    // description is what autosave then tries to write.
    controllerOf(s)->editLine(u"a"_s, [](ReceiptLineDraft l) {
        l.description = u"Changed"_s;
        return l;
    });
    std::shared_ptr<const Failure> failure;
    // Connected after the edit, so the test counts on autosave failing later, during the wait
    // below, and not inside editLine().
    QObject::connect(controllerOf(s).get(), &ReceiptEditorController::autosaveFailed, window.get(),
                     [&failure](std::shared_ptr<const Failure> f) { failure = std::move(f); });
    EXPECT_TRUE(test::waitUntil([&] { return bool(failure != nullptr); }, 20000));
    // After the save's notice.
    EXPECT_TRUE(test::waitUntil([&] { return (messages()->currentText()) == (std::optional(describeFailure(activeL10n(), *failure))); }, 10000));
    // Without the trigger, later writes to the drafts are accepted again.
    runTask(database->execute(u"DROP TRIGGER refuse_drafts"_s));
}

// A failure of the store while issuing is told in its own words, and the form stays.
TEST_F(ReceiptEditorScreenTest, AFailedIssueShowsTheSentenceOfItsFailure)
{
    useLook(Look{false, false});
    saveDevice();
    ReceiptEditorScreen *s = open();
    addLine(s);
    auto database = c().read(services().root.appDatabaseProvider);
    // RAISE(ABORT) makes the insert fail inside the database, so the failure takes the same way up
    // as a real one from the store.
    runTask(database->execute(
        u"CREATE TRIGGER refuse_receipts BEFORE INSERT ON pos_receipts BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Nothing was saved or issued before, so the first message to appear is the one about this
    // failure.
    EXPECT_TRUE(test::waitUntil([&] { return bool(messages()->currentText().has_value()); }, 20000));
    ASSERT_TRUE(state(s)->failure);
    EXPECT_EQ(messages()->currentText(), describeFailure(activeL10n(), *state(s)->failure));
    // Still the till, not the issued view, so the sale can be issued again once the store accepts
    // it.
    EXPECT_EQ(s->body(), Body::till);
    runTask(database->execute(u"DROP TRIGGER refuse_receipts"_s));
}

// An editor kept on its section's stack while another section is shown is dropped by a link to
// its section's home (the dashboard's "Open" of the rejected receipts, say): it goes, with what
// held the focus in it, and the program carries on. Every kind of editor, from every other section.
TEST_F(ReceiptEditorScreenTest, AKeptEditorDroppedFromAnotherSectionGoesCleanly)
{
    saveDevice(false);
    // An editor to keep, the section it belongs to, the home route that drops it and the route
    // that opens it. The layout is empty where the receipt layout does not apply.
    struct Kept
    {
        const char *name;
        int section;
        QString home;
        QString location;
        std::optional<EditorMode> layout;
    };
    const Kept kept[] = {
        {"till", 2, AppRoutes::receipts, AppRoutes::receiptEditor, EditorMode::simple},
        {"receipt form", 2, AppRoutes::receipts, AppRoutes::receiptEditor, EditorMode::professional},
        {"invoice editor", 1, AppRoutes::invoices, AppRoutes::newDocument(), std::nullopt},
    };
    // The two editors tell in different ways that they have loaded. A page that is neither, or one
    // already deleted and so null, is not ready.
    const auto ready = [](ScreenPage *page) {
        if (auto *receipt = qobject_cast<ReceiptEditorScreen *>(page))
            return receipt->body() != Body::loading;
        auto *invoice = qobject_cast<InvoiceEditorScreen *>(page);
        return invoice && invoice->loaded();
    };
    for (const Kept &k : kept) {
        if (k.layout)
            setLayout(*k.layout);
        for (int other = 0; other < Router::sectionCount; ++other) {
            if (other == k.section)
                continue;
            SCOPED_TRACE(std::string(k.name) + ", then section " + std::to_string(other));
            // Each round starts at the section's home with the deletions still pending carried
            // out, so the editor of the round before cannot be taken for the new one.
            router().go(k.home);
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            router().go(k.location);
            settle();
            // A QPointer turns null when its object is deleted, so the test can tell a page that
            // is gone from one that is merely hidden.
            QPointer<ScreenPage> page = shell()->sections()->activePage();
            ASSERT_TRUE(page);
            ASSERT_TRUE(test::waitUntil([&] { return ready(page); }, kBootMs));
            settle();
            // Switching sections keeps the editor on its stack; going to the section's home
            // afterwards drops it. No line was added, so no question stands in the way.
            router().goSection(other);
            settle();
            router().go(k.home);
            settle();
            // deleteLater() waits for control to return to the event loop. Sending the
            // DeferredDelete events by hand makes the deletion happen here, where a fault would
            // show.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
            EXPECT_FALSE(page);
            EXPECT_EQ(router().location(), k.home);
        }
    }
}

// The header's icons take the new theme's ink on a live switch: the "More actions" dots stay
// as drawn on a screen made in that theme, however often the theme changes.
TEST_F(ReceiptEditorScreenTest, TheHeaderIconsFollowALiveThemeSwitch)
{
    saveDevice(false);
    resize(1300, 800);
    useLook(Look{false, false});
    ReceiptEditorScreen *s = open();
    ASSERT_EQ(s->body(), Body::till);
    // The colour an icon is drawn in: its most opaque pixel's.
    const auto ink = [](const QIcon &icon) {
        // Edges are drawn partly transparent, so the pixel with the highest alpha carries the
        // undiluted colour. The loops use the image's own size, which exceeds 24 on a scaled
        // display. An empty icon would give black.
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        QColor best(Qt::transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha())
                    best = c;
        best.setAlpha(255);
        return best.name();
    };
    // The test starts in light, so this makes three switches. The second time in dark catches an
    // icon that followed the first change and then stopped.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useLook(Look{false, dark});
        // The screen is not opened again: the same button has to have been redrawn.
        QToolButton *more = s->moreButton();
        ASSERT_TRUE(more->isVisible());
        // The expected colour is read from the button's own tokens in every round, so no colour is
        // written into the test.
        EXPECT_EQ(ink(more->icon()), J8Tokens::of(more).ink.name());
        for (QAction *action : s->moreMenu()->actions()) {
            if (!action->icon().isNull()) {
                EXPECT_EQ(ink(action->icon()), J8Tokens::of(more).ink.name()) << action->text().toStdString();
            }
        }
    }
    useLook(Look{false, false});
}

// Leaving a sale that has lines and is not saved asks first, from its back arrow, Esc or a link
// from another section: "Stay" keeps it, "Discard" drops it, "Save as draft" stores it. A saved
// draft (autosaved) and an empty sale leave without a word.
TEST_F(ReceiptEditorScreenTest, LeavingAnUnsavedSaleAsksFirst)
{
    saveDevice(false);
    resize(1300, 800);
    const auto drafts = [this] { return c().read(services().receipts.receiptDraftRepositoryProvider); };
    // Waits up to five seconds for the dialog and returns null if none came, which the callers
    // check. It is a top-level widget, so it is looked for among those of the application.
    const auto question = [] {
        QDialog *found = nullptr;
        (void)test::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == u"confirmDialog"_s)
                    found = d;
            return found != nullptr;
        }, 5000);
        return found;
    };
    // Buttons are picked by object name, which works in both languages: "cancel" is Stay, "other"
    // is Discard, "action" is Save as draft. The dialog may be deleted or merely hidden when it
    // closes, and the QPointer allows for both.
    const auto answer = [this](QDialog *d, const char *button) {
        auto *b = d->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(b);
        QPointer<QDialog> guard(d);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return !guard || !guard->isVisible(); }, 5000));
        // The window takes the keys again, as it does when the dialog over it closes.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    };
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        useLook(Look{arabic, false});
        ReceiptEditorScreen *s = open();
        ASSERT_EQ(s->body(), Body::till);
        addLine(s);
        // Kept to look the sale up in the store after it has been discarded.
        const QString first = state(s)->draft.id;

        // The back arrow, then Stay.
        QTest::mouseClick(s->header()->closeButton(), Qt::LeftButton);
        QDialog *asked = question();
        ASSERT_TRUE(asked) << "left without a word";
        EXPECT_EQ(router().location(), AppRoutes::receiptEditor);
        QStringList texts;
        for (QPushButton *b : asked->findChildren<QPushButton *>())
            texts << b->text();
        // Both lists are sorted, so the texts are checked but not the order in which the dialog
        // places its buttons.
        texts.sort();
        QStringList expected = arabic ? QStringList{u"البقاء"_s, u"تجاهل"_s, u"حفظ كمسودة"_s}
                                      : QStringList{u"Discard"_s, u"Save as draft"_s, u"Stay"_s};
        expected.sort();
        EXPECT_EQ(texts, expected);
        answer(asked, "cancel");
        // The same screen object with its one line: Stay neither rebuilds the editor nor touches
        // the draft.
        EXPECT_EQ(screen(), s);
        EXPECT_EQ(state(s)->draft.lines.size(), 1);

        // A link from another section drops the kept sale: Stay shows it again.
        router().goSection(0);
        settle();
        EXPECT_EQ(router().location(), AppRoutes::dashboard) << "switching sections keeps the sale";
        router().go(AppRoutes::receiptsTab(u"drafts"_s));
        asked = question();
        ASSERT_TRUE(asked);
        answer(asked, "cancel");
        EXPECT_EQ(router().location(), AppRoutes::receiptEditor);
        EXPECT_EQ(screen(), s);

        // Discard: nothing stored.
        router().goSection(0);
        settle();
        router().go(AppRoutes::receiptsTab(u"drafts"_s));
        asked = question();
        ASSERT_TRUE(asked);
        answer(asked, "other");
        // Discard also carries on to the link that raised the question.
        EXPECT_EQ(router().location(), AppRoutes::receiptsTab(u"drafts"_s));
        EXPECT_FALSE(runTask(drafts()->find(first)).has_value());

        // Esc, then Save as draft: stored with its line.
        s = open();
        addLine(s);
        const QString second = state(s)->draft.id;
        press(QKeySequence(Qt::Key_Escape));
        asked = question();
        ASSERT_TRUE(asked);
        answer(asked, "action");
        // The draft is written before the screen is left, so reaching the list is what tells that
        // the store can be asked.
        ASSERT_TRUE(test::waitUntil([&] { return router().location() == AppRoutes::receipts; }, kBootMs));
        const auto saved = runTask(drafts()->find(second));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->draft.lines.size(), 1);

        // The saved draft keeps its edits by itself; an empty sale has nothing to lose.
        s = open(u"?draft="_s + second);
        // The draft now has an unsaved second line, yet Esc must leave without asking, because
        // autosave looks after it.
        controllerOf(s)->addLine(receiptLine("b", "1", "10"));
        settle();
        press(QKeySequence(Qt::Key_Escape));
        EXPECT_EQ(router().location(), AppRoutes::receipts);
        s = open();
        press(QKeySequence(Qt::Key_Escape));
        EXPECT_EQ(router().location(), AppRoutes::receipts);
        // Removed so that the round in the second language starts without this draft.
        runTask(drafts()->remove(second));
    }
}

// Makes pictures for looking at and runs only when a folder is set. In every look it goes through
// the missing POS, the waiting view, the filled till, the issued view and the compact window.
TEST_F(ReceiptEditorScreenTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Look &look : looks) {
        // This view needs its own pass over the looks, before the device is stored.
        useLook(look);
        resize(1100, 760);
        open();
        save(u"receipt-screen-nopos-"_s + look.suffix());
    }
    const PosProfile device = saveDevice();
    const LocalReceipt pending = storeReceipt(saleReceipt(), device);
    for (const Look &look : looks) {
        useLook(look);
        resize(1100, 760);
        open(u"?return="_s + pending.uuid);
        save(u"receipt-screen-waiting-"_s + look.suffix());
        ReceiptEditorScreen *s = open();
        addLine(s);
        save(u"receipt-screen-form-"_s + look.suffix());
        press(QKeySequence(Qt::CTRL | Qt::Key_Return));
        // If issuing does not finish, the output gives the first error's path, the failure, the
        // number of lines, canIssue() and the body reached.
        EXPECT_TRUE(test::waitUntil([s] { return s->body() == Body::issued; }, 20000))
            << (state(s)->errors().isEmpty() ? "" : state(s)->errors().first().path.toStdString())
            << (state(s)->failure ? describeFailure(activeL10n(), *state(s)->failure).toStdString() : "no failure")
            << state(s)->draft.lines.size() << s->canIssue() << int(s->body());
        QTest::qWait(300);
        save(u"receipt-screen-issued-"_s + look.suffix());
        press(QKeySequence(Qt::CTRL | Qt::Key_Return)); // the next sale
        // 560 lies below the 600 at which the header turns wide, so this picture shows the compact
        // one.
        resize(560, 760);
        addLine(s);
        save(u"receipt-screen-compact-"_s + look.suffix());
        // An empty sale can be left without a question, so nothing holds up the next look.
        for (const ReceiptLineDraft &line : state(s)->draft.lines)
            controllerOf(s)->removeLine(line.id);
    }
}

} // namespace
} // namespace ravlo::test
