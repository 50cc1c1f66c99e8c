/*
 * Drives the documents list screen as a user would, with the authority faked, and checks what ends
 * up on the widgets, in the controller's state and in the searches sent. The list tests assign
 * script, which answers each recorded request with a page, an error or a dropped connection,
 * before show() brings the screen up. After that a test acts through the router, the controller or
 * a widget, waits for the work to end with waitIdle() or waitUntil(), and calls settle() before it
 * looks at layout. Many checks compare searches().size() before and after a step, so the count
 * must be taken once earlier loading has ended. The two screenshot tests are skipped unless
 * RAVLO_SCREENSHOTS names a folder.
 */
#include "documents_fixture.h"

#include "presentation/features/documents/view/document_filters.h"
#include "presentation/features/documents/view/document_pdfs.h"
#include "presentation/features/documents/view/document_rows.h"
#include "presentation/features/documents/document_rows_rules.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "l10n/labels.h"
#include "presentation/features/documents/view/pdf_preview.h"
#include "presentation/features/documents/view/progress_dialog.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/layout/master_detail.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "widgets/geometry_check.h"
#include "support/time_scale.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace ravlo::test {
namespace {

// Adds nothing to DocumentsFixture; it only gives this suite a name of its own in the test output.
class DocumentsScreenTest : public DocumentsFixture
{
};

// Runs badgeText() without a screen, using the width of the real status column. If a translation
// grows or the column shrinks, the label comes back cut and the comparison fails with the label
// printed.
TEST(DocumentRowBadgeTest, StatusLabelsShowWholeInTheTableCell)
{
    for (const bool arabic : {true, false}) {
        // Whether a label fits depends on the font, so the families are taken from the theme of
        // the language being checked and not shared between the two passes.
        const QFont font = AppFonts::make(AppTheme::light(arabic).families(TextRole::labelSmall), 12, 600);
        const AppLocalizations &l10n = appLocalizations(arabic ? AppLanguage::ar : AppLanguage::en);
        for (const DocumentStatus status : {DocumentStatus::valid, DocumentStatus::invalid, DocumentStatus::submitted,
                                            DocumentStatus::cancelled, DocumentStatus::rejected}) {
            const QString text = label(status, l10n);
            // An uncut label comes back exactly as it went in, so plain equality is enough to
            // prove that it fits.
            EXPECT_EQ(badgeText(text, font, RowCells::status), text) << text.toStdString();
        }
        // Too narrow a cell cuts the text.
        EXPECT_TRUE(badgeText(label(DocumentStatus::cancelled, l10n), font, 40).endsWith(u'\u2026')) << arabic;
    }
}

// A two-page PDF with a heading and a few lines on each page.
QByteArray documentPdf()
{
    // The writer puts its output into bytes through the buffer, so the array holds a complete
    // document only after painter.end().
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 1; page <= 2; ++page) {
        // The painter already starts on a first page. Calling newPage() for page 1 too would leave
        // a blank sheet in front and make three pages of two.
        if (page > 1)
            writer.newPage();
        // The font stays set across pages, and the item lines switch to the small one, so each
        // heading has to set its own again.
        painter.setFont(QFont(u"Sans"_s, 18));
        // Coordinates are in the writer's own units, 1200 to the inch by default, so 600 is half
        // an inch. The item lines below step by 300, a quarter of an inch, and the twelfth lands
        // at 1600 + 11 × 300 = 4900.
        painter.drawText(600, 900, u"Invoice INV-1, page "_s + QString::number(page));
        painter.setFont(QFont(u"Sans"_s, 10));
        for (int line = 0; line < 12; ++line)
            painter.drawText(600, 1600 + line * 300, u"Item %1 · 2 × 50.00 = 100.00 EGP"_s.arg(line + 1));
    }
    // Ending the painter writes the closing parts of the PDF. The bytes must not be handed out
    // before this.
    painter.end();
    return bytes;
}

