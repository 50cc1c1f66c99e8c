/*
 * Checks the document pane and the PDF work around it: which menu actions a document gets, how
 * PDFs are named, merged, saved and printed, and how the pane, the progress dialog and the preview
 * behave. The plain tests call the functions and PlatformPdfOutput directly, with NativeDialogs
 * preloaded to answer in place of the system's pickers. The DocumentDetailTest cases run the real
 * services on a database against a fake authority, whose routes return details or PDFs and often
 * count how many were served. Those counts show whether a PDF came from the authority or from the
 * keeper that fetched PDFs are stored in. Preloaded answers and hooks are shared by the whole
 * process, so they have to be reset between tests.
 */
#include "presentation/features/documents/document_detail_controller.h"
#include "presentation/features/documents/view/document_actions.h"
#include "presentation/features/documents/view/document_detail_view.h"
#include "presentation/features/documents/view/document_pdfs.h"
#include "presentation/features/documents/view/pdf_preview.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/features/documents/view/progress_dialog.h"
#include "presentation/features/invoices/invoices_fixture.h"
#include "presentation/app/window/widget_entries.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/state_views.h"
#include "widgets/geometry_check.h"
#include "widgets/screenshots.h"
#include "core/errors/failure.h"
#include "support/fake_invoicing_api.h"
#include "support/disk_room.h"
#include "support/run_task.h"
#include "data/remote/rate_limiter.h"

#include "presentation/features/invoices/view/submission_view.h"
#include "presentation/widgets/field_shell.h"
#include "l10n/formats.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QLabel>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;

// A PDF of `pages` pages, each page's text naming its document and page.
QByteArray makePdf(const QString &label, int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        // The first page is there from the start, so a new one is begun only from the second on;
        // otherwise the page counts checked below would be one too high.
        if (i > 1)
            writer.newPage();
        painter.drawText(200, 400, label + u" page "_s + QString::number(i));
    }
    // The PDF is complete only once the painter has ended, so this comes before the bytes are
    // returned.
    painter.end();
    return bytes;
}

int pageCount(const QByteArray &pdf)
{
    // The buffer is declared before the document and is therefore destroyed after it, so the
    // document never reads from a buffer that is gone.
    QBuffer buffer;
    // setData() has no effect on an open buffer, so the bytes have to go in before open().
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // Bytes that do not load give -1, which cannot be mistaken for a number of pages. The status
    // is read straight after load(), which relies on all the bytes being there already.
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : -1;
}

QStringList pageTexts(const QByteArray &pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QStringList out;
    // One entry for each page, in page order. Trimming removes line breaks around the extracted
    // text, so that it can be compared with the label that was drawn.
    for (int i = 0; i < document.pageCount(); ++i)
        out << document.getAllText(i).text().trimmed();
    return out;
}

// Fills in only the two fields a file name is made from. An absent internal id and an empty one
// are different inputs, hence the optional.
DocumentSummary summary(const QString &uuid, std::optional<QString> internalId)
{
    DocumentSummary s;
    s.uuid = uuid;
    s.internalId = std::move(internalId);
    return s;
}

