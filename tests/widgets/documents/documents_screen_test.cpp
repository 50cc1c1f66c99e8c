#include "documents_fixture.h"

#include "presentation/features/documents/view/document_filters.h"
#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/layout/master_detail.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/state_views.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace ravlo::test {
namespace {

class DocumentsScreenTest : public DocumentsFixture
{
};

TEST_F(DocumentsScreenTest, RoutePresetsReplaceTheQueryOnlyWhenTheyNameSomething)
{
    script = [](const RecordedRequest &, int) { return page(docs(3)); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitIdle();
    screen->searchField()->edit()->setText(u"typed"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value() && value()->search == u"typed"_s; }, kBootMs));
    waitIdle();

    struct Case
    {
        const char *name;
        QString query;
        std::optional<DocumentStatus> status;
        std::optional<DocumentDirection> direction;
        bool applies;
    };
    const std::vector<Case> cases{
        {"status and direction", u"?status=invalid&direction=sent"_s, DocumentStatus::invalid, DocumentDirection::sent, true},
        {"capital status alone", u"?status=Valid"_s, {}, {}, false},
        {"direction in capitals", u"?direction=RECEIVED"_s, {}, DocumentDirection::received, true},
        {"direction with separators", u"?direction=%20-se_nt-%20"_s, {}, DocumentDirection::sent, true},
    };
    for (const Case &k : cases) {
        // A filter of the user's own, which a preset drops.
        runTask(screen->controller()->apply(value()->query.copyWith({.documentType = std::optional(DocumentTypeCode::debitNote)})));
        const int before = int(searches().size());
        router().go(AppRoutes::documents + k.query);
        settle();
        waitIdle();
        if (!k.applies) {
            EXPECT_EQ(searches().size(), before) << k.name;
            EXPECT_EQ(value()->query.documentType, DocumentTypeCode::debitNote) << k.name;
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return searches().size() > before && idle(); }, kBootMs)) << k.name;
        EXPECT_EQ(value()->query.status, k.status) << k.name;
        EXPECT_EQ(value()->query.direction, k.direction) << k.name;
        EXPECT_EQ(value()->query.documentType, std::nullopt) << k.name;
        EXPECT_TRUE(value()->query.rolling) << k.name;
        EXPECT_EQ(value()->search, QString()) << k.name;
        EXPECT_EQ(screen->searchField()->edit()->text(), u"typed"_s) << k.name; // the field keeps its text
        router().go(AppRoutes::documents);
        settle();
    }

    // The same link again, with the same parameters still on the route, does nothing.
    router().go(AppRoutes::documents + u"?status=valid"_s);
    settle();
    waitIdle();
    runTask(screen->controller()->apply(value()->query.copyWith({.documentType = std::optional(DocumentTypeCode::creditNote)})));
    const int before = int(searches().size());
    screen->setArgs(shell()->sections()->activePage() == screen ? router().activePage() : router().activePage());
    settle();
    EXPECT_EQ(searches().size(), before);
    EXPECT_EQ(value()->query.documentType, DocumentTypeCode::creditNote);

    // An internal id of nine digits shows in the field and is searched as a counterparty.
    router().go(AppRoutes::documents + u"?internalId=123456789"_s);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return value() && value()->search == u"123456789"_s && idle(); }, kBootMs));
    EXPECT_EQ(screen->searchField()->edit()->text(), u"123456789"_s);
    EXPECT_EQ(searches().last().queryValue(u"receiverId"_s), u"123456789"_s);
    EXPECT_EQ(searches().last().queryValue(u"internalID"_s), std::nullopt);
    EXPECT_EQ(value()->query.dateTo.microsSinceEpoch() - value()->query.dateFrom.microsSinceEpoch(), 30LL * 86400 * 1'000'000);
}

TEST_F(DocumentsScreenTest, AFirstPageThatFitsLoadsTheNextAndTheFooterEndsTheList)
{
    script = [](const RecordedRequest &r, int) {
        const QString token = r.queryValue(u"continuationToken"_s).value_or(QString());
        if (token.isEmpty())
            return page(docs(3), u"T1"_s);
        if (token == u"T1"_s)
            return page(docs(3, 3), u"T2"_s);
        return page(docs(2, 6));
    };
    resize(1200, 800);
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    QAbstractItemModelTester tester(screen->documentRows()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value() && value()->items.size() == 8 && idle(); }, kBootMs));
    settle();
    EXPECT_EQ(searches().size(), 3);
    EXPECT_EQ(screen->documentRows()->footer()->shape(), DocumentListFooter::Shape::end);
    EXPECT_TRUE(screen->documentRows()->footer()->endLabel()->isVisible());
    // Header, eight rows and the footer.
    EXPECT_EQ(screen->documentRows()->model()->rowCount(), 10);
    QTest::qWait(100);
    EXPECT_EQ(searches().size(), 3);
    save(u"documents-1200-ar-light"_s);
}

