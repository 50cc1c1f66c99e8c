/*
 * Drives the invoices section in a fully booted window and checks its tabs and routes, draft
 * selection and deletion, sending, stored submissions, polling and label contrast. The fixtures
 * store drafts and submissions through the app's own repositories; a test then acts through
 * widgets, the router or the controllers, and reads the result from the screen, the route or the
 * repositories. All of these share one container of providers, so the selection and the run a test
 * changes are the ones the screen shows. The usual order is store, wait for the counts, open, act,
 * settle, then check. Two further fixtures connect the app to a fake authority on loopback, and
 * the last test exercises the submission list's model without a window.
 */
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/invoices/view/draft_list.h"
#include "presentation/features/invoices/view/invoices_screen.h"
#include "presentation/features/invoices/view/send_bars.h"
#include "presentation/features/invoices/view/sign_and_send_panel.h"
#include "presentation/features/invoices/view/submission_view.h"
#include "presentation/layout/master_detail.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "domain/usecases/submission_tracker.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "widgets/booted_window.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QCoro/QCoroFuture>
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFuture>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// Both flags crossed, which gives four looks. The first one picks the language: {true, false}
// shows Arabic and {false, false} shows English in the language switch test below.
const Look kScreenLooks[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// The invoices section as a user opens it: in the booted window, through the router.
class InvoicesScreenTest : public BootedWindow
{
protected:
    // Waits until start-up has arrived at the dashboard, so that its own navigation is over before
    // a test goes to another location.
    void SetUp() override
    {
        boot(true);
        EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (u"/dashboard"_s); }, kBootMs));
    }

    // Goes to the location as a link would and returns the page the section host then shows. The
    // result is null if that page is not the invoices screen. A fatal assertion cannot be used in
    // a function that returns a value, so the failure is only recorded here and callers stop with
    // ASSERT_NE before they use the pointer.
    InvoicesScreen *open(const QString &location = AppRoutes::invoices)
    {
        router().go(location);
        settle();
        auto *screen = qobject_cast<InvoicesScreen *>(shell()->sections()->activePage());
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    InvoicesScreen *screen() { return qobject_cast<InvoicesScreen *>(shell()->sections()->activePage()); }

    // A version 0.9 draft (it needs no signer) numbered n, ready or with a problem.
    QString draft(int n, bool ready = true, DraftStatus status = DraftStatus::draft)
    {
        const QString id = storeDraft([n, ready](InvoiceDraft &d) {
            d.id = u"draft-"_s + QString::number(n);
            d.documentVersion = u"0.9"_s;
            d.internalId = u"INV-"_s + QString::number(n);
            // Odd numbers get an Arabic buyer and even ones a Latin one, so a list of two or more
            // drafts mixes both writing directions.
            d.receiver.name = n % 2 ? u"شركة النور"_s : u"Buyer Co"_s;
            // An empty description on the first line is all that makes the draft one with a
            // problem; the rest stays as storeDraft made it.
            if (!ready)
                d.lines.first().description.clear();
        });
        // The status is set by a second write, after the draft is stored. It carries the
        // submission id SUB-n, so draft(3, true, DraftStatus::submitted) belongs to SUB-3, which
        // is where the row's open action leads.
        if (status != DraftStatus::draft) {
            auto drafts = c().read(services().repositories.draftRepositoryProvider);
            runTask(drafts->updateStatus(id, status, DraftStatusUpdate{.submissionId = u"SUB-"_s + QString::number(n)}));
        }
        return id;
    }

    // Waits until the check of the drafts has a result with exactly this many entries. Drafts
    // already submitted or being submitted are not counted, while those with problems are: one
    // ready, one broken and one submitted draft give 2. A result that has not arrived yet is not
    // taken for a count of 0.
    void waitForCounts(int count)
    {
        EXPECT_TRUE(test::waitUntil([&] { return bool(c().read(services().invoices.draftProblemsProvider).value &&
                                     c().read(services().invoices.draftProblemsProvider).value->size() == count); }, kBootMs));
        settle();
    }

    // Stores a submission under the environment key now in force, stamped with the current time,
    // and returns it so that a test can build a route from its id. Pass std::nullopt as
    // authorityId for one the authority gave no id, as with local-1 below.
    LocalSubmission submission(const QString &id, std::optional<QString> authorityId, SubmissionStatus status,
                               QList<LocalSubmissionDocument> documents)
    {
        LocalSubmission s;
        s.id = id;
        s.submissionId = std::move(authorityId);
        s.environmentKey = c().read(services().data.environmentKeyProvider);
        s.submittedAt = Clock::system().nowUtc();
        s.overallStatus = status;
        s.documents = std::move(documents);
        runTask(c().read(services().repositories.submissionRepositoryProvider)->saveLocal(s));
        return s;
    }

    // Builds a value and stores nothing; it is saved as part of the submission it is handed to.
    // The optional arguments stay empty unless given, so a document the authority did not accept
    // can be made without a uuid.
    static LocalSubmissionDocument document(const QString &internalId, LocalDocumentState state,
                                            std::optional<QString> uuid = {}, std::optional<QString> draftId = {},
                                            std::optional<EtaErrorInfo> error = {})
    {
        LocalSubmissionDocument d;
        d.internalId = internalId;
        d.state = state;
        d.uuid = std::move(uuid);
        d.draftId = std::move(draftId);
        d.error = std::move(error);
        return d;
    }

    // Writes a PNG of the whole window when RAVLO_SCREENSHOTS names a folder, creating the folder
    // if needed, and does nothing otherwise. The result of the write is ignored, so a screenshot
    // cannot fail a test.
    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // These two read the provider on each call and hand out a reference to the object it holds, so
    // a change made here reaches the screen as one made by the user would.
    DraftSelection &selection() { return *c().read(services().invoices.draftSelectionProvider); }
    SignAndSendController &runs() { return *c().read(services().invoices.signAndSendProvider); }
};