// Compares whole lists, so the order of the entries is checked along with their presence. The
// direction is found by comparing the own number with the issuer and the receiver.
TEST(DocumentMenuTest, TheMenuFollowsStatusDirectionTypeAndRequests)
{
    const QString own = u"100200300"_s;
    auto details = [&](DocumentStatus status, std::optional<QString> issuer, std::optional<QString> receiver,
                       QString type, bool content) {
        DocumentDetails d;
        d.summary.uuid = u"U1"_s;
        d.summary.status = status;
        d.summary.issuerId = issuer;
        d.summary.receiverId = receiver;
        d.summary.typeName = type;
        d.summary.publicUrl = u"https://example.invalid/U1"_s;
        // Content is set only on request because "copy" needs it: the sent invoice with content
        // offers the entry, and documents without content do not.
        if (content)
            d.content = DocumentContent{};
        return d;
    };
    const DateTime when = DateTime::utc(2026, 3, 1);
    struct Case
    {
        const char *name;
        DocumentDetails details;
        bool compact;
        QStringList expected;
    };
    DocumentDetails cancelPending = details(DocumentStatus::valid, u"999"_s, own, u"i"_s, true);
    // The document is a received one on which the issuer has asked for a cancellation, so the
    // receiver gets "declineCancel" on top of the usual entries.
    cancelPending.summary.cancelRequestDate = when;
    DocumentDetails cancelDeclined = cancelPending;
    // Keeps the request date and adds the date it was declined. The request is then settled, and
    // "declineCancel" has to go again.
    cancelDeclined.summary.declineCancelRequestDate = when;
    DocumentDetails rejectPending = details(DocumentStatus::valid, own, u"999"_s, u"i"_s, true);
    // The mirror case on a sent document: the receiver asked for a rejection, and the issuer may
    // turn it down with "declineReject".
    rejectPending.summary.rejectRequestDate = when;
    DocumentDetails noLink = details(DocumentStatus::cancelled, own, u"999"_s, u"i"_s, false);
    // With no public address there is nothing to link to. The document is also cancelled and
    // without content, so "refresh" is all that remains.
    noLink.summary.publicUrl.reset();
    // A valid document offers "cancel" on the sent side and "reject" on the received side. If
    // neither party is the own company both are offered, as the side is not known. Credit and
    // debit notes are offered for invoices, types "i" and "ei", but not for a credit note. The
    // compact form puts "print" and "share" in front and changes nothing else.
    const std::vector<Case> cases{
        {"sent valid invoice", details(DocumentStatus::valid, own, u"999"_s, u"i"_s, true), false,
         {u"credit"_s, u"debit"_s, u"copy"_s, u"cancel"_s, u"link"_s, u"refresh"_s}},
        {"sent valid invoice, compact", details(DocumentStatus::valid, own, u"999"_s, u"i"_s, true), true,
         {u"print"_s, u"share"_s, u"credit"_s, u"debit"_s, u"copy"_s, u"cancel"_s, u"link"_s, u"refresh"_s}},
        {"received valid invoice", details(DocumentStatus::valid, u"999"_s, own, u"i"_s, true), false,
         {u"reject"_s, u"link"_s, u"refresh"_s}},
        {"received, cancellation pending", cancelPending, false,
         {u"reject"_s, u"declineCancel"_s, u"link"_s, u"refresh"_s}},
        {"received, cancellation declined", cancelDeclined, false, {u"reject"_s, u"link"_s, u"refresh"_s}},
        {"sent, rejection pending", rejectPending, false,
         {u"credit"_s, u"debit"_s, u"copy"_s, u"cancel"_s, u"declineReject"_s, u"link"_s, u"refresh"_s}},
        {"no direction", details(DocumentStatus::valid, u"1"_s, u"2"_s, u"ei"_s, false), false,
         {u"credit"_s, u"debit"_s, u"cancel"_s, u"reject"_s, u"link"_s, u"refresh"_s}},
        {"sent credit note", details(DocumentStatus::valid, own, u"999"_s, u"c"_s, true), false,
         {u"copy"_s, u"cancel"_s, u"link"_s, u"refresh"_s}},
        {"sent submitted", details(DocumentStatus::submitted, own, u"999"_s, u"i"_s, true), false,
         {u"copy"_s, u"link"_s, u"refresh"_s}},
        {"cancelled without link or content", noLink, false, {u"refresh"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(documentMenuActions(c.details, own, c.compact), c.expected) << c.name;
    // Without an own number every document counts on both sides.
    EXPECT_EQ(documentMenuActions(details(DocumentStatus::valid, own, u"999"_s, u"i"_s, false), std::nullopt, false),
              (QStringList{u"credit"_s, u"debit"_s, u"cancel"_s, u"reject"_s, u"link"_s, u"refresh"_s}));
}

TEST(DocumentPdfNamesTest, NamesAreSafeAndNumberedOnClashes)
{
    // The slash is not usable in a file name and becomes an underscore. Three documents then share
    // INV_1; the first keeps it and the others get -2 and -3, so none overwrites another in the
    // same folder.
    EXPECT_EQ(documentPdfNames({summary(u"U1"_s, u"INV/1"_s), summary(u"U2"_s, u"INV/1"_s), summary(u"U3"_s, u"INV/1"_s)}),
              (QStringList{u"INV_1.pdf"_s, u"INV_1-2.pdf"_s, u"INV_1-3.pdf"_s}));
    // Each of the six Arabic letters turns into one underscore and the digit stays, which gives
    // six underscores and a 1.
    EXPECT_EQ(documentPdfNames({summary(u"U1"_s, u"فاتورة1"_s)}), QStringList{u"______1.pdf"_s});
    // A missing internal id and an empty one both fall back to the uuid, so no file ends up named
    // just ".pdf".
    EXPECT_EQ(documentPdfNames({summary(u"ABC123"_s, std::nullopt), summary(u"U2"_s, u""_s)}),
              (QStringList{u"ABC123.pdf"_s, u"U2.pdf"_s}));
}

TEST(PdfMergeTest, PagesFollowInOrderAndBadBytesFail)
{
    // Different lengths, 2 + 1 + 2 = 5 pages, so that a swapped or dropped document shows in the
    // texts and not only in the count.
    const QByteArray a = makePdf(u"A"_s, 2), b = makePdf(u"B"_s, 1), c = makePdf(u"C"_s, 2);
    const QByteArray merged = mergePdfs({a, b, c});
    EXPECT_EQ(pageCount(merged), 5);
    const QStringList texts = pageTexts(merged);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts, (QStringList{u"A page 1"_s, u"A page 2"_s, u"B page 1"_s, u"C page 1"_s, u"C page 2"_s}));
    // One PDF is not touched, even when it is no PDF at all.
    EXPECT_EQ(mergePdfs({QByteArray("not a pdf")}), QByteArray("not a pdf"));
    // As soon as there is something to merge, an unreadable or empty part fails the whole merge.
    // The caller never gets a PDF that is quietly short of a document.
    EXPECT_THROW(mergePdfs({a, QByteArray("not a pdf")}), UnexpectedFailure);
    EXPECT_THROW(mergePdfs({a, QByteArray()}), UnexpectedFailure);
}

TEST(PlatformPdfOutputTest, SeveralFilesNeverOverwrite)
{
    QTemporaryDir dir;
    // A fatal assertion returns from the function it stands in. Here that is the lambda, so a
    // failed open ends this write but not the test.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Both the plain name and the first numbered one are taken, so the new A has to go on to "A
    // (3).pdf".
    write(u"A.pdf"_s, "old A");
    write(u"A (2).pdf"_s, "old A2");
    // A file appearing after the check and before the write keeps its content.
    PlatformPdfOutput::setBeforeCreate([&](const QString &path) {
        // The hook runs just before a file is created, after the name was found free. It matches
        // B.pdf only: the next try, "B (2).pdf", has another ending, so that one is left alone and
        // succeeds.
        if (path.endsWith(u"B.pdf"_s))
            write(u"B.pdf"_s, "raced B");
    });
    NativeDialogs::reset();
    // The folder picker answers with this directory without opening.
    NativeDialogs::preloadFolder(dir.path());
    PlatformPdfOutput output;
    const int saved = runTask(output.keep({{"new A", u"A.pdf"_s}, {"new B", u"B.pdf"_s}}));
    // The hook is static and refers to locals of this test. Left in place, it would be called by
    // later tests after those locals are gone.
    PlatformPdfOutput::setBeforeCreate({});
    EXPECT_EQ(saved, 2);
    // A file that cannot be opened reads as "missing", so a failed comparison tells an absent file
    // from one with the wrong content.
    auto read = [&](const QString &name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    EXPECT_EQ(read(u"A.pdf"_s), "old A");
    EXPECT_EQ(read(u"A (2).pdf"_s), "old A2");
    EXPECT_EQ(read(u"A (3).pdf"_s), "new A");
    EXPECT_EQ(read(u"B.pdf"_s), "raced B");
    EXPECT_EQ(read(u"B (2).pdf"_s), "new B");

    // Cancelled picker: nothing saved.
    NativeDialogs::preloadFolder(std::nullopt);
    // No folder was chosen, so the run returns 0 and throws nothing. The next check sees that no
    // file was written.
    EXPECT_EQ(runTask(output.keep({{"x", u"X.pdf"_s}, {"y", u"Y.pdf"_s}})), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"X.pdf"_s)));
    // One file goes where the save dialog says, under its own name suggested.
    NativeDialogs::preloadSaveFileName(dir.filePath(u"chosen.pdf"_s));
    // A single file goes through the save dialog and not the folder picker, and the name it
    // carries is only the suggestion: the bytes land in chosen.pdf.
    EXPECT_EQ(runTask(output.keep({{"one", u"INV_1.pdf"_s}})), 1);
    EXPECT_EQ(NativeDialogs::lastSaveName(), u"INV_1.pdf"_s);
    EXPECT_EQ(read(u"chosen.pdf"_s), "one");
    NativeDialogs::reset();
}

// One PDF through the save dialog, several into a folder: on a disk with too little room each
// stops with a full disk and leaves no cut PDF, while the older file of the name stays whole.
TEST(PlatformPdfOutputTest, AFullDiskLeavesNoCutPdf)
{
    struct Case
    {
        const char *name;
        QList<FetchedPdf> files;
        QStringList left;
    };
    // A small PDF padded with spaces to 200 × 1024 = 204,800 bytes. The room given below is 65,536
    // bytes, so the write is certain to break off partway.
    const QByteArray big = makePdf(u"A"_s, 1).leftJustified(200 * 1024, ' ');
    // In both cases only the older INV_1.pdf may be left: the first must not replace it with half
    // a file, and the second must leave neither A.pdf nor B.pdf behind.
    const Case cases[] = {
        {"one PDF over an older one", {{big, u"INV_1.pdf"_s}}, {u"INV_1.pdf"_s}},
        {"several into a folder", {{big, u"A.pdf"_s}, {big, u"B.pdf"_s}}, {u"INV_1.pdf"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        {
            QFile older(dir.filePath(u"INV_1.pdf"_s));
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("older");
        }
        NativeDialogs::reset();
        // Both pickers are preloaded in each pass, since the number of files decides which of them
        // is asked.
        NativeDialogs::preloadSaveFileName(dir.filePath(u"INV_1.pdf"_s));
        NativeDialogs::preloadFolder(dir.path());
        PlatformPdfOutput output;
        std::optional<StorageProblem> problem;
        {
            // The limit holds for this block only. The older file was written before it, and the
            // checks below run with normal room again.
            test::DiskRoom room(64 * 1024);
            try {
                runTask(output.keep(c.files));
            } catch (const StorageFailure &f) {
                // Keeps the reason for the check outside the block. If nothing is thrown the
                // optional stays empty and the comparison with diskFull fails.
                problem = f.problem();
            }
        }
        EXPECT_EQ(problem, StorageProblem::diskFull);
        // Hidden files are listed as well, so a leftover temporary file with a leading dot would
        // be noticed too.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), c.left);
        QFile older(dir.filePath(u"INV_1.pdf"_s));
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), "older");
    }
    NativeDialogs::reset();
}

TEST(PlatformPdfOutputTest, PrintingDrawsEveryPageOnThePrinter)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"printed.pdf"_s);
    QString jobName;
    NativeDialogs::reset();
    // Stands in the place of the print dialog and receives the printer that is about to be used.
    // Sending its output to a PDF file lets the test count printed pages with no real printer;
    // returning true accepts the dialog.
    NativeDialogs::preloadPrintDialog([&](QPrinter &printer) {
        // The job name has to be set before the dialog opens. It is read here, at that moment, and
        // compared later.
        jobName = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        printer.setResolution(150);
        return true;
    });
    PlatformPdfOutput output;
    const QByteArray merged = runTask(output.merge({makePdf(u"A"_s, 2), makePdf(u"B"_s, 1)}));
    runTask(output.print(merged, u"documents.pdf"_s));
    EXPECT_EQ(jobName, u"documents.pdf"_s);
    QFile printed(target);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // Two pages of A and one of B make three. A smaller number would mean pages were lost in
    // merging or in drawing.
    EXPECT_EQ(pageCount(printed.readAll()), 3);
    // A dismissed dialog prints nothing and is no error.
    NativeDialogs::preloadPrintDialog([](QPrinter &) { return false; });
    runTask(output.print(merged, u"x.pdf"_s));
    NativeDialogs::reset();
}