TEST_F(DocumentsScreenTest, AFailedPageOffersRetryAndDoesNotLoadAgainByItself)
{
    bool fail = true;
    script = [&](const RecordedRequest &r, int) {
        if (!r.queryValue(u"continuationToken"_s))
            return page(docs(2), u"T1"_s);
        if (fail)
            return FakeReply::json(400, Json{{"error", {{"code", "BadRequest"}, {"message", "bad token"}}}});
        return page(docs(2, 2));
    };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value() && value()->loadMoreError && idle(); }, kBootMs));
    settle();
    DocumentListFooter *footer = screen->documentRows()->footer();
    EXPECT_EQ(footer->shape(), DocumentListFooter::Shape::error);
    ASSERT_NE(footer->errorView(), nullptr);
    const int asked = int(searches().size());
    QTest::qWait(300);
    settle();
    EXPECT_EQ(searches().size(), asked);
    EXPECT_EQ(value()->items.size(), 2);
    save(u"documents-footer-error-ar-light"_s);

    fail = false;
    ASSERT_NE(footer->errorView()->retryButton(), nullptr);
    footer->errorView()->retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return value()->items.size() == 4 && idle(); }, kBootMs));
    EXPECT_EQ(searches().last().queryValue(u"continuationToken"_s), u"T1"_s);
}

TEST_F(DocumentsScreenTest, HeadersFollowTheWidthOfTheWindow)
{
    script = [](const RecordedRequest &, int) { return page(docs(3)); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitIdle();
    struct Case
    {
        int width;
        bool labelled;
    };
    for (const Case k : {Case{1000, false}, Case{1200, true}}) {
        resize(k.width, 760);
        settle();
        EXPECT_TRUE(screen->wideHeader()->isVisible()) << k.width;
        EXPECT_EQ(screen->selectButton()->isVisible(), k.labelled) << k.width;
        EXPECT_EQ(screen->exportButton()->isVisible(), k.labelled) << k.width;
        EXPECT_EQ(screen->selectIconButton()->isVisible(), !k.labelled) << k.width;
        EXPECT_EQ(screen->subtitle()->isVisible(), k.labelled) << k.width;
        EXPECT_EQ(screen->searchField()->keyHint()->isVisible(), k.labelled) << k.width;
    }
    resize(560, 760);
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->compact(); }, 2000));
    settle();
    EXPECT_TRUE(screen->narrowHeader()->isVisible());
    EXPECT_FALSE(screen->filterBar()->isVisible());
    EXPECT_TRUE(screen->filterPills()->isVisible());
}

TEST_F(DocumentsScreenTest, SelectAllCountsOnlyLoadedRowsAndEscEndsSelectionThenTheDetail)
{
    script = [](const RecordedRequest &r, int) {
        return r.queryValue(u"internalID"_s) == u"none-here"_s ? page({}) : page(docs(10));
    };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value() && value()->items.size() == 10 && idle(); }, kBootMs));
    settle();
    for (int i : {0, 1, 2})
        screen->toggle(u"A"_s + QString::number(i));
    EXPECT_TRUE(screen->selecting());
    EXPECT_TRUE(screen->selectionHeader()->isVisible());
    EXPECT_EQ(screen->selectedRows().size(), 3);
    screen->selectAllButton()->click();
    EXPECT_EQ(screen->selectedRows().size(), 10);
    EXPECT_TRUE(screen->printButton()->isEnabled());
    save(u"documents-selection-ar-light"_s);

    screen->searchField()->edit()->setText(u"none-here"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value() && value()->search == u"none-here"_s && idle(); }, kBootMs));
    settle();
    EXPECT_EQ(screen->selectedRows().size(), 0);
    EXPECT_TRUE(screen->selectionCount()->text().contains(u'0'));
    EXPECT_FALSE(screen->printButton()->isEnabled());
    EXPECT_FALSE(screen->downloadButton()->isEnabled());
    EXPECT_FALSE(screen->moreButton()->isEnabled());

    // Esc: the selection, then the open document, then nothing of this screen.
    router().go(AppRoutes::document(u"A1"_s));
    settle();
    ASSERT_NE(screen->detailView(), nullptr);
    EXPECT_TRUE(screen->escape());
    EXPECT_FALSE(screen->selecting());
    EXPECT_NE(screen->detailView(), nullptr);
    EXPECT_TRUE(screen->escape());
    settle();
    EXPECT_EQ(router().location(), AppRoutes::documents);
    EXPECT_EQ(screen->detailView(), nullptr);
    EXPECT_FALSE(screen->escape());

    // The back guard: refused while something is open, and closing it instead.
    screen->startSelection();
    EXPECT_FALSE(screen->mayGoBack());
    EXPECT_FALSE(screen->selecting());
    EXPECT_TRUE(screen->mayGoBack());
}