// The binding runs both ways: a change of tab writes the route, and a change of route moves the
// tab. The risk is an echo, where one side answers the other with a second navigation.
TEST_F(InvoicesScreenTest, TheTabsFollowTheRouteAndWriteTheirOwnBack)
{
    draft(1);
    draft(2);
    waitForCounts(2);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tabBar()->currentIndex(), 0);

    s->tabBar()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(router().location(), u"/invoices?tab=submissions"_s);

    // A link to a submission while the Drafts tab selects: one navigation, no more.
    s->tabBar()->setCurrentIndex(0);
    settle();
    EXPECT_EQ(router().location(), u"/invoices?tab=drafts"_s);
    // A selection is running when the link is followed, so leaving the Drafts tab has something to
    // end.
    selection().start(u"draft-1"_s);
    const LocalSubmission x = submission(u"SUB-X"_s, u"SUB-X"_s, SubmissionStatus::valid,
                                         {document(u"INV-1"_s, LocalDocumentState::valid, u"U1"_s, u"draft-1"_s)});
    // The spy starts after the tab changes above, so it counts just the link. A count of 2 would
    // mean that ending the selection or moving the tab had written a location of its own on top.
    QSignalSpy moves(&router(), &Router::locationChanged);
    router().go(AppRoutes::submission(x.id));
    settle();
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(s->tabBar()->currentIndex(), 1);
    EXPECT_FALSE(selection().active());
    ASSERT_NE(s->submissionView(), nullptr);
    EXPECT_EQ(s->submissionView()->submissionId(), u"SUB-X"_s);

    // Back to Drafts drops the submission; Submissions again shows none open.
    s->tabBar()->setCurrentIndex(0);
    settle();
    EXPECT_EQ(router().location(), u"/invoices?tab=drafts"_s);
    s->tabBar()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(router().location(), u"/invoices?tab=submissions"_s);
    // The route written by the tab carries no submission id, so the one opened before must not
    // come back.
    EXPECT_EQ(s->submissionView(), nullptr);
}

TEST_F(InvoicesScreenTest, ACompactWindowShowsTheSubmissionFullScreenUntilClosed)
{
    submission(u"SUB-1"_s, u"SUB-1"_s, SubmissionStatus::valid, {document(u"INV-1"_s, LocalDocumentState::valid, u"U1"_s)});
    // 599 and 600 are the two sides of the compact limit: at 599 an open submission covers the
    // screen, at 600 the same route shows it without doing so. Escape, the close button and going
    // back must each end at the list's route.
    resize(599);
    InvoicesScreen *s = open(AppRoutes::submission(u"SUB-1"_s));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->fullScreenSubmission());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(router().location(), u"/invoices?tab=submissions"_s);
    EXPECT_FALSE(s->fullScreenSubmission());

    router().go(AppRoutes::submission(u"SUB-1"_s));
    settle();
    ASSERT_TRUE(s->fullScreenSubmission());
    s->submissionView()->closeButton()->click();
    settle();
    EXPECT_EQ(router().location(), u"/invoices?tab=submissions"_s);

    // The frame's back refused: it closes the submission.
    router().go(AppRoutes::submission(u"SUB-1"_s));
    settle();
    // This call has an effect besides its answer: it returns false and closes the submission. The
    // route therefore changes after the settle, and a second call, with nothing left to close,
    // returns true.
    EXPECT_FALSE(s->mayGoBack());
    settle();
    EXPECT_EQ(router().location(), u"/invoices?tab=submissions"_s);
    EXPECT_TRUE(s->mayGoBack());

    resize(600);
    router().go(AppRoutes::submission(u"SUB-1"_s));
    settle();
    EXPECT_FALSE(s->fullScreenSubmission());
    EXPECT_NE(s->submissionView(), nullptr);
}

TEST_F(InvoicesScreenTest, SelectingFromTheAppBarAndTheCompactSelectionBar)
{
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    // Waits for the drafts to finish loading, so that a disabled button means an empty list and
    // not one still being read.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services().repositories.draftsProvider).isLoading(); }, kBootMs));
    settle();
    EXPECT_FALSE(s->selectButton()->isEnabled()); // no drafts

    draft(1);
    draft(2, false);
    draft(3);
    waitForCounts(3);
    EXPECT_TRUE(s->selectButton()->isEnabled());
    s->selectButton()->click();
    settle();
    EXPECT_TRUE(selection().active());
    EXPECT_EQ(s->selectButton()->text(), u"جارٍ التحديد (Esc)"_s);
    // The same button ends selection mode, so it works as a switch and not just as a start.
    s->selectButton()->click();
    EXPECT_FALSE(selection().active());

    // In a compact window the selection bar takes the app bar's place, and selecting starts from
    // another button.
    resize(599);
    s->compactSelectButton()->click();
    settle();
    ASSERT_TRUE(s->selectionBar()->isVisible());
    EXPECT_FALSE(s->appBar()->isVisible());
    // Three drafts are stored but draft 2 has a problem, so the button offers 2 and picks drafts 1
    // and 3.
    EXPECT_EQ(s->allReadyButton()->text(), u"كل الجاهزة (2)"_s);
    EXPECT_EQ(s->selectionTitle()->text(), u"تم تحديد 0"_s);
    s->allReadyButton()->click();
    settle();
    EXPECT_EQ(selection().selection(), (QSet<QString>{u"draft-1"_s, u"draft-3"_s}));
    EXPECT_EQ(s->selectionTitle()->text(), u"تم تحديد 2"_s);
    // Esc ends the selection first.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(selection().active());
    EXPECT_TRUE(s->appBar()->isVisible());
}

// Each menu item carries a plain value in its data, and the lists below fix both these values and
// their order. The visible texts are not compared, so they may change with the language.
TEST_F(InvoicesScreenTest, TheMenusOfferSixTypesAndTheCsvActions)
{
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    QStringList types;
    for (QAction *a : s->newDocumentMenu()->actions())
        types << a->data().toString();
    EXPECT_EQ(types, (QStringList{u"invoice"_s, u"creditNote"_s, u"debitNote"_s, u"exportInvoice"_s,
                                  u"exportCreditNote"_s, u"exportDebitNote"_s}));
    // Index 1 is the credit note in the order just checked. Triggering it leaves the invoices
    // list, which is why the screen is opened again below.
    s->newDocumentMenu()->actions().at(1)->trigger();
    settle();
    EXPECT_EQ(router().location(), AppRoutes::newDocument(DocumentTypeCode::creditNote));

    s = open();
    // Not filled in: each item says so.
    MessageHost *host = MessageHost::of(s);
    ASSERT_NE(host, nullptr);
    s->csvMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(test::waitUntil([&] { return (host->currentText().value_or(QString())) == (u"غير متاح بعد"_s); }, 2000));

    // The menu calls these handlers through the shared object at the moment an item is triggered.
    // That is why replacing them after the screen was built still takes effect.
    auto actions = c().read(services().invoices.invoiceCsvActionsProvider);
    QStringList ran;
    // Makes a handler that notes its own name and finishes at once. The name is held by value in
    // the stored closure, while ran is held by reference and must stay alive as long as items are
    // triggered.
    const auto recording = [&ran](QString what) {
        return [&ran, what](QWidget *, AppServices &) -> QCoro::Task<> {
            ran << what;
            co_return;
        };
    };
    actions->importInvoices = recording(u"import"_s);
    actions->exportInvoices = recording(u"export"_s);
    actions->submitReadyDrafts = recording(u"submit"_s);
    actions->saveTemplate = recording(u"template"_s);
    QStringList values;
    for (QAction *a : s->csvMenu()->actions()) {
        values << a->data().toString();
        a->trigger();
    }
    settle();
    EXPECT_EQ(values, (QStringList{u"import"_s, u"export"_s, u"submit"_s, u"template"_s}));
    // Equal lists prove that each item runs its own handler, once, and not a neighbour's.
    EXPECT_EQ(ran, values);
}