// Merging many PDFs takes time, and doing it on the window's thread would freeze the screen. The
// task must therefore still be unfinished when merge() returns.
TEST(PlatformPdfOutputTest, MergingLeavesTheWindowsThreadFree)
{
    QList<QByteArray> pdfs;
    for (int i = 0; i < 20; ++i)
        pdfs << makePdf(u"D"_s + QString::number(i), 2);
    PlatformPdfOutput output;
    auto merging = output.merge(pdfs);
    // Not done before the event loop turns: the work is on another thread.
    EXPECT_FALSE(merging.isReady());
    const QByteArray merged = runTask(std::move(merging));
    // Twenty documents of two pages make 40. Index 39 is the last page, and 39 / 2 = 19 with a
    // remainder of 1, so it has to be the second page of D19.
    EXPECT_EQ(pageCount(merged), 40);
    EXPECT_EQ(pageTexts(merged).at(39), u"D19 page 2"_s);
    // The engine's failure reaches the caller as it was thrown.
    EXPECT_THROW(runTask(output.merge({pdfs.first(), QByteArray("not a pdf")})), UnexpectedFailure);
    // One PDF is handed back untouched.
    EXPECT_EQ(runTask(output.merge({QByteArray("one")})), QByteArray("one"));
}

// The pane and the PDF runs over the fake authority, on a real database.
class DocumentDetailTest : public ::testing::Test, public InvoicesFixture
{
protected:
    void SetUp() override
    {
        // With the widget side's entries: the platform's PDF output.
        services.reset();
        // The authority's limits (one PDF per 5 s) pass at once in the limiters' own time.
        limiterTime->setAutoAdvance(true);
        // Builds the services anew on the same database and clock, this time with the widget
        // entries. The old set is released above before the new one takes over the database.
        services = std::make_unique<AppServices>(withWidgetEntries(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                         .secureStore = std::make_shared<InMemorySecureStore>(),
                         .clock = &clock,
                         .knownPkcs11Libraries = QList<KnownPkcs11Library>(),
                         .entries = [time = limiterTime](AppServices &s) {
                             // Replaces the rate limiters by ones that run on limiterTime. The
                             // lambda takes its own copy of the shared pointer, so the time source
                             // lives as long as the services need it.
                             return std::vector<Override>{
                                 s.data.rateLimitersProvider.overrideWith(std::make_shared<RateLimiterRegistry>(time))};
                         }}));
        connect();
        window.resize(900, 700);
        window.show();
        // The host is a child of the window and is deleted along with it, so the plain pointer
        // must not be deleted by hand.
        host = new MessageHost(&window);
        NativeDialogs::reset();
    }
    // Answers preloaded by one test would otherwise be waiting for the next one that opens a
    // dialog.
    void TearDown() override { NativeDialogs::reset(); }

    static Json detailsJson(const QString &uuid, const QString &status = u"Valid"_s)
    {
        // The amounts agree with each other: 2 × 50 = 100 with 14% tax gives 114, and 10 USD at
        // 48.5 gives 485. Sales come to 585, and with the tax of 14 the total is 599. Changing one
        // of them means changing the rest.
        Json document{{"issuer", {{"type", "B"}, {"id", "100200300"}, {"name", "Seller Co"},
                                  {"address", {{"branchID", "0"}, {"country", "EG"}, {"governate", "Cairo"},
                                               {"regionCity", "Nasr City"}, {"street", "شارع عباس العقاد"},
                                               {"buildingNumber", "12"}}}}},
                      {"receiver", {{"type", "B"}, {"id", "200300400"}, {"name", "Buyer Co"}}},
                      {"documentType", "I"},
                      {"documentTypeVersion", "1.0"},
                      {"internalID", "INV/7"},
                      {"references", Json::array({"REF0000000000000000000000A"})},
                      {"invoiceLines", Json::array({
                           {{"description", "Widget"}, {"itemType", "EGS"}, {"itemCode", "EG-100200300-1"},
                            {"unitType", "EA"}, {"quantity", 2},
                            {"unitValue", {{"currencySold", "EGP"}, {"amountEGP", 50}}},
                            {"salesTotal", 100}, {"netTotal", 100}, {"total", 114},
                            {"taxableItems", Json::array({{{"taxType", "T1"}, {"subType", "V009"}, {"rate", 14}, {"amount", 14}}})}},
                           {{"description", "Service"}, {"itemType", "EGS"}, {"itemCode", "EG-100200300-2"},
                            {"unitType", "EA"}, {"quantity", 1},
                            {"unitValue", {{"currencySold", "USD"}, {"amountSold", 10}, {"currencyExchangeRate", 48.5}, {"amountEGP", 485}}},
                            {"salesTotal", 485}, {"netTotal", 485}, {"total", 485}, {"taxableItems", Json::array()}}})},
                      {"totalSalesAmount", 585}, {"totalDiscountAmount", 0}, {"netAmount", 585},
                      {"taxTotals", Json::array({{{"taxType", "T1"}, {"amount", 14}}})},
                      {"totalAmount", 599}};
        // The full document is nested as a string of JSON, not as an object, so it has to be
        // parsed a second time to be read. The validation part carries a failed step whatever the
        // status says, which gives the error list something to show.
        return Json{{"uuid", uuid.toStdString()}, {"internalId", "INV/7"}, {"typeName", "i"}, {"typeVersionName", "1.0"},
                    {"status", status.toStdString()}, {"issuerId", "100200300"}, {"issuerName", "Seller Co"},
                    {"receiverId", "200300400"}, {"receiverName", "Buyer Co"},
                    {"dateTimeIssued", "2026-03-09T08:00:00Z"}, {"dateTimeReceived", "2026-03-09T08:01:00Z"},
                    {"publicUrl", "https://example.invalid/doc"}, {"document", document.dump()},
                    {"validationResults", {{"status", "Invalid"}, {"validationSteps", Json::array({
                        {{"name", "Step01-Structure Validator"}, {"status", "Valid"}},
                        {{"name", "Step03-Signature Validator"}, {"status", "Invalid"},
                         {"error", {{"errorCode", "4043"}, {"error", "Signature is invalid"}, {"propertyPath", "signatures"}}}}})}}}};
    }

    void serveDetails(const QString &status = u"Valid"_s)
    {
        // The handler is called long after this function has returned, so it holds its own copy of
        // the status.
        authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/details"_s, [status](const RecordedRequest &r) {
            // Splitting at the slashes gives an empty part 0, then "api", the version and
            // "documents", so the uuid is part 4. The reply thus always carries the uuid that was
            // asked for.
            const QString uuid = r.path.section(u'/', 4, 4);
            return FakeReply::json(200, detailsJson(uuid, status));
        });
    }

    std::unique_ptr<DocumentDetailView> openView(const QString &uuid, int width = 800)
    {
        // The close callback only counts. The pane stays open and the caller owns it, so a test
        // can see how often closing was requested.
        auto view = std::make_unique<DocumentDetailView>(*services, uuid, [this] { ++closes; }, &window);
        view->resize(width, 680);
        view->show();
        // An ASSERT would return without a value and does not compile in a function that returns
        // one. A timeout is therefore recorded as a failure, and the test goes on with the pane as
        // it is.
        EXPECT_TRUE(test::waitUntil([&] { return view->stateView()->showing() == AsyncValueView::Showing::content; }, 10000));
        return view;
    }

    // Cancelling and rejecting are sent as PUT, so filtering by method separates the changes from
    // the reads a pane makes by itself.
    QList<RecordedRequest> puts() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : authority.requests())
            if (r.method == u"PUT"_s)
                out << r;
        return out;
    }

    // One time source shared by the fixture and the limiters. With auto-advance on, a wait for the
    // next permitted request passes without real time going by.
    std::shared_ptr<ManualTimeSource> limiterTime = std::make_shared<ManualTimeSource>();
    QWidget window;
    MessageHost *host = nullptr;
    int closes = 0;
};