// Some of the widget's pixels are dark: a page's text has been drawn.
bool showsText(QWidget *widget)
{
    // Renders the widget to an image and looks at every second pixel of every second row, a
    // quarter of them all. A sample counts when its grey value is under 100: black text at 0 does,
    // a mid grey of 128 does not.
    const QImage image = widget->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 100;
    // Up to 20 dark samples are put down to edges and specks, so a blank page with a thin border
    // does not pass as text.
    return dark > 20;
}

// A link's parameters either replace the whole query, the user's own filters and search included,
// or leave everything alone when they name nothing known. The document type serves as the marker:
// it survives only if the preset was ignored.
TEST_F(DocumentsScreenTest, RoutePresetsReplaceTheQueryOnlyWhenTheyNameSomething)
{
    script = [](const RecordedRequest &, int) { return page(docs(3)); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitIdle();
    // This text is still in the field in the later cases, where a preset empties the search in the
    // state but must not touch what the user typed.
    screen->searchField()->edit()->setText(u"typed"_s);
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->search == u"typed"_s; }, kBootMs));
    waitIdle();

    struct Case
    {
        const char *name;
        QString query;
        std::optional<DocumentStatus> status;
        std::optional<DocumentDirection> direction;
        bool applies;
    };
    // Status is matched by exact case, so "Valid" names nothing and the link is ignored. Direction
    // is more lenient: "RECEIVED" works, and "%20-se_nt-%20", which decodes to " -se_nt- ", is
    // still read as sent.
    const std::vector<Case> cases{
        {"status and direction", u"?status=invalid&direction=sent"_s, DocumentStatus::invalid, DocumentDirection::sent, true},
        {"capital status alone", u"?status=Valid"_s, {}, {}, false},
        {"direction in capitals", u"?direction=RECEIVED"_s, {}, DocumentDirection::received, true},
        {"direction with separators", u"?direction=%20-se_nt-%20"_s, {}, DocumentDirection::sent, true},
    };
    for (const Case &k : cases) {
        // A filter of the user's own, which a preset drops.
        runTask(screen->controller()->apply(value()->query.copyWith({.documentType = std::optional(DocumentTypeCode::debitNote)})));
        // Counted after the debit note filter has run its own search, so that a later rise can
        // only come from the link.
        const int before = int(searches().size());
        router().go(AppRoutes::documents + k.query);
        settle();
        waitIdle();
        if (!k.applies) {
            // An ignored link sends no search and leaves the debit note filter in place. The loop
            // then moves on without going back to the bare route, as the next case has a different
            // query anyway.
            EXPECT_EQ(searches().size(), before) << k.name;
            EXPECT_EQ(value()->query.documentType, DocumentTypeCode::debitNote) << k.name;
            continue;
        }
        // The rise in the count is awaited before the state is read, because the old query would
        // still be there if the checks ran too early.
        ASSERT_TRUE(test::waitUntil([&] { return searches().size() > before && idle(); }, kBootMs)) << k.name;
        EXPECT_EQ(value()->query.status, k.status) << k.name;
        EXPECT_EQ(value()->query.direction, k.direction) << k.name;
        EXPECT_EQ(value()->query.documentType, std::nullopt) << k.name;
        EXPECT_TRUE(value()->query.rolling) << k.name;
        EXPECT_EQ(value()->search, QString()) << k.name;
        EXPECT_EQ(screen->searchField()->edit()->text(), u"typed"_s) << k.name; // the field keeps its text
        // Back to the route without parameters, so that the next link is a change of route and not
        // a repeat, which would be ignored.
        router().go(AppRoutes::documents);
        settle();
    }

    // The same link again, with the same parameters still on the route, does nothing.
    router().go(AppRoutes::documents + u"?status=valid"_s);
    settle();
    waitIdle();
    // A filter set after the link was used. If the same parameters were applied a second time, the
    // credit note type would vanish and a further search would go out.
    runTask(screen->controller()->apply(value()->query.copyWith({.documentType = std::optional(DocumentTypeCode::creditNote)})));
    const int before = int(searches().size());
    screen->setArgs(shell()->sections()->activePage() == screen ? router().activePage() : router().activePage());
    settle();
    EXPECT_EQ(searches().size(), before);
    EXPECT_EQ(value()->query.documentType, DocumentTypeCode::creditNote);

    // An internal id of nine digits shows in the field and is searched as a counterparty.
    router().go(AppRoutes::documents + u"?internalId=123456789"_s);
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->search == u"123456789"_s && idle(); }, kBootMs));
    EXPECT_EQ(screen->searchField()->edit()->text(), u"123456789"_s);
    // The typed number goes out as the other party's id and not as a document number as well. The
    // second check sees that internalID is absent altogether, not merely empty.
    EXPECT_EQ(searches().last().queryValue(u"receiverId"_s), u"123456789"_s);
    EXPECT_EQ(searches().last().queryValue(u"internalID"_s), std::nullopt);
    // The link sets no dates, so the window is thirty days: 30 × 86,400 × 1,000,000 =
    // 2,592,000,000,000 microseconds. The LL on the first factor keeps the product in 64 bits,
    // since it does not fit in 32.
    EXPECT_EQ(value()->query.dateTo.microsSinceEpoch() - value()->query.dateFrom.microsSinceEpoch(), 30LL * 86400 * 1'000'000);
}