// The empty states of both tabs speak the language switched to while they are shown.
TEST_F(InvoicesScreenTest, TheEmptyStatesFollowALanguageSwitch)
{
    // Sets Arabic explicitly, so the first switch below is a real change from a known language.
    useLook(Look{true, false});
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    // Takes s by reference, so it reads the screen that s points to at the time of the call, also
    // after s is assigned again below.
    const auto texts = [&] { return visibleTexts(s).join(u'\n'); };
    EXPECT_TRUE(test::waitUntil([&] { return texts().contains(u"لا توجد مسودات"_s); }, kBootMs)) << texts().toStdString();
    useLook(Look{false, false});
    EXPECT_TRUE(texts().contains(u"No drafts"_s)) << texts().toStdString();
    EXPECT_TRUE(texts().contains(u"New invoice"_s)) << texts().toStdString();
    // The Arabic text must be gone as well: finding the English one alone would also pass if both
    // were shown.
    EXPECT_FALSE(texts().contains(u"مسودات"_s)) << texts().toStdString();

    s = open(u"/invoices?tab=submissions"_s);
    EXPECT_TRUE(test::waitUntil([&] { return texts().contains(u"No submissions yet"_s); }, kBootMs)) << texts().toStdString();
    EXPECT_TRUE(texts().contains(u"Select a submission to see its status"_s)) << texts().toStdString();
    useLook(Look{true, false});
    EXPECT_TRUE(texts().contains(u"لا توجد عمليات إرسال بعد"_s)) << texts().toStdString();
    EXPECT_TRUE(texts().contains(u"اختر عملية إرسال لعرض حالتها"_s)) << texts().toStdString();
    // The list moved to the right with no resize.
    MasterDetail *md = s->masterDetail();
    // QRect::right() is left + width - 1, so a pane flush with the right edge of a 1000 px parent
    // ends at 999. After the switch to Arabic the list has to stand there although nothing resized
    // the window.
    EXPECT_EQ(md->listPane()->geometry().right(), md->width() - 1);
}

TEST_F(InvoicesScreenTest, TheSubmissionsListAndItsBadges)
{
    submission(u"A"_s, u"A"_s, SubmissionStatus::inProgress, {document(u"INV-1"_s, LocalDocumentState::valid, u"U1"_s)});
    submission(u"B"_s, u"B"_s, SubmissionStatus::partiallyValid,
               {document(u"INV-2"_s, LocalDocumentState::valid, u"U2"_s),
                document(u"INV-3"_s, LocalDocumentState::invalid, u"U3"_s)});
    InvoicesScreen *s = open(AppRoutes::invoices + u"?tab=submissions"_s);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return (s->submissionModel()->rowCount()) == (2); }, kBootMs));
    QStringList titles;
    // Both submissions are stamped with the time they were stored, which may be the same instant.
    // The rows are therefore found by title and not by an assumed position.
    for (int i = 0; i < 2; ++i)
        titles << s->submissionModel()->index(i).data().toString();
    // A submission's title joins the internal ids of its documents, here INV-2 and INV-3.
    EXPECT_TRUE(titles.contains(u"INV-2, INV-3"_s));
    // Emits the view's signal directly, so this checks what a click leads to without depending on
    // where the row is drawn.
    s->submissionList()->clicked(s->submissionModel()->index(titles.indexOf(u"INV-1"_s)));
    settle();
    EXPECT_EQ(router().location(), AppRoutes::submission(u"A"_s));
}

// ---- drafts list

TEST_F(InvoicesScreenTest, RowsGesturesAndTheirMenu)
{
    const QString ready = draft(1);
    const QString broken = draft(2, false);
    const QString sent = draft(3, true, DraftStatus::submitted);
    // Two are counted, as the submitted draft is left out, yet the list below still shows all
    // three rows.
    waitForCounts(2);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    DraftList *list = s->draftList();
    // Checks the model's signals and indexes for consistency while the test runs. In this mode a
    // breach is logged as a warning and does not fail the test by itself.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(list->model()->rowCount(), 3);

    // The first entry depends on the draft: select for a ready one, open for a sent one, and
    // neither for one with problems. Copy and delete are offered for all three.
    EXPECT_EQ(list->menuValues(ready), (QStringList{u"select"_s, u"copy"_s, u"delete"_s}));
    EXPECT_EQ(list->menuValues(sent), (QStringList{u"open"_s, u"copy"_s, u"delete"_s}));
    EXPECT_EQ(list->menuValues(broken), (QStringList{u"copy"_s, u"delete"_s}));

    // A long press on a draft with problems does nothing; its tap opens it.
    list->longPress(broken);
    EXPECT_FALSE(selection().active());
    list->longPress(ready);
    EXPECT_EQ(selection().selection(), (QSet<QString>{ready}));
    // While selecting, a tap on a ready draft toggles it, here off again, and does not open it. A
    // tap on the broken one goes to its editor.
    list->tap(ready);
    EXPECT_EQ(selection().selection(), QSet<QString>());
    list->tap(broken);
    settle();
    EXPECT_EQ(router().location(), AppRoutes::draft(broken));

    s = open();
    runTask(s->draftList()->menuAction(sent, u"open"_s));
    settle();
    // SUB-3 comes from the status update in draft(). No such submission is stored, so just the
    // route is checked.
    EXPECT_EQ(router().location(), AppRoutes::submission(u"SUB-3"_s));
    s = open();
    runTask(s->draftList()->menuAction(ready, u"copy"_s));
    settle();
    EXPECT_EQ(router().location(), AppRoutes::copyDraft(ready));
}