TEST_F(DocumentsScreenTest, ExportHandsTheLoadedRowsToTheCsvAction)
{
    script = [](const RecordedRequest &, int) { return page({}); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitIdle();
    settle();
    EXPECT_FALSE(screen->selectIconButton()->isEnabled());
    runTask(screen->exportCsv());
    EXPECT_TRUE(QTest::qWaitFor([&] { return message() == u"لا يوجد ما يمكن تصديره"_s; }, 5000)) << message().toStdString();
    EXPECT_EQ(screen->documentRows()->stateView()->showing(), AsyncValueView::Showing::empty);
    // No filter: no "Clear filters" in the empty view.
    EXPECT_FALSE(screen->documentRows()->clearFiltersButton()->isVisible());
    runTask(screen->controller()->apply(value()->query.copyWith({.status = std::optional(DocumentStatus::valid)})));
    settle();
    EXPECT_TRUE(screen->documentRows()->clearFiltersButton()->isVisible());
    save(u"documents-empty-ar-light"_s);
}

TEST_F(DocumentsScreenTest, TheFilterEditorNeverOffersUnknownAndCancelChangesNothing)
{
    script = [](const RecordedRequest &, int) { return page(docs(2)); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitIdle();
    runTask(screen->controller()->apply(value()->query.copyWith({.status = std::optional(DocumentStatus::invalid)})));
    settle();
    for (QAction *a : screen->filterBar()->statusChip()->menu()->actions())
        EXPECT_NE(a->data().toString(), u"unknown"_s);
    EXPECT_EQ(screen->filterBar()->statusChip()->menu()->actions().size(), 6);
    const DocumentQuery before = value()->query;
    const int asked = int(searches().size());
    detach(screen->openFilters(), Logger::get(u"test"_s));
    settle();
    auto *editor = visibleNamed<DocumentFilterEditor>(u"documentFilterEditor"_s);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->statusChips().size(), 6);
    save(u"documents-filter-editor-ar-light"_s);
    visibleNamed<QPushButton>(u"editorClearFilters"_s)->click();
    EXPECT_EQ(editor->query().status, std::nullopt);
    EXPECT_EQ(editor->query().dateFrom, before.dateFrom);
    auto *modal = visibleNamed<FormModal>(u"documentFilterModal"_s);
    ASSERT_NE(modal, nullptr);
    modal->cancelButton()->click();
    settle();
    QTest::qWait(50);
    EXPECT_EQ(value()->query, before);
    EXPECT_EQ(searches().size(), asked);
}

TEST_F(DocumentsScreenTest, ScreenshotsInEveryLookAndWidth)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    QList<Doc> list = docs(6);
    list[1].issuerName = u"شركة النيل للتجارة"_s;
    list[1].receiverId = u"999999999"_s;
    list[2].status = u"Invalid"_s;
    list[3].typeName = u"c"_s;
    list[4].status = u"Cancelled"_s;
    script = [list](const RecordedRequest &, int) { return page(list, u"T9"_s); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    for (const Look &look : {Look{true, false}, Look{false, false}, Look{true, true}, Look{false, true}}) {
        useLook(look);
        for (int width : {1200, 1000, 599}) {
            resize(width + (width < 600 ? 0 : 0), 760);
            settle();
            waitIdle();
            save(u"documents-%1-%2"_s.arg(width).arg(look.suffix()));
        }
        resize(1000, 760);
        router().go(AppRoutes::document(u"A1"_s));
        settle();
        save(u"documents-open-%1"_s.arg(look.suffix()));
        router().go(AppRoutes::documents);
        settle();
        detach(screen->openFilters(), Logger::get(u"test"_s));
        settle();
        save(u"documents-filters-dialog-%1"_s.arg(look.suffix()));
        if (auto *modal = visibleNamed<FormModal>(u"documentFilterModal"_s))
            modal->cancelButton()->click();
        settle();
    }
    useLook(Look{true, false});
}

} // namespace
} // namespace ravlo::test