// A page that leaves room in the window must bring the next one without any scrolling, or the user
// would have nothing to scroll and the remaining rows would stay out of reach.
TEST_F(DocumentsScreenTest, AFirstPageThatFitsLoadsTheNextAndTheFooterEndsTheList)
{
    script = [](const RecordedRequest &r, int) {
        // A request without a token and one with an empty token are treated alike, as the first
        // page. The chain then runs from no token to T1 to T2, giving 3 + 3 + 2 = 8 rows, and the
        // last page carries no token.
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
    // Made before the remaining pages are awaited, so that it watches the model's signals while
    // rows are added. In this mode a breach of the model rules is logged as a warning and does not
    // stop the run.
    QAbstractItemModelTester tester(screen->documentRows()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->items.size() == 8 && idle(); }, kBootMs));
    settle();
    // One search for each page. A fourth would mean the list went on asking after a page without a
    // token.
    EXPECT_EQ(searches().size(), 3);
    EXPECT_EQ(screen->documentRows()->footer()->shape(), DocumentListFooter::Shape::end);
    EXPECT_TRUE(screen->documentRows()->footer()->endLabel()->isVisible());
    // Header, eight rows and the footer.
    EXPECT_EQ(screen->documentRows()->model()->rowCount(), 10);
    // Time for a late extra search to show itself before the count is compared again.
    QTest::qWait(100);
    EXPECT_EQ(searches().size(), 3);
    save(u"documents-1200-ar-light"_s);
}

TEST_F(DocumentsScreenTest, AFailedPageOffersRetryAndDoesNotLoadAgainByItself)
{
    // The script holds this flag by reference, so changing it later changes the answers without a
    // new script.
    bool fail = true;
    script = [&](const RecordedRequest &r, int) {
        // Only the first page is asked for without a token. It succeeds whatever the flag says, so
        // the list has two rows before the next page fails.
        if (!r.queryValue(u"continuationToken"_s))
            return page(docs(2), u"T1"_s);
        if (fail)
            return FakeReply::json(400, Json{{"error", {{"code", "BadRequest"}, {"message", "bad token"}}}});
        return page(docs(2, 2));
    };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->loadMoreError && idle(); }, kBootMs));
    settle();
    DocumentListFooter *footer = screen->documentRows()->footer();
    EXPECT_EQ(footer->shape(), DocumentListFooter::Shape::error);
    ASSERT_NE(footer->errorView(), nullptr);
    // The footer with the error is still in view, which is the very condition that loads a page.
    // The count must stand still for 300 ms, or the screen would be asking in a loop.
    const int asked = int(searches().size());
    QTest::qWait(300);
    settle();
    EXPECT_EQ(searches().size(), asked);
    EXPECT_EQ(value()->items.size(), 2);
    save(u"documents-footer-error-ar-light"_s);

    fail = false;
    ASSERT_NE(footer->errorView()->retryButton(), nullptr);
    footer->errorView()->retryButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return value()->items.size() == 4 && idle(); }, kBootMs));
    // Retry resumes from the token that failed and does not start over, so the two rows already
    // there stay and 2 + 2 = 4 are shown.
    EXPECT_EQ(searches().last().queryValue(u"continuationToken"_s), u"T1"_s);
}