TEST_F(DocumentDetailTest, ThePaneShowsTheDocumentInFourTabs)
{
    serveDetails();
    auto view = openView(u"UUID0000000000000000000001"_s);
    EXPECT_EQ(view->titleLabel()->text(), u"INV/7"_s);
    EXPECT_TRUE(view->subtitleLabel()->text().contains(u"Buyer Co"_s));
    ASSERT_EQ(view->tabs()->count(), 4);
    EXPECT_EQ(view->pages()->count(), 4);
    // isVisibleTo() asks whether the button would show when the pane does, so the result does not
    // depend on the state of the windows around it.
    EXPECT_TRUE(view->pdfButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->partiesSideBySide());
    // The foreign-currency line shows amount, currency and rate; the EGP line only the amount.
    QStringList values;
    for (auto *kv : view->pages()->widget(1)->findChildren<KeyValue *>())
        values << kv->valueText();
    EXPECT_TRUE(values.join(u"|"_s).contains(u"USD × 48.5"_s)) << values.join(u"|"_s).toStdString();
    // The address's parts keep their own direction whatever the script around them.
    QStringList issuerValues;
    for (auto *kv : view->findChild<QWidget *>(u"issuerCard"_s)->findChildren<KeyValue *>())
        issuerValues << kv->valueText();
    // Each part stands between the marks U+2068 and U+2069, which isolate its direction. Without
    // them a Latin city next to an Arabic street could change places on screen. The building
    // number and street form one part, followed by city, governorate and country.
    EXPECT_TRUE(issuerValues.contains(u"\u206812 شارع عباس العقاد\u2069, \u2068Nasr City\u2069, \u2068Cairo\u2069, \u2068EG\u2069"_s))
        << issuerValues.join(u"|"_s).toStdString();
    // The validation step's error shows in the error list.
    auto lists = view->pages()->widget(2)->findChildren<EtaErrorList *>();
    // Two steps are served and only the one with an error gets a list, so exactly one is expected.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists.first()->lines().first().contains(u"Signature is invalid"_s));
    // JSON: read-only, left to right.
    ASSERT_NE(view->jsonText(), nullptr);
    EXPECT_TRUE(view->jsonText()->isReadOnly());
    EXPECT_EQ(view->jsonText()->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(view->jsonText()->toPlainText().contains(u"\"internalID\": \"INV/7\""_s));

    // Narrow: the PDF icon, and print and save move into the menu; parties stack below 640.
    view->resize(500, 680);
    // Lets the pane react to its new width before the buttons are checked.
    QApplication::processEvents();
    EXPECT_FALSE(view->pdfButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->pdfIconButton()->isVisibleTo(view.get()));
    // In the narrow pane these two have no button of their own, so they come first in the menu,
    // where the wide pane leaves them out.
    EXPECT_EQ(view->actionsMenu()->actions().mid(0, 2), (QStringList{u"print"_s, u"share"_s}));
    EXPECT_TRUE(test::waitUntil([&] { return !view->partiesSideBySide(); }, 2000));

    for (int tab = 0; tab < 4; ++tab) {
        const QString name = QStringList{u"summary"_s, u"lines"_s, u"validation"_s, u"json"_s}[tab];
        // A new pane is built on each call, since the returned widget belongs to the caller. The
        // tab number is captured by value.
        saveScreenshots(u"document-detail-"_s + name, QSize(820, 760), [&, tab]() -> std::unique_ptr<QWidget> {
            auto v = std::make_unique<DocumentDetailView>(*services, u"UUID0000000000000000000001"_s, [] {});
            EXPECT_TRUE(test::waitUntil([&] { return v->stateView()->showing() == AsyncValueView::Showing::content; }, 10000));
            v->tabs()->setCurrentIndex(tab);
            return v;
        });
    }
}

// A received document from a company with a Latin name and address, in a narrow Arabic pane:
// the subtitle (type, issuer, date) is whole, on two lines if need be.
TEST_F(DocumentDetailTest, TheSubtitleIsWholeInANarrowPane)
{
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/details"_s, [](const RecordedRequest &r) {
        Json details = detailsJson(r.path.section(u'/', 4, 4));
        // The inner document is a string, so it is parsed, changed and written back. Changing the
        // outer object alone would leave the old names in the document itself.
        Json document = Json::parse(details["document"].get<std::string>());
        document["issuer"]["name"] = "Ravlo Trading Co.";
        document["issuer"]["address"]["street"] = "Abbas El Akkad St., Block 5";
        document["receiver"]["name"] = "شركة النيل للتجارة والتوريدات الهندسية";
        details["document"] = document.dump();
        // The names occur in the summary fields as well. Both places are changed so that the pane
        // shows one company throughout.
        details["issuerName"] = "Ravlo Trading Co.";
        details["receiverName"] = "شركة النيل للتجارة والتوريدات الهندسية";
        return FakeReply::json(200, details);
    });
    for (bool arabic : {true, false}) {
        applyLook(Look{arabic, false}, &window);
        for (int width : {420, 560, 820}) {
            auto view = openView(u"UUID0000000000000000000002"_s, width);
            QApplication::processEvents();
            QLabel *subtitle = view->subtitleLabel();
            EXPECT_TRUE(subtitle->text().contains(arabic ? u"صدر "_s : u"issued "_s));
            EXPECT_EQ(elidedTexts(subtitle->parentWidget()).join(u'\n').toStdString(), std::string()) << arabic << " " << width;
            // The label has to be at least as tall as its wrapped text needs at this width;
            // otherwise the second line would be cut off at the bottom.
            EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << arabic << " " << width;
            const int room = subtitle->contentsRect().width();
            const int lines = subtitle->heightForWidth(subtitle->width()) / subtitle->fontMetrics().lineSpacing();
            // A check from the other side, by the room for text: two lines of 300 px hold 600 px,
            // which is enough for a text 550 px long. Too few lines would give less than the
            // text's full width.
            EXPECT_GE(lines * room, subtitle->fontMetrics().horizontalAdvance(subtitle->text())) << arabic << " " << width;
        }
    }
    applyLook(Look{true, false}, &window);
    saveScreenshots(u"document-detail-latin-issuer"_s, QSize(820, 760), [&]() -> std::unique_ptr<QWidget> {
        auto v = std::make_unique<DocumentDetailView>(*services, u"UUID0000000000000000000002"_s, [] {});
        EXPECT_TRUE(test::waitUntil([&] { return v->stateView()->showing() == AsyncValueView::Showing::content; }, 10000));
        return v;
    });
}