// In selection mode the checkbox of a draft that cannot be selected is disabled: a click on it
// opens no editor, and says why where the draft has problems. A click beside it still opens it.
TEST_F(InvoicesScreenTest, AClickOnADisabledCheckboxOpensNothing)
{
    draft(1);
    const QString broken = draft(2, false);
    const QString sent = draft(3, true, DraftStatus::submitted);
    waitForCounts(2);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    selection().start();
    settle();
    QListView *view = s->draftList()->listView();
    auto *delegate = qobject_cast<DraftRowDelegate *>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Finds the centre of a draft's checkbox: id to row, row to its rectangle, then the part the
    // delegate reserves at the leading edge. Asking the delegate keeps this right in both writing
    // directions. The result is in viewport coordinates, so the clicks go to viewport() and not to
    // the view.
    const auto box = [&](const QString &id) {
        return delegate->leadingRect(view->visualRect(s->draftList()->model()->index(s->draftList()->model()->rowOf(id), 0))).center();
    };
    const QString location = router().location();

    // Clears a tooltip that may be left from before, so that a visible one can only come from the
    // next click.
    QToolTip::hideText();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box(broken));
    settle();
    EXPECT_EQ(router().location(), location);
    EXPECT_EQ(selection().selection(), QSet<QString>());
    EXPECT_TRUE(QToolTip::isVisible());
    // The name keeps its own direction inside the sentence, whatever marks isolate it.
    const QString why = QToolTip::text();
    EXPECT_TRUE(why.startsWith(u"لا يمكن تحديد "_s) && why.contains(u"INV-2"_s) && why.endsWith(u": أصلح مشكلاتها أولًا"_s))
        << why.toStdString();
    QToolTip::hideText();

    // The sent draft cannot be selected either, but it has no problems to name, so the click is
    // swallowed without a tooltip.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box(sent));
    settle();
    EXPECT_EQ(router().location(), location);
    EXPECT_FALSE(QToolTip::isVisible());

    // The middle of the row lies outside the checkbox, so this click counts as a tap on the draft
    // and opens its editor.
    const QRect row = view->visualRect(s->draftList()->model()->index(s->draftList()->model()->rowOf(broken), 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    settle();
    EXPECT_EQ(router().location(), AppRoutes::draft(broken));
}

TEST_F(InvoicesScreenTest, APressHeldHalfASecondSelectsAReadyDraft)
{
    draft(1);
    waitForCounts(1);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    QListView *view = s->draftList()->listView();
    const QPoint centre = view->visualRect(view->model()->index(0, 0)).center();
    // The clock starts before the press, so the measured time cannot be shorter than the time the
    // button was held.
    QElapsedTimer held;
    held.start();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre);
    // Read straight after the press, with no events processed in between: the press alone must not
    // select.
    EXPECT_FALSE(selection().active());
    EXPECT_TRUE(test::waitUntil([&] { return selection().active(); }, 10000));
    // Not before half a second (a coarse timer may fire up to 5 % early), however slow the machine.
    EXPECT_GE(held.elapsed(), 475);
    // The release after a long press must not count as a tap too, since that would toggle the
    // draft off again.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(selection().selection(), (QSet<QString>{u"draft-1"_s}));
}

TEST_F(InvoicesScreenTest, ASelectedRowsTintFadesInAndOutOverTwoHundredMilliseconds)
{
    const QString id = draft(1);
    waitForCounts(1);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    auto *rows = qobject_cast<DraftRowDelegate *>(s->draftList()->listView()->itemDelegate());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->tint(id), 0);

    // The first pass selects the draft and waits for a tint of 1, the second takes it out and
    // waits for 0, so both directions are timed in the same way.
    for (const qreal to : {1.0, 0.0}) {
        QElapsedTimer clock;
        clock.start();
        if (to == 1)
            selection().start(id);
        else
            selection().toggle(id);
        // No events have run since the change, so a tint already at its target would mean it had
        // jumped instead of fading.
        EXPECT_NE(rows->tint(id), to);
        EXPECT_TRUE(test::waitUntil([&] { return rows->tint(id) == to; }, 5000));
        // 200 ms less 5 % for a timer that fires early is 190. The upper limit of 5 s is wide, so
        // a slow machine does not fail this.
        EXPECT_GE(clock.elapsed(), 190) << to;
    }

    // A fade turned back at once goes back from where it stood, not from the far end.
    selection().toggle(id);
    selection().toggle(id);
    // On and off again with no events between them leaves the tint close to 0. Had the way back
    // started from the far end, it would read close to 1 here.
    EXPECT_LT(rows->tint(id), 0.5);
    EXPECT_TRUE(test::waitUntil([&] { return rows->tint(id) == 0; }, 5000));
}

TEST_F(InvoicesScreenTest, TheSelectionHeaderFromSevenHundredTwentyPixelsAndSelectAll)
{
    // Drafts 2 and 4 get a problem, so 1, 3 and 5 are the ones that can be selected.
    for (int i = 1; i <= 5; ++i)
        draft(i, i != 2 && i != 4);
    waitForCounts(5);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    selection().start();
    settle();
    DraftList *list = s->draftList();
    // The card stands 24 px in from each side, inside a 1 px outline.
    list->setFixedWidth(700 + 50);
    // The extra 50 is 2 x 24 for the margins and 2 x 1 for the outline, so the card's inside is
    // 700 wide here. The wait lets the event loop deliver the resize before the width is judged.
    QTest::qWait(1);
    settle();
    EXPECT_FALSE(list->wide());
    EXPECT_FALSE(list->selectionHeader()->isVisible());
    // 770 - 50 leaves exactly 720, so this shows that the limit itself already counts as wide.
    list->setFixedWidth(720 + 50);
    QTest::qWait(1);
    settle();
    EXPECT_TRUE(list->wide());
    EXPECT_TRUE(list->selectionHeader()->isVisible());

    DraftSelectionHeader *header = list->selectionHeader();
    // Selecting all means all that can be selected. The box is fully checked with three of five
    // drafts, as the two with problems do not hold it at a partial state.
    header->toggleAll();
    settle();
    EXPECT_EQ(selection().selection(), (QSet<QString>{u"draft-1"_s, u"draft-3"_s, u"draft-5"_s}));
    EXPECT_EQ(header->selectAllBox()->checkState(), Qt::Checked);
    EXPECT_EQ(header->deleteButton()->text(), u"حذف 3"_s);
    header->toggleAll();
    settle();
    EXPECT_EQ(selection().selection(), QSet<QString>());
    // Clearing the selection does not leave selection mode; the user can go on picking.
    EXPECT_TRUE(selection().active());
    // Takes back the fixed width, which would otherwise hold the list at 770 whatever the window
    // does.
    list->setMinimumWidth(0);
    list->setMaximumWidth(QWIDGETSIZE_MAX);
}