// The identity service refuses the credentials, which pauses token requests: a refresh fails and
// the rows of before stay, under a note that says they are from before and why.
TEST_F(DocumentsScreenTest, RowsLeftByARefusedRefreshAreMarkedAsEarlierData)
{
    script = [&](const RecordedRequest &, int) { return page(docs(2)); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->items.size() == 2 && idle(); }, kBootMs));
    settle();
    EXPECT_FALSE(screen->documentRows()->staleBanner()->isVisible());

    // Changes what the authority accepts, while the app goes on using the credentials it had.
    authority.setClientCredentials(u"id"_s, u"changed"_s);
    // The token in hand has to be dropped first; otherwise the refresh could go through on it and
    // nothing would be refused.
    runTask(c().read(services().data.etaApiClientProvider)->tokenManager()->invalidate());
    runTask(c().read(services().documents.documentsProvider.holder())->refresh());
    settle();
    // The provider carries the error and the earlier value at the same time. The banner depends on
    // this pair: an error with no value has no rows to mark.
    ASSERT_TRUE(c().read(services().documents.documentsProvider).hasError());
    EXPECT_EQ(value()->items.size(), 2);
    InfoBanner *stale = screen->documentRows()->staleBanner();
    EXPECT_TRUE(stale->isVisible());
    // The expected sentence is built by the same function from a failure of the same kind, so the
    // check ties the banner to the reason and not to one wording.
    EXPECT_EQ(stale->text(), staleDataSentence(activeL10n(), std::make_exception_ptr(AuthFailure(
                                                                  AuthProblem::credentialsRejected, u"x"_s))));
    save(u"documents-stale-ar-light"_s);
}