TEST_F(DocumentDetailTest, CancelSendsTheReasonRefreshesAndReloadsTheList)
{
    serveDetails();
    auto view = openView(u"UUID0000000000000000000002"_s);
    // Opening the pane has already fetched the details, so only the difference matters and not the
    // number itself.
    const int detailsBefore = int(authority.requests(u"/api/v1.0/documents/UUID0000000000000000000002/details"_s).size());
    auto controller = view->controller();
    runTask(controller->cancel(u"Wrong buyer details"_s));
    ASSERT_EQ(puts().size(), 1);
    EXPECT_TRUE(puts().first().path.endsWith(u"/state"_s));
    EXPECT_TRUE(QString::fromUtf8(puts().first().body).contains(u"Wrong buyer details"_s));
    // After the authority accepts the cancellation the pane asks for the details again, because
    // status and dates may have changed there.
    EXPECT_GT(authority.requests(u"/api/v1.0/documents/UUID0000000000000000000002/details"_s).size(), detailsBefore);

    // A refused request keeps the pane as it was and refreshes nothing.
    api.setReply(FakeInvoicingApi::Endpoint::documentState,
                 FakeReply::json(400, Json{{"error", {{"code", "BadRequest"}, {"message", "Too late"}}}}));
    // Counted anew, as the accepted cancellation added requests of its own.
    const int detailsNow = int(authority.requests(u"/api/v1.0/documents/UUID0000000000000000000002/details"_s).size());
    // The refusal reaches the caller as an exception, so the dialog that asked can show it.
    // Nothing changed at the authority, and so no reload follows.
    EXPECT_ANY_THROW(runTask(controller->reject(u"Wrong invoice details"_s)));
    EXPECT_EQ(authority.requests(u"/api/v1.0/documents/UUID0000000000000000000002/details"_s).size(), detailsNow);
}