TEST_F(InvoicesScreenTest, CtrlEnterSendsTheSelectionAndOpensThePanelAndAHiddenRunEndsWithAToast)
{
    draft(1);
    draft(2);
    waitForCounts(2);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    // Starts selection mode and fills it in one step, with no clicks on the rows.
    selection().selectAll({u"draft-1"_s, u"draft-2"_s});
    settle();
    EXPECT_EQ(s->draftList()->sendBar()->sendButton()->text().trimmed(), u"إرسال 2"_s);

    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    // The run starts asynchronously, so it is waited for and not read straight after the key
    // press. By then the selection has already ended.
    EXPECT_TRUE(test::waitUntil([&] { return bool(runs().run().has_value()); }, kBootMs));
    EXPECT_FALSE(selection().active());
    // The panel is found by its object name, as the screen opens the dialog itself and returns no
    // pointer to it.
    EXPECT_TRUE(test::waitUntil([&] { return bool(window->findChild<ModalDialog *>(u"signAndSendDialog"_s) != nullptr); }, 2000));
    auto *dialog = window->findChild<ModalDialog *>(u"signAndSendDialog"_s);
    EXPECT_LE(dialog->width(), 560);
    // The preprod authority is not reachable here: the run ends, then the panel closes.
    EXPECT_TRUE(test::waitUntil([&] { return bool(runs().run() && runs().run()->finished()); }, 60000));
    auto *panel = dialog->findChild<SignAndSendPanel *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->content()->title, u"لم تُرسل"_s);
    dialog->findChild<QPushButton *>(u"panelSecondary"_s)->click();
    EXPECT_TRUE(test::waitUntil([&] { return !runs().run().has_value(); }, 2000)); // a finished run's panel dismisses it
}

TEST_F(InvoicesScreenTest, AHiddenRunShowsItsBarAndEndsWithAToastAShownOneWithNone)
{
    draft(1);
    waitForCounts(1);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    MessageHost *host = MessageHost::of(s);
    ASSERT_NE(host, nullptr);
    // A run made by hand and set on the controller, so nothing is sent. The list looks at its
    // visible flag and its number of drafts, which is why the same draft can stand in three times
    // for the text about 3 invoices.
    SendRun running;
    InvoiceDraft one;
    one.id = u"draft-9"_s;
    one.documentVersion = u"1.0"_s;
    running.drafts = {one, one, one};
    running.visible = false;
    runs().setRun(running);
    settle();
    DraftRunningBar *bar = s->draftList()->runningBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), u"جارٍ توقيع 3 فواتير وإرسالها…"_s);

    // The send command waits for the run.
    selection().selectAll({u"draft-1"_s});
    settle();
    EXPECT_FALSE(s->draftList()->sendBar()->sendButton()->isEnabled());
    // The shortcut must be refused like the button. A new run from this selection would hold 1
    // draft, so 3 shows that the old one was left in place.
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_EQ(runs().run()->drafts.size(), 3);
    selection().end();

    // The same run with an end time. The change from a running to a finished run is what brings
    // the message and hides the bar.
    SendRun ended = running;
    ended.finishedAt = Clock::system().now();
    runs().setRun(ended);
    settle();
    EXPECT_TRUE(test::waitUntil([&] { return (host->currentText().value_or(QString())) == (u"لم تُرسل"_s); }, 2000));
    EXPECT_FALSE(bar->isVisible());
    // Removes the message, so that the next check for no message does not find this one.
    host->dismiss();

    // One that ends while its panel is shown says nothing in the list.
    running.visible = true;
    runs().setRun(running);
    settle();
    EXPECT_FALSE(bar->isVisible());
    ended.visible = true;
    runs().setRun(ended);
    settle();
    // There is no event to wait for when nothing should happen, so a late message gets 50 ms to
    // appear.
    QTest::qWait(50);
    EXPECT_FALSE(host->currentText().has_value());

    // A hidden one that ends while the user is in another section is announced there too.
    running.visible = false;
    // The run is set before leaving the section, so that its end falls while the list is hidden.
    runs().setRun(running);
    router().go(AppRoutes::dashboard);
    settle();
    ASSERT_FALSE(s->draftList()->isVisible());
    ended.visible = false;
    runs().setRun(ended);
    settle();
    EXPECT_TRUE(test::waitUntil([&] { return (host->currentText().value_or(QString())) == (u"لم تُرسل"_s); }, 2000));
}

TEST_F(InvoicesScreenTest, TheBulkDeleteKeepsDraftsBeingSent)
{
    draft(1);
    draft(2);
    draft(3, true, DraftStatus::submitting);
    waitForCounts(2);
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    // Set directly, so the selection can hold draft 3 although it is being sent and its menu
    // offers no delete.
    selection().selectAll({u"draft-1"_s, u"draft-3"_s});
    settle();
    EXPECT_FALSE(s->draftList()->menuValues(u"draft-3"_s).contains(u"delete"_s));

    // The deletion runs up to its question and waits there for an answer. The task is kept and
    // finished with runTask only after the click: waiting for it first would wait for a dialog
    // that nobody answers.
    auto deleting = deleteSelectedDrafts(s, services());
    EXPECT_TRUE(test::waitUntil([&] { return bool(window->findChild<QDialog *>(u"confirmDialog"_s) != nullptr); }, 2000));
    auto *confirm = window->findChild<QDialog *>(u"confirmDialog"_s);
    // The question counts what will really be deleted: one draft, though two are selected. The
    // message at the end names the one that was kept.
    EXPECT_EQ(confirm->windowTitle(), u"حذف مسودة واحدة؟"_s);
    confirm->findChild<QPushButton *>(u"action"_s)->click();
    runTask(std::move(deleting));
    settle();
    auto drafts = c().read(services().repositories.draftRepositoryProvider);
    EXPECT_FALSE(runTask(drafts->find(u"draft-1"_s)));
    EXPECT_TRUE(runTask(drafts->find(u"draft-3"_s)));
    EXPECT_FALSE(selection().active());
    EXPECT_TRUE(test::waitUntil([&] { return (MessageHost::of(s)->currentText().value_or(QString())) == (u"لم تُحذف لأنها قيد الإرسال: 1"_s); }, 2000));

    // A cancelled delete changes nothing and keeps selection mode.
    selection().selectAll({u"draft-2"_s});
    auto cancelled = deleteSelectedDrafts(s, services());
    EXPECT_TRUE(test::waitUntil([&] { return bool(window->findChild<QDialog *>(u"confirmDialog"_s) != nullptr); }, 2000));
    window->findChild<QDialog *>(u"confirmDialog"_s)->findChild<QPushButton *>(u"cancel"_s)->click();
    runTask(std::move(cancelled));
    EXPECT_TRUE(runTask(drafts->find(u"draft-2"_s)));
    EXPECT_TRUE(selection().active());
}