// Offline the saved rows are not filtered again: every one shows, under the direction asked for.
TEST_F(DocumentsScreenTest, OfflineEveryCachedRowShowsUnderTheQuerysDirection)
{
    // The saved issuer's number is the receiver of R1, so going by its parties R1 is a received
    // document.
    saveIssuer(sellerCo(u"100200300"_s));
    const Doc sent{.uuid = u"S1"_s, .internalId = u"INV-S"_s};
    const Doc received{.uuid = u"R1"_s, .internalId = u"INV-R"_s, .issuerId = u"200300400"_s, .issuerName = u"Buyer Co"_s,
                       .receiverId = u"100200300"_s, .receiverName = u"Seller Co"_s};
    bool reachable = true;
    script = [&](const RecordedRequest &, int) { return reachable ? page({sent, received}) : FakeReply::dropped(); };
    resize(1280, 800);
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->items.size() == 2 && idle(); }, kBootMs));

    // From here on requests are dropped, so the two rows stored by the first load are all the
    // screen can show.
    reachable = false;
    for (const DocumentDirection direction : {DocumentDirection::received, DocumentDirection::sent}) {
        // A window around the saved rows' dates: the cache is searched by it.
        runTask(screen->controller()->apply(value()->query.copyWith({.dateFrom = DateTime::utc(2024, 2, 1),
                                                                    .dateTo = DateTime::utc(2024, 4, 1),
                                                                    .direction = std::optional(direction)})));
        waitIdle();
        settle();
        // Checked first, so that the row counts below are known to speak of saved rows and not of
        // an answer from the authority.
        ASSERT_TRUE(value() && value()->offline);
        ASSERT_EQ(screen->rows().size(), 2);
        ASSERT_EQ(screen->documentRows()->model()->rowCount(), 4); // header, both rows, footer
        // The direction comes from the query and not from the parties. R1, for instance, is
        // reported as sent during the second pass of the loop.
        for (const DocumentSummary &d : screen->rows())
            EXPECT_EQ(screen->directionOf(d), direction) << d.uuid.toStdString();
    }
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
    // At 1000 px an icon stands in for the labelled buttons, and the subtitle and key hint give
    // way. At 1200 and 1400 px the labels are back.
    for (const Case k : {Case{1000, false}, Case{1200, true}, Case{1400, true}}) {
        resize(k.width, 760);
        settle();
        EXPECT_TRUE(screen->wideHeader()->isVisible()) << k.width;
        // The faults are compared as text with an empty string, so a failing run prints what is
        // wrong and not just that something is.
        EXPECT_EQ(faultText(screen->wideHeader()), std::string()) << k.width;
        EXPECT_EQ(faultText(screen->filterBar()), std::string()) << k.width;
        // The chips and the counterparty's dashed box stand 34 px high in the bar.
        for (QWidget *chip : screen->filterBar()->findChildren<QWidget *>()) {
            // findChildren() goes through all levels and also returns hidden widgets and plain
            // containers. Only visible tool buttons and dashed boxes are held to the height.
            if (chip->isVisible() && (qobject_cast<QToolButton *>(chip) || qobject_cast<DashedOutline *>(chip))) {
                EXPECT_EQ(chip->height(), 34) << k.width << " " << chip->objectName().toStdString();
            }
        }
        for (QScrollArea *row : screen->filterBar()->findChildren<QScrollArea *>())
            EXPECT_FALSE(row->horizontalScrollBar()->isVisible()) << k.width;
        // The search box takes the width its hint needs, at least 360 px, when the bar has it.
        EXPECT_GE(screen->searchField()->width(), std::min(360, screen->searchField()->parentWidget()->width())) << k.width;
        EXPECT_EQ(screen->selectButton()->isVisible(), k.labelled) << k.width;
        EXPECT_EQ(screen->exportButton()->isVisible(), k.labelled) << k.width;
        EXPECT_EQ(screen->selectIconButton()->isVisible(), !k.labelled) << k.width;
        EXPECT_EQ(screen->subtitle()->isVisible(), k.labelled) << k.width;
        EXPECT_EQ(screen->searchField()->keyHint()->isVisible(), k.labelled) << k.width;
    }
    // At 1,400 px the subtitle and the search's hint are whole in both languages.
    for (bool arabic : {true, false}) {
        useLook(Look{arabic, false});
        resize(1400, 760);
        settle();
        EXPECT_EQ(elidedTexts(screen->wideHeader()).join(u'\n').toStdString(), std::string()) << arabic;
        EXPECT_EQ(faultText(screen->wideHeader()), std::string()) << arabic;
    }
    useLook(Look{true, false});
    resize(560, 760);
    settle();
    // The switch to the compact layout is awaited, as it need not have happened when resize()
    // returns. The checks on which header is visible only make sense after it.
    EXPECT_TRUE(test::waitUntil([&] { return screen->compact(); }, 2000));
    settle();
    EXPECT_TRUE(screen->narrowHeader()->isVisible());
    EXPECT_FALSE(screen->filterBar()->isVisible());
    EXPECT_TRUE(screen->filterPills()->isVisible());
    EXPECT_EQ(faultText(screen->filterPills()), std::string());
    // The pills scroll sideways with no bar under them, each whole in its row.
    resize(360, 760);
    settle();
    for (QScrollArea *row : screen->filterPills()->findChildren<QScrollArea *>())
        EXPECT_FALSE(row->horizontalScrollBar()->isVisible());
    EXPECT_EQ(faultText(screen->filterPills()), std::string());
}