TEST_F(DocumentDetailTest, ADismissedDialogOrAClosedPaneSendsNothing)
{
    serveDetails();
    auto view = openView(u"UUID0000000000000000000003"_s);
    // A copy, so the later actions still have their details when the controller's state is
    // replaced by a refresh.
    const DocumentDetails details = *view->controller()->state().value;
    // Decline confirmation dismissed with Esc.
    auto task = runDocumentAction(view.get(), *services, u"declineCancel"_s, view->controller(), details);
    QWidget *dialog = nullptr;
    // The assignment inside the condition keeps the dialog that was found, ready for the key press
    // after the wait.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; }, 5000));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The task can only finish once the dialog has been dismissed. Running it to its end here
    // makes sure nothing is sent late.
    runTask(std::move(task));
    EXPECT_TRUE(puts().isEmpty());
    // Refresh asks the authority again.
    const auto before = authority.requests(u"/api/v1.0/documents/UUID0000000000000000000003/details"_s).size();
    runTask(runDocumentAction(view.get(), *services, u"refresh"_s, view->controller(), details));
    EXPECT_GT(authority.requests(u"/api/v1.0/documents/UUID0000000000000000000003/details"_s).size(), before);
    // Esc closes the pane through its callback.
    EXPECT_EQ(closes, 0);
    // The button only calls the callback given in openView(), which adds one to closes. Taking the
    // pane away is left to whoever opened it.
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(DocumentDetailTest, StopDuringTheSecondOfFiveSavesNothing)
{
    int served = 0;
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/pdf"_s, [&](const RecordedRequest &) {
        ++served;
        // The second reply is held back for 600 ms, so there is time to find the dialog and press
        // stop while that fetch is under way.
        return FakeReply{200, {{"Content-Type", "application/pdf"}}, makePdf(u"P"_s, 1), {}, false, false, {}, {}}
            .after(std::chrono::milliseconds(served == 2 ? 600 : 0));
    });
    QList<DocumentSummary> docs;
    for (int i = 1; i <= 5; ++i)
        docs << summary(u"S"_s + QString::number(i), u"INV-"_s + QString::number(i));
    // The task is kept and not awaited, as the stop has to come from outside while it runs.
    auto task = keepDocumentPdfs(&window, *services, docs);
    ASSERT_TRUE(test::waitUntil([&] { return served == 2 && ProgressDialog::current(); }, 10000));
    ProgressDialog *dialog = ProgressDialog::current();
    ASSERT_NE(dialog->stopButton(), nullptr);
    EXPECT_TRUE(dialog->determinate());
    // Esc does not close it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // Escape was ignored above, so this button is the way to end the run early.
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    runTask(std::move(task));
    // Documents three to five were never requested. The first PDF had arrived, yet no picker was
    // opened and no message shown: a stopped run saves nothing and counts as the user's wish, not
    // as an error.
    EXPECT_EQ(served, 2);
    EXPECT_EQ(NativeDialogs::asked(), 0);
    EXPECT_FALSE(host->currentText().has_value());
}