// The database refuses to delete one draft: the row menu and the bulk delete show the failure,
// the bulk delete stops at that draft and selection mode stays.
TEST_F(InvoicesScreenTest, AFailedDeletionShowsTheFailureAndTheBulkDeleteStopsThere)
{
    for (int i = 1; i <= 3; ++i)
        draft(i);
    waitForCounts(3);
    auto database = c().read(services().root.appDatabaseProvider);
    // SQLite runs this before each delete on drafts, and RAISE(ABORT) makes the statement fail
    // with an error. The condition limits it to draft 2, so drafts 1 and 3 can still be deleted.
    runTask(database->execute(u"CREATE TRIGGER keep_draft_2 BEFORE DELETE ON drafts WHEN old.id = 'draft-2' "
                              "BEGIN SELECT RAISE(ABORT, 'draft-2 is kept'); END"_s));
    InvoicesScreen *s = open();
    ASSERT_NE(s, nullptr);
    MessageHost *host = MessageHost::of(s);
    ASSERT_NE(host, nullptr);
    auto drafts = c().read(services().repositories.draftRepositoryProvider);
    // Waits for the question and accepts it. The second lookup guards the click, so a dialog that
    // does not come is reported as a failure and does not end in a null pointer.
    const auto confirm = [&] {
        EXPECT_TRUE(test::waitUntil([&] { return window->findChild<QDialog *>(u"confirmDialog"_s) != nullptr; }, 2000));
        if (auto *dialog = window->findChild<QDialog *>(u"confirmDialog"_s))
            dialog->findChild<QPushButton *>(u"action"_s)->click();
    };

    auto fromMenu = s->draftList()->menuAction(u"draft-2"_s, u"delete"_s);
    confirm();
    runTask(std::move(fromMenu));
    EXPECT_TRUE(test::waitUntil([&] { return host->currentText().has_value(); }, 2000));
    // Kept to check at the end that the bulk delete shows the same words as the row menu.
    const QString failure = host->currentText().value_or(QString());
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_TRUE(runTask(drafts->find(u"draft-2"_s)));
    // Without this the last check could be met by the message still standing from the menu's
    // delete.
    host->dismiss();

    // The list's order is newest first: draft 3 goes, draft 2 stops the rest.
    selection().selectAll({u"draft-1"_s, u"draft-2"_s, u"draft-3"_s});
    settle();
    auto bulk = deleteSelectedDrafts(s, services());
    confirm();
    runTask(std::move(bulk));
    EXPECT_FALSE(runTask(drafts->find(u"draft-3"_s)));
    EXPECT_TRUE(runTask(drafts->find(u"draft-2"_s)));
    // Draft 1 had no obstacle of its own. It is still there because the round ended at draft 2.
    EXPECT_TRUE(runTask(drafts->find(u"draft-1"_s)));
    EXPECT_TRUE(selection().active());
    EXPECT_TRUE(test::waitUntil([&] { return host->currentText() == failure; }, 2000));
}

// ---- submission view

TEST_F(InvoicesScreenTest, TheSubmissionViewShowsEachKindOfStoredSubmission)
{
    // One detail has a target and no path, the other has both. The lines expected below show the
    // target in brackets for the first and the path for the second.
    EtaErrorInfo refusal;
    refusal.details = {EtaErrorInfo{u"CF321"_s, u"Receiver id is invalid"_s, u"receiver"_s, std::nullopt, {}},
                       EtaErrorInfo{u"CF100"_s, u"Bad code"_s, u"item"_s, u"lines[0].itemCode"_s, {}}};
    submission(u"local-1"_s, std::nullopt, SubmissionStatus::unknown, {document(u"INV-9"_s, LocalDocumentState::unknown)});
    // A refused, a valid and an invalid document. Two of them have a uuid and can be opened (INV-2
    // and INV-3), and two failed and can be edited and sent again (INV-1 and INV-3), which gives
    // the two 2s in the table below.
    submission(u"S-2"_s, u"S-2"_s, SubmissionStatus::invalid,
               {document(u"INV-1"_s, LocalDocumentState::notAccepted, std::nullopt, u"d1"_s, refusal),
                document(u"INV-2"_s, LocalDocumentState::valid, u"U2"_s, u"d2"_s),
                document(u"INV-3"_s, LocalDocumentState::invalid, u"U3"_s, u"d3"_s)});
    struct Case
    {
        QString id;
        bool unknownCard;
        int openButtons;
        int editButtons;
        QStringList errors;
    };
    const std::vector<Case> cases{
        {u"local-1"_s, true, 0, 0, {}},
        {u"S-2"_s, false, 2, 2, {u"CF321  Receiver id is invalid  (receiver)"_s, u"CF100  Bad code  (lines[0].itemCode)"_s}},
    };
    for (const Case &k : cases) {
        InvoicesScreen *s = open(AppRoutes::submission(k.id));
        ASSERT_NE(s, nullptr);
        SubmissionView *view = s->submissionView();
        ASSERT_NE(view, nullptr);
        // The body is made once the submission has been read, so it can still be null right after
        // opening.
        EXPECT_TRUE(test::waitUntil([&] { return bool(view->body() != nullptr); }, kBootMs));
        QWidget *body = view->body();
        EXPECT_EQ(body->findChild<QWidget *>(u"outcomeUnknown"_s) != nullptr, k.unknownCard) << k.id.toStdString();
        EXPECT_EQ(body->findChildren<QPushButton *>(u"openDocument"_s).size(), k.openButtons) << k.id.toStdString();
        EXPECT_EQ(body->findChildren<QPushButton *>(u"editResubmit"_s).size(), k.editButtons) << k.id.toStdString();
        QStringList errors;
        // Error lists may stand under several documents; their lines are joined in the order
        // findChildren returns the lists.
        for (EtaErrorList *list : body->findChildren<EtaErrorList *>())
            errors << list->lines();
        EXPECT_EQ(errors, k.errors) << k.id.toStdString();
        save(u"invoices-submission-"_s + k.id);
    }
    // The unknown outcome's search goes to the documents by the first internal id.
    InvoicesScreen *s = open(AppRoutes::submission(u"local-1"_s));
    EXPECT_TRUE(test::waitUntil([&] { return bool(s->submissionView()->body() != nullptr); }, kBootMs));
    s->submissionView()->body()->findChild<QPushButton *>(u"searchByInternalId"_s)->click();
    settle();
    EXPECT_EQ(router().location(), u"/documents?internalId=INV-9"_s);

    // A missing submission.
    s = open(AppRoutes::submission(u"gone"_s));
    EXPECT_TRUE(test::waitUntil([&] { return bool(s->submissionView()->body() != nullptr); }, kBootMs));
    // For an id that is not stored the body is itself the empty view, so it is cast and not
    // searched for a child.
    auto *empty = qobject_cast<EmptyView *>(s->submissionView()->body());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), u"غير موجود لدى مصلحة الضرائب."_s);
}