// Unreachable from the start, with nothing saved: no state, so the filters show nothing at all
// above the error, in the wide and the narrow layout; the first answer brings them.
TEST_F(DocumentsScreenTest, WithNoStateTheFiltersTakeNoRoom)
{
    // Starts unreachable, so there is neither an answer nor a saved row to build a state from.
    bool reachable = false;
    script = [&](const RecordedRequest &, int) { return reachable ? page(docs(2)) : FakeReply::dropped(); };
    resize(1280, 800);
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return c().read(services().documents.documentsProvider).hasError() && idle(); }, kBootMs));
    settle();
    // With no state there is no query for the filters to display, which is why both layouts must
    // hide them and not show them empty.
    ASSERT_FALSE(value());
    EXPECT_FALSE(screen->filterBar()->isVisible());
    resize(500, 800);
    ASSERT_TRUE(test::waitUntil([&] { return screen->compact(); }, 2000));
    settle();
    EXPECT_FALSE(screen->filterPills()->isVisible());
    save(u"documents-unreachable-narrow"_s);

    reachable = true;
    // The refresh is made while the window is still narrow, so the pills are seen to return first
    // and the filter bar after the widening.
    runTask(c().read(services().documents.documentsProvider.holder())->refresh());
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->items.size() == 2 && idle(); }, kBootMs));
    settle();
    EXPECT_TRUE(screen->filterPills()->isVisible());
    resize(1280, 800);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->compact(); }, 2000));
    settle();
    EXPECT_TRUE(screen->filterBar()->isVisible());
}

TEST_F(DocumentsScreenTest, SelectAllCountsOnlyLoadedRowsAndEscEndsSelectionThenTheDetail)
{
    // Searching for "none-here" finds nothing; all other requests get ten rows. This lets the test
    // empty the list under a live selection.
    script = [](const RecordedRequest &r, int) {
        return r.queryValue(u"internalID"_s) == u"none-here"_s ? page({}) : page(docs(10));
    };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->items.size() == 10 && idle(); }, kBootMs));
    settle();
    for (int i : {0, 1, 2})
        screen->toggle(u"A"_s + QString::number(i));
    EXPECT_TRUE(screen->selecting());
    EXPECT_TRUE(screen->selectionHeader()->isVisible());
    EXPECT_EQ(screen->selectedRows().size(), 3);
    // Three rows were picked by hand. Selecting all brings the number to the ten loaded rows, with
    // no doubles for those three.
    screen->selectAllButton()->click();
    EXPECT_EQ(screen->selectedRows().size(), 10);
    EXPECT_TRUE(screen->printButton()->isEnabled());
    save(u"documents-selection-ar-light"_s);

    screen->searchField()->edit()->setText(u"none-here"_s);
    ASSERT_TRUE(test::waitUntil([&] { return value() && value()->search == u"none-here"_s && idle(); }, kBootMs));
    settle();
    // Rows that leave the list leave the selection too, so the actions cannot run on documents the
    // user no longer sees. Selection mode itself stays on with a count of 0, and the buttons are
    // disabled.
    EXPECT_EQ(screen->selectedRows().size(), 0);
    EXPECT_TRUE(screen->selectionCount()->text().contains(u'0'));
    EXPECT_FALSE(screen->printButton()->isEnabled());
    EXPECT_FALSE(screen->downloadButton()->isEnabled());
    EXPECT_FALSE(screen->moreButton()->isEnabled());

    // Esc: the selection, then the open document, then nothing of this screen.
    router().go(AppRoutes::document(u"A1"_s));
    settle();
    ASSERT_NE(screen->detailView(), nullptr);
    // escape() closes one thing per call and returns true if it did. The selection goes first and
    // the open document stays; the second call closes the document and returns to the list route;
    // the third finds nothing and returns false.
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
    // Asking is not free of effects: the first call refuses and ends the selection, and so the
    // second one allows going back. Calling it merely to look would close something.
    EXPECT_FALSE(screen->mayGoBack());
    EXPECT_FALSE(screen->selecting());
    EXPECT_TRUE(screen->mayGoBack());
}