TEST_F(DocumentDetailTest, AFailedFetchIsShownAndAFetchedPdfIsKept)
{
    int served = 0;
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/pdf"_s, [&](const RecordedRequest &) {
        ++served;
        // The status is 200 but the body is a web page. Success has to be judged by the content,
        // or the user would save HTML under a .pdf name.
        if (served == 1)
            return FakeReply::html(200, "<html>no</html>");
        return FakeReply{200, {{"Content-Type", "application/pdf"}}, makePdf(u"P"_s, 1), {}, false, false, {}, {}};
    });
    QTemporaryDir dir;
    runTask(keepDocumentPdfs(&window, *services, {summary(u"F1"_s, u"A/1"_s)}));
    EXPECT_EQ(served, 1);
    ASSERT_TRUE(host->currentText().has_value());
    // The failure is reported before any picker opens, so the user is not asked for a place to
    // save something that never came.
    EXPECT_EQ(NativeDialogs::asked(), 0);
    NativeDialogs::preloadSaveFileName(dir.filePath(u"a.pdf"_s));
    runTask(keepDocumentPdfs(&window, *services, {summary(u"F2"_s, u"A/2"_s)}));
    EXPECT_EQ(served, 2);
    EXPECT_TRUE(QFile::exists(dir.filePath(u"a.pdf"_s)));
    // A fetched PDF is kept: the next print does not ask again.
    NativeDialogs::preloadPrintDialog([](QPrinter &) { return false; });
    // F2 was fetched by the save above, so printing takes it from the keeper and the count stays
    // at 2. The dismissed dialog only keeps the test off a real printer.
    runTask(printDocuments(&window, *services, {summary(u"F2"_s, u"A/2"_s)}));
    EXPECT_EQ(served, 2);
}

TEST_F(DocumentDetailTest, TheKeeperDropsTheLeastRecentlyUsedOverItsBound)
{
    const QByteArray pdf = makePdf(u"K"_s, 1);
    int served = 0;
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/pdf"_s, [&](const RecordedRequest &) {
        ++served;
        return FakeReply{200, {{"Content-Type", "application/pdf"}}, pdf, {}, false, false, {}, {}};
    });
    auto keeper = c().read(services->documentDetails.pdfKeeperProvider);
    // The bound is in bytes and not in documents. Each PDF here has the same size, so exactly two
    // fit.
    keeper->setBound(pdf.size() * 2);
    runTask(keeper->bytes(u"K1"_s));
    runTask(keeper->bytes(u"K2"_s));
    // Reading a kept PDF also marks it as used. This makes K2 the oldest, although K1 was fetched
    // before it.
    runTask(keeper->bytes(u"K1"_s)); // K1 used last
    EXPECT_EQ(served, 2);
    runTask(keeper->bytes(u"K3"_s));
    // K3 would bring the total to three PDFs, so K2 is dropped. The list starts with the one used
    // last.
    EXPECT_EQ(keeper->keptUuids(), (QStringList{u"K3"_s, u"K1"_s}));
    QTest::qWait(20);
    runTask(keeper->bytes(u"K2"_s)); // dropped: fetched again
    EXPECT_EQ(served, 4);
    // Fetching K2 again pushed out K1, by now the least recently used. K3 is still kept, so the
    // count stays at 4.
    runTask(keeper->bytes(u"K3"_s));
    EXPECT_EQ(served, 4);
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