TEST_F(InvoicesScreenTest, CheckNowSpinsAndAFailureShowsItsSentence)
{
    submission(u"S-1"_s, u"S-1"_s, SubmissionStatus::inProgress, {document(u"INV-1"_s, LocalDocumentState::submitted, u"U1"_s)});
    InvoicesScreen *s = open(AppRoutes::submission(u"S-1"_s));
    SubmissionView *view = s->submissionView();
    ASSERT_NE(view, nullptr);
    // The check runs up to its first wait before the call returns, so the busy state can be read
    // here with no events processed. runTask then carries it to its end, which must free the
    // button after a failure too.
    auto checking = view->checkNow();
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(view->checkButton()->isEnabled());
    runTask(std::move(checking));
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(view->checkButton()->isEnabled());
    // Preprod is not reachable here: the poll's failure is shown in words.
    EXPECT_TRUE(test::waitUntil([&] { return bool(MessageHost::of(view)->currentText().has_value()); }, 20000));
}

// ---- against the fake authority on loopback

const QString kSubmissionPath = u"/api/v1.0/documentsubmissions/"_s;

// Runs the same screen against a server in this process, so that polls get answers a test chooses
// and the requests can be read back.
class InvoicesAuthorityTest : public InvoicesScreenTest
{
protected:
    // Replaces the base set-up and does not call it, as the app must first boot without its usual
    // connection. The credentials are the same on both sides. The connection is saved, then the
    // provider is invalidated and loaded again so that it picks up the saved one, and at the end
    // the router works out its location anew.
    void SetUp() override
    {
        authority.setClientCredentials(u"id"_s, u"secret"_s);
        boot(false);
        auto repository = c().read(services().data.connectionRepositoryProvider);
        const QUrl url(authority.url());
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(url, url), {u"id"_s, u"secret"_s}, std::nullopt}));
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        router().refresh();
        settle();
    }

    // A submission the authority is still validating, sent `minutesAgo` minutes ago.
    void inProgress(const QString &id, int minutesAgo)
    {
        LocalSubmission s;
        s.id = id;
        s.submissionId = id;
        s.environmentKey = c().read(services().data.environmentKeyProvider);
        s.submittedAt = Clock::system().nowUtc().addSecs(-60 * minutesAgo);
        s.overallStatus = SubmissionStatus::inProgress;
        s.documents = {document(u"INV-"_s + id, LocalDocumentState::submitted, u"U-"_s + id)};
        runTask(c().read(services().repositories.submissionRepositoryProvider)->saveLocal(s));
    }

    // The ids asked for, in the order the requests arrived and with repeats. Requests to other
    // paths are passed over, so GET /api/v1.0/documentsubmissions/NEW gives NEW.
    QStringList polled() const
    {
        QStringList ids;
        for (const RecordedRequest &r : authority.requests())
            if (r.method == u"GET"_s && r.path.startsWith(kSubmissionPath))
                ids << r.path.mid(kSubmissionPath.size());
        return ids;
    }

    // Reads from the repository and not from the view, so it shows what a poll has really saved.
    // It is empty for an unknown id.
    std::optional<LocalSubmission> stored(const QString &id)
    {
        return runTask(c().read(services().repositories.submissionRepositoryProvider)->findLocal(id));
    }

    // The order matters: api is built on authority, so authority has to be declared first, which
    // also makes it the last of the two to be destroyed.
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
};

// With a tracker whose background loops never poll, every poll the authority sees is the refresh's.
class InvoicesRefreshTest : public InvoicesAuthorityTest
{
protected:
    // The override is put in place before the inherited set-up boots the app, so that the tracker
    // is built this way from the start.
    void SetUp() override
    {
        entries = [](AppServices &a) {
            return std::vector<Override>{a.signing.submissionTrackerProvider.overrideWithBuilder([&a](auto &s) {
                SubmissionTracker::Timing timing = SubmissionTracker::Timing::system();
                // Ignores the time asked for and returns only when the tracker is disposed of. A
                // background loop that waits therefore stays asleep for the whole test, while a
                // poll asked for directly does not pass through here. The other timings keep their
                // system values.
                timing.interruptibleWait = [](std::chrono::milliseconds, QFuture<void> disposed) -> QCoro::Task<> {
                    co_await disposed;
                };
                auto tracker = std::make_shared<SubmissionTracker>(
                    s.watch(a.data.environmentKeyProvider), s.watch(a.data.notificationRepositoryProvider),
                    s.watch(a.repositories.submissionRepositoryProvider), *s.watch(a.root.clockProvider), timing);
                // The callback holds a weak pointer, so it does not itself keep the tracker alive,
                // and it does nothing if the tracker has already gone.
                std::weak_ptr<SubmissionTracker> weak = tracker;
                s.onDispose([weak] {
                    if (auto t = weak.lock())
                        t->dispose();
                });
                return tracker;
            })};
        };
        InvoicesAuthorityTest::SetUp();
    }
};

// The screen's refresh polls each submission still being validated, one after another and newest
// first; a failing poll ends the round and shows its failure.
TEST_F(InvoicesRefreshTest, RefreshPollsTheTrackedSubmissionsNewestFirstAndStopsAtAFailure)
{
    // Stored oldest first, so polls in the order NEW, MID, OLD cannot simply follow the order of
    // storing.
    inProgress(u"OLD"_s, 30);
    inProgress(u"MID"_s, 20);
    inProgress(u"NEW"_s, 10);
    InvoicesScreen *s = open(AppRoutes::invoices + u"?tab=submissions"_s);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return s->submissionModel()->rowCount() == 3; }, kBootMs));
    MessageHost *host = MessageHost::of(s);
    ASSERT_NE(host, nullptr);
    // The answer stays InProgress, so all three are still being validated after the first round
    // and are due again in the second.
    api.setReply(FakeInvoicingApi::Endpoint::submission,
                 FakeReply::json(200, {{"overallStatus", "InProgress"}, {"documentSummary", nlohmann::ordered_json::array()}}));

    authority.clearRequests();
    runTask(s->refresh());
    EXPECT_EQ(polled(), (QStringList{u"NEW"_s, u"MID"_s, u"OLD"_s}));
    EXPECT_FALSE(host->currentText().has_value());
    ASSERT_TRUE(stored(u"OLD"_s));
    // The oldest is polled last, so its saved check time shows that the round went through to its
    // end.
    EXPECT_TRUE(stored(u"OLD"_s)->lastCheckedAt.has_value());

    // Gives this one submission an answer of its own, while the others keep the reply set above.
    // The path is a regular expression, hence the escaped dot.
    authority.route(u"GET"_s, u"/api/v1\\.0/documentsubmissions/MID"_s, [](const RecordedRequest &) {
        return FakeReply::json(404, {{"error", {{"code", "NotFound"}, {"message", "Submission not found"}}}});
    });
    authority.clearRequests();
    runTask(s->refresh());
    // OLD is missing because the failure at MID ended the round before its turn.
    EXPECT_EQ(polled(), (QStringList{u"NEW"_s, u"MID"_s}));
    EXPECT_TRUE(test::waitUntil([&] { return host->currentText().has_value(); }, 2000));
}