TEST_F(DocumentsScreenTest, ExportHandsTheLoadedRowsToTheCsvAction)
{
    // The list is empty on purpose: the export then has to tell the user there is nothing to
    // export.
    script = [](const RecordedRequest &, int) { return page({}); };
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitIdle();
    settle();
    EXPECT_FALSE(screen->selectIconButton()->isEnabled());
    runTask(screen->exportCsv());
    EXPECT_TRUE(test::waitUntil([&] { return message() == u"لا يوجد ما يمكن تصديره"_s; }, 5000)) << message().toStdString();
    EXPECT_EQ(screen->documentRows()->stateView()->showing(), AsyncValueView::Showing::empty);
    // No filter: no "Clear filters" in the empty view.
    EXPECT_FALSE(screen->documentRows()->clearFiltersButton()->isVisible());
    // The list is just as empty as before, but now a filter may be the cause, so the button to
    // clear it appears.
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
    // Each menu entry carries its status in its data, so the check does not depend on the language
    // of the labels.
    for (QAction *a : screen->filterBar()->statusChip()->menu()->actions())
        EXPECT_NE(a->data().toString(), u"unknown"_s);
    EXPECT_EQ(screen->filterBar()->statusChip()->menu()->actions().size(), 6);
    // Query and search count are kept from before the editor opens. Cancelling must leave both
    // exactly as they are.
    const DocumentQuery before = value()->query;
    const int asked = int(searches().size());
    // Detached and not awaited, so that the test can work the dialog while it is open.
    detach(screen->openFilters(), Logger::get(u"test"_s));
    settle();
    auto *editor = visibleNamed<DocumentFilterEditor>(u"documentFilterEditor"_s);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->statusChips().size(), 6);
    save(u"documents-filter-editor-ar-light"_s);
    visibleNamed<QPushButton>(u"editorClearFilters"_s)->click();
    // Clearing changes only the editor's own copy of the query. The status goes while the start
    // date stays as it was.
    EXPECT_EQ(editor->query().status, std::nullopt);
    EXPECT_EQ(editor->query().dateFrom, before.dateFrom);
    auto *modal = visibleNamed<FormModal>(u"documentFilterModal"_s);
    ASSERT_NE(modal, nullptr);
    modal->cancelButton()->click();
    settle();
    // Leaves time for a search started by the cancelled dialog to be recorded, which would make
    // the last check fail.
    QTest::qWait(50);
    EXPECT_EQ(value()->query, before);
    EXPECT_EQ(searches().size(), asked);
}

TEST_F(DocumentsScreenTest, ScreenshotsInEveryLookAndWidth)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    QList<Doc> list = docs(6);
    // The rows are made to differ, so that one picture covers an Arabic company name, another
    // receiver, a second document type and the invalid and cancelled statuses.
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
        // The dialog has to be open when the picture is taken, so the call is detached here as
        // well and the dialog is cancelled afterwards.
        detach(screen->openFilters(), Logger::get(u"test"_s));
        settle();
        save(u"documents-filters-dialog-%1"_s.arg(look.suffix()));
        if (auto *modal = visibleNamed<FormModal>(u"documentFilterModal"_s))
            modal->cancelButton()->click();
        settle();
    }
    useLook(Look{true, false});
}