QPdfDocument::Status previewStatus(PdfPreviewScreen &preview)
{
    return preview.document()->status();
}

TEST_F(DocumentDetailTest, ThePreviewShowsAFailureThenThePdfAndSavesIt)
{
    const QByteArray pdf = makePdf(u"P"_s, 2);
    int served = 0;
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/pdf"_s, [&](const RecordedRequest &) {
        ++served;
        if (served == 1)
            return FakeReply::html(200, "<html>busy</html>");
        return FakeReply{200, {{"Content-Type", "application/pdf"}}, pdf, {}, false, false, {}, {}};
    });
    // A local with the window as its parent: it is destroyed at the end of the test, before the
    // window, and so leaves the window's children in time.
    PdfPreviewScreen preview(*services, u"PV1"_s, u"INV/7"_s, &window);
    preview.resize(800, 680);
    preview.show();
    ASSERT_TRUE(test::waitUntil([&] { return preview.body()->showing() == AsyncValueView::Showing::error; }, 10000));
    // With no PDF there is nothing to save, so the button stays hidden until the retry has
    // succeeded.
    EXPECT_FALSE(preview.saveButton()->isVisibleTo(&preview));
    EXPECT_EQ(preview.titleBar()->titleLabel()->text(), u"INV/7"_s);

    // Retry asks again and shows every page.
    preview.retry();
    // The retry is awaited by the document's status, since the fetch goes on after retry() has
    // returned.
    ASSERT_TRUE(test::waitUntil([&] { return previewStatus(preview) == QPdfDocument::Status::Ready; }, 10000));
    EXPECT_EQ(served, 2);
    EXPECT_EQ(preview.body()->showing(), AsyncValueView::Showing::content);
    EXPECT_EQ(preview.document()->pageCount(), 2);
    EXPECT_TRUE(preview.saveButton()->isVisibleTo(&preview));

    // Save: the save dialog offers the title made safe, and the bytes land as fetched.
    QTemporaryDir dir;
    const QString target = dir.filePath(u"chosen.pdf"_s);
    NativeDialogs::preloadSaveFileName(target);
    QTest::mouseClick(preview.saveButton(), Qt::LeftButton);
    // Waits for both the file and the message, because the file can exist a moment before it is
    // reported.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(target) && host->currentText().has_value(); }, 10000));
    EXPECT_EQ(NativeDialogs::lastSaveName(), u"INV_7.pdf"_s);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved bytes equal the served ones, so the file comes from what was fetched and is not
    // written anew from the displayed pages.
    EXPECT_EQ(saved.readAll(), pdf);
    EXPECT_TRUE(host->currentText()->contains(target)) << host->currentText()->toStdString();

    // Saving the same document from the pane afterwards asks the authority nothing more.
    NativeDialogs::preloadSaveFileName(dir.filePath(u"again.pdf"_s));
    // The preview and the pane share the same keeper, so the PDF fetched for one is ready for the
    // other.
    runTask(keepDocumentPdfs(&window, *services, {summary(u"PV1"_s, u"INV/7"_s)}));
    EXPECT_EQ(served, 2);
    EXPECT_TRUE(QFile::exists(dir.filePath(u"again.pdf"_s)));
}

TEST_F(DocumentDetailTest, ThePreviewEndsWhenClosedAndWhenTheWindowGoes)
{
    authority.route(u"GET"_s, u"/api/v1\\.0/documents/[^/]+/pdf"_s, [&](const RecordedRequest &) {
        return FakeReply{200, {{"Content-Type", "application/pdf"}}, makePdf(u"P"_s, 1), {}, false, false, {}, {}};
    });
    // A window of the test's own, since it is destroyed below while a preview is open; the
    // fixture's window has to last until the end.
    auto top = std::make_unique<QWidget>();
    top->resize(900, 700);
    top->show();
    // The returned task lasts as long as the preview is open. The page is already in place when
    // the call returns, so it can be looked up on the next line.
    auto shown = showPdfPreview(top.get(), *services, u"INV/7"_s, u"PV2"_s);
    FullScreenPage *page = FullScreenPage::top(top.get());
    ASSERT_NE(page, nullptr);
    auto *preview = qobject_cast<PdfPreviewScreen *>(page->content());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(page->geometry(), top->rect()); // over the whole window
    ASSERT_TRUE(test::waitUntil([&] { return preview->document()->status() == QPdfDocument::Status::Ready; }, 10000));
    EXPECT_FALSE(shown.isReady());
    QTest::mouseClick(preview->titleBar()->closeButton(), Qt::LeftButton);
    // Closing by the button completes the task, which lets the code that awaits the preview carry
    // on.
    ASSERT_TRUE(test::waitUntil([&] { return shown.isReady(); }, 5000));

    // The window taken down under an open preview ends the wait too.
    auto again = showPdfPreview(top.get(), *services, u"INV/7"_s, u"PV2"_s);
    ASSERT_NE(FullScreenPage::top(top.get()), nullptr);
    // Takes the open page down with the window. The task must complete here as well, or its caller
    // would wait forever for a preview that no longer exists.
    top.reset();
    EXPECT_TRUE(test::waitUntil([&] { return again.isReady(); }, 5000));
}

} // namespace
} // namespace ravlo::test