// A background poll of the open submission that fails shows its error on the submission, until a
// later poll that succeeds clears it.
TEST_F(InvoicesAuthorityTest, AFailingBackgroundPollShowsItsErrorUntilALaterSuccessClearsIt)
{
    inProgress(u"S-1"_s, 1);
    api.setReply(FakeInvoicingApi::Endpoint::submission,
                 FakeReply::json(404, {{"error", {{"code", "NotFound"}, {"message", "Submission not found"}}}}));
    InvoicesScreen *s = open(AppRoutes::submission(u"S-1"_s));
    ASSERT_NE(s, nullptr);
    SubmissionView *view = s->submissionView();
    ASSERT_NE(view, nullptr);
    // Looks the banner up afresh on each call, since the view may replace its body when the
    // submission changes and a kept pointer could then dangle. A body not made yet counts as no
    // banner.
    const auto banner = [&]() -> InfoBanner * {
        return view->body() ? view->body()->findChild<InfoBanner *>(u"trackingError"_s) : nullptr;
    };
    // The first poll comes two seconds after the view starts following the submission.
    // Under load the view may still be laying out its new body when the banner is made.
    EXPECT_TRUE(test::waitUntil([&] { return banner() != nullptr && banner()->isVisible(); }, kBootMs));
    // The first half guards the second: the error is read only if the submission is there. It
    // proves that the error is stored and not just shown.
    ASSERT_TRUE(stored(u"S-1"_s) && stored(u"S-1"_s)->trackingError);

    api.setReply(FakeInvoicingApi::Endpoint::submission,
                 FakeReply::json(200, {{"overallStatus", "InProgress"}, {"documentSummary", nlohmann::ordered_json::array()}}));
    // Requires a body as well, so that a moment without one is not taken for an error that was
    // cleared.
    EXPECT_TRUE(test::waitUntil([&] { return view->body() && banner() == nullptr; }, kBootMs));
    EXPECT_FALSE(stored(u"S-1"_s)->trackingError);
    // One poll that failed and one that succeeded make at least two; more may have come while
    // waiting.
    EXPECT_GE(polled().size(), 2);
}

// ---- screenshots and contrast

TEST_F(InvoicesScreenTest, EveryLabelReadsInEveryLookAndWidth)
{
    // Drafts 3 and 6 get a problem and draft 5 is already submitted, so five of the six are
    // counted and the list shows each kind of row.
    for (int i = 1; i <= 6; ++i)
        draft(i, i % 3 != 0, i == 5 ? DraftStatus::submitted : DraftStatus::draft);
    waitForCounts(5);
    EtaErrorInfo refusal;
    refusal.details = {EtaErrorInfo{u"CF321"_s, u"Receiver id is invalid"_s, u"receiver"_s, std::nullopt, {}}};
    submission(u"S-1"_s, u"S-1"_s, SubmissionStatus::invalid,
               {document(u"INV-1"_s, LocalDocumentState::notAccepted, std::nullopt, u"draft-1"_s, refusal),
                document(u"INV-2"_s, LocalDocumentState::valid, u"U2"_s, u"draft-2"_s)});
    // 4 looks, 3 widths and 2 places give 24 pictures whose labels are measured. The selecting
    // state adds 12 more that are saved but not measured.
    for (const Look &look : kScreenLooks) {
        useLook(look);
        for (int width : {599, 600, 1280}) {
            resize(width, 800);
            for (const QString &where : {AppRoutes::invoices, AppRoutes::submission(u"S-1"_s)}) {
                open(where);
                QTest::qWait(50);
                const QString name = u"%1 %2 %3"_s.arg(where, look.suffix()).arg(width);
                // The labels are measured in the same picture they are drawn in, so the colours
                // compared are the ones on the screen.
                const QImage image = window->grab().toImage();
                for (const DrawnLabel &d : drawnLabels(window.get(), image)) {
                    // 4.5 is the least contrast that WCAG level AA accepts for text of normal
                    // size.
                    EXPECT_GE(d.inkRatio, 4.5) << name.toStdString() << ": \"" << d.text.toStdString() << "\"";
                }
                save(u"invoices-%1-%2-%3"_s.arg(where.contains(u"submission"_s) ? u"submissions"_s : u"drafts"_s)
                         .arg(width)
                         .arg(look.suffix()));
            }
            open();
            selection().selectAll({u"draft-1"_s, u"draft-2"_s});
            settle();
            save(u"invoices-selecting-%1-%2"_s.arg(width).arg(look.suffix()));
            // Ends the selection, so the next width starts from the plain list.
            selection().end();
        }
    }
}

// The screen hands the list its watched submissions on every change of the drafts or their counts:
// only another list or another open submission resets the rows (a reset loses the list's place).
TEST(SubmissionListModelTest, OnlyAnotherListOrOpenSubmissionResetsTheRows)
{
    LocalSubmission one;
    one.id = u"s1"_s;
    LocalSubmission two = one;
    two.id = u"s2"_s;
    const QList<LocalSubmission> list{one, two};
    QList<LocalSubmission> equalCopy = list;
    // Gives the copy its own storage: the values stay equal but the data is no longer shared with
    // list. The table below expects a reset for it, while a copy that still shares its data, with
    // the same submission open, must not cause one.
    equalCopy.detach();
    struct Case
    {
        const char *name;
        QList<LocalSubmission> next;
        std::optional<QString> open;
        bool resets;
    };
    const Case cases[] = {
        {"the same list", list, u"s1"_s, false},
        {"an equal list read again", equalCopy, u"s1"_s, true},
        {"another open submission", list, u"s2"_s, true},
        {"no open submission", list, std::nullopt, true},
        {"another list", QList<LocalSubmission>{two}, u"s1"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SubmissionListModel model;
        QAbstractItemModelTester tester(&model);
        // The first call fills the model before the spy exists, so only the second call's reset is
        // counted.
        model.setSubmissions(list, u"s1"_s);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setSubmissions(c.next, c.open);
        EXPECT_EQ(resets.size(), c.resets ? 1 : 0);
        EXPECT_EQ(model.rowCount(), c.next.size());
        // Row 0 is open only if its id is the open one. With list and s2 open, row 0 is s1 and the
        // answer is false; with no open submission the comparison is false for any id.
        EXPECT_EQ(model.isOpen(0), c.open == c.next.first().id);
    }
}

} // namespace
} // namespace ravlo::test