// Pictures the PDF run halfway through and then the preview, in four looks. Each run stops during
// its second document, and the rest of the test relies on that rhythm.
TEST_F(DocumentsScreenTest, ProgressDialogAndPreviewScreenshots)
{
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    const QByteArray pdf = documentPdf();
    int served = 0;
    // The second PDF of each run takes a while: the dialog is pictured meanwhile.
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/pdf"_s, [&](const RecordedRequest &) {
        // Every run fetches exactly two PDFs before it is stopped, so the odd ones are first and
        // the even ones second: run 1 serves 1 and 2, run 2 serves 3 and 4. Stopping elsewhere
        // would delay the wrong reply.
        ++served;
        return FakeReply{200, {{"Content-Type", "application/pdf"}}, pdf, {}, false, false, {}, {}}.after(
            std::chrono::milliseconds(served % 2 == 0 ? 1500 : 0));
    });
    DocumentsScreen *screen = show();
    ASSERT_NE(screen, nullptr);
    waitIdle();
    int run = 0;
    for (const Look &look : {Look{true, false}, Look{false, false}, Look{true, true}, Look{false, true}}) {
        useLook(look);
        // Documents not fetched before, so each run asks the authority.
        ++run;
        QList<DocumentSummary> documents;
        for (int i = 1; i <= 3; ++i) {
            DocumentSummary d;
            // The run number is part of the uuid, for example PDF2R3 for the second document of
            // run 3. With the same uuids a later run would find the first PDF kept and never reach
            // the count awaited below.
            d.uuid = u"PDF%1R%2"_s.arg(i).arg(run);
            d.internalId = u"INV-%1"_s.arg(i);
            documents << d;
        }
        const int before = served;
        // Shared between the test and the detached task, so the flag stays valid for whichever of
        // them ends last.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in
        // the coroutine's frame, while captures would live in the lambda object, a temporary that
        // is gone after this statement, long before the task ends.
        detach([](QWidget *view, AppServices &services, QList<DocumentSummary> list, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            auto keeping = keepDocumentPdfs(view, services, std::move(list));
            co_await keeping;
            *flag = true;
        }(screen, services(), documents, done), Logger::get(u"test"_s));
        // The second request has arrived and its reply is held back for 1.5 s. That is the time in
        // which the dialog can be pictured and stopped.
        ASSERT_TRUE(test::waitUntil([&] { return served == before + 2 && ProgressDialog::current(); }, kBootMs));
        // A QPointer becomes null when the dialog is destroyed, so the condition below can test it
        // safely on each turn.
        QPointer<ProgressDialog> dialog = ProgressDialog::current();
        ASSERT_TRUE(test::waitUntil([&] { return dialog && dialog->isVisible() && dialog->text().contains(u"1"_s); }, kBootMs));
        // The dialog is a window of its own: pictured where it stands over the main window.
        QImage shot = window->grab().toImage();
        {
            // The painter lives in this block only, so that it has let go of the image before the
            // image is saved.
            QPainter painter(&shot);
            // Both positions are on the screen, and their difference is the place inside the
            // picture. A dialog at (500, 300) over a window at (100, 50) is drawn at (400, 250).
            const QPoint at = dialog->frameGeometry().topLeft() - window->geometry().topLeft();
            painter.drawPixmap(at, dialog->grab());
            // Where the system draws the dialog's frame.
            painter.setPen(QColor(128, 128, 128));
            // An outline one pixel wide covers one pixel more than the rectangle's size. Taking
            // one off each side keeps the right and bottom lines on the dialog's own edge.
            painter.drawRect(QRect(at, dialog->size()).adjusted(0, 0, -1, -1));
        }
        shot.save(QDir(folder).filePath(u"documents-pdf-progress-"_s + look.suffix() + u".png"_s));
        dialog->stopButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return *done; }, kBootMs));

        // The first document's PDF is kept: the preview shows it at once.
        detach(showPdfPreview(screen, services(), u"INV-1"_s, documents.first().uuid), Logger::get(u"test"_s));
        FullScreenPage *page = FullScreenPage::top(window.get());
        ASSERT_NE(page, nullptr);
        auto *preview = qobject_cast<PdfPreviewScreen *>(page->content());
        ASSERT_NE(preview, nullptr);
        auto *view = preview->findChild<QPdfView *>();
        ASSERT_TRUE(test::waitUntil([&] { return preview->document()->status() == QPdfDocument::Status::Ready; }, kBootMs));
        // Ready means only that the document is loaded. The view draws its pages later, so the
        // picture waits for dark pixels in the viewport.
        EXPECT_TRUE(test::waitUntil([&] { return showsText(view->viewport()); }, kBootMs));
        save(u"documents-pdf-preview-"_s + look.suffix());
        // Closed before the next run, which looks up the topmost page again and must find its own
        // preview there.
        page->close();
        settle();
    }
    useLook(Look{true, false});
}

} // namespace
} // namespace ravlo::test
