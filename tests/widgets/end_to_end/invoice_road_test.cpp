/*
 * Drives one invoice through the booted window, from typing it to saving its PDF, in the looks of
 * kRoadLooks. The fixture's helpers find the line editor currently shown, fill it, read the stored
 * draft back and build the fake authority's replies; the single test calls them in a fixed order.
 * The internal id ties the stages together: it is typed, looked up in the database, reopened after
 * the restart, and expected in the sent document, the documents list, the detail and the PDF.
 * Replies have to be in place before the action that makes the app ask for them, and asynchronous
 * effects are awaited before the next step relies on them.
 */
#include "road_fixture.h"

#include "core/json/raw_json_parser.h"
#include "domain/services/canonical_serializer.h"
#include "presentation/features/documents/view/document_detail_view.h"
#include "presentation/features/documents/view/document_rows.h"
#include "presentation/features/documents/view/documents_screen.h"
#include "presentation/features/invoice_editor/view/line_table.h"
#include "presentation/widgets/segmented_choice.h"
#include "support/openssl_cli.h"
#include "widgets/receipt_display/pdf_tools.h"

#include <QBuffer>
#include <QFile>
#include <QToolButton>
#include <QPainter>
#include <QPdfWriter>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;
using Endpoint = FakeInvoicingApi::Endpoint;

// Other values are built from this one: the uuid becomes U-INV-E2E-001 and the long id
// L-INV-E2E-001.
const QString kRoadInternalId = u"INV-E2E-001"_s;

class InvoiceRoad : public RoadTest
{
protected:
    // The line editor shown whose description reads `description` (empty for a new line); the
    // editors are made again as the draft changes, so it is looked up before every field.
    LineEditor *lineEditor(const QString &description = {})
    {
        // Stays null when the wait runs out, so callers assert on the result before using it. If
        // several editors match, the last one in findChildren order is taken.
        LineEditor *found = nullptr;
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
        // with a return type does not allow.
        EXPECT_TRUE(waitFor([&] {
            for (LineEditor *e : window->findChildren<LineEditor *>()) {
                // findChildren returns hidden widgets too, so visibility is tested along with the
                // text.
                if (e->isVisible() && e->description()->lineEdit()->text() == description)
                    found = e;
            }
            return found != nullptr;
        })) << description.toStdString();
        return found;
    }

    // Needs a blank line on show. The description is typed first because it then serves as the key
    // for the later lookups, so two lines of one draft must have different descriptions. A failed
    // ASSERT leaves only this helper, which is why the test checks HasFatalFailure after each
    // call.
    void fillLine(const QString &description, const QString &quantity, const QString &price)
    {
        LineEditor *line = lineEditor();
        ASSERT_NE(line, nullptr);
        type(line->description(), description);
        ASSERT_NE(line = lineEditor(description), nullptr);
        type(line->itemCode()->lineEdit(), u"EG-100200300-1"_s);
        ASSERT_NE(line = lineEditor(description), nullptr);
        // A sheet's line takes its quantity in a stepper.
        type(line->quantityField() ? line->quantityField()->lineEdit() : line->quantityStepper()->lineEdit(), quantity);
        ASSERT_NE(line = lineEditor(description), nullptr);
        type(line->unitPrice()->lineEdit(), price);
        settle();
    }

    // Works in two steps: SQL turns the internal id into the row's key, then the repository loads
    // the whole record by that key. An empty result means no such draft is stored yet, so the
    // function can be polled while autosave is pending. It reads the database and not the editor,
    // so a match shows that the draft was really written.
    std::optional<DraftRecord> storedDraft(const QString &internalId)
    {
        const auto id = runTask(c().read(services().root.appDatabaseProvider)->run([internalId](SqlSession &s) {
            return s.selectOne(u"SELECT id FROM drafts WHERE internal_id = ?"_s, {internalId},
                               [](const SqlRow &r) { return r.text(0); });
        }));
        if (!id)
            return std::nullopt;
        return runTask(c().read(services().repositories.draftRepositoryProvider)->find(*id));
    }

    // The authority's view of the accepted document.
    Json summary(const QString &uuid) const
    {
        // The amounts follow from the lines typed in the test: 1 x 100 + 2 x 50 = 200 net, and 14%
        // of that is 28, giving 228. Change a typed price or quantity and these must change too.
        // The same object serves as the submission's summary, the list entry and the base of the
        // details.
        return Json{{"uuid", uuid.toStdString()},
                    {"submissionUUID", "SUB-1"},
                    {"longId", QString(u"L-"_s + kRoadInternalId).toStdString()},
                    {"internalId", kRoadInternalId.toStdString()},
                    {"typeName", "i"},
                    {"documentTypeNamePrimaryLang", "Invoice"},
                    {"typeVersionName", "1.0"},
                    {"issuerId", SoftHsmToken::rinA},
                    {"issuerName", "Seller Co"},
                    {"receiverId", "200300400"},
                    {"receiverName", "Buyer Co"},
                    {"dateTimeIssued", "2024-01-31T09:05:00Z"},
                    {"dateTimeReceived", "2024-01-31T09:06:00Z"},
                    {"totalSales", 200},
                    {"totalDiscount", 0},
                    {"netAmount", 200},
                    {"total", 228},
                    {"status", "Valid"}};
    }

    // A PDF as the authority makes it, naming the document and its total.
    static QByteArray authorityPdf()
    {
        QByteArray bytes;
        // The buffer writes into `bytes`, the writer into the buffer and the painter into the
        // writer, so they are declared in that order and destroyed in reverse.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(200, 400, kRoadInternalId);
        painter.drawText(200, 800, u"Total 228.00 EGP"_s);
        // Ending the painter makes the writer finish the PDF; it has to happen before `bytes` is
        // returned, or the result would lack the end of the file.
        painter.end();
        return bytes;
    }
};

// A new invoice typed with two taxed lines, autosaved, found again after a restart, signed on the
// token and sent; the authority gets exactly what was signed, the submission turns valid and the
// document's PDF is saved from its detail.
TEST_P(InvoiceRoad, TypedSavedReopenedSignedSentAndSaved)
{
    start();
    // A fatal failure inside start() ends only start(), so the test has to stop itself here. The
    // same check follows the other helpers that can fail this way.
    ASSERT_FALSE(HasFatalFailure());
    arrangeSetUp();
    ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::dashboard; }));

    // A new invoice.
    press(QKeySequence(u"Ctrl+N"_s));
    InvoiceEditorScreen *editor = editorScreen();
    ASSERT_NE(editor, nullptr);
    // The steps below reach their fields through simpleSection, so the test stops here if the
    // editor opens in another layout.
    ASSERT_TRUE(editor->simpleLayout());
    step(u"new"_s);

    goToStage(editor, u"document"_s);
    auto *document = qobject_cast<DocumentSection *>(editor->simpleSection(u"document"_s));
    ASSERT_NE(document, nullptr);
    type(document->internalIdField(), kRoadInternalId);
    step(u"document"_s);

    goToStage(editor, u"receiver"_s);
    auto *receiver = qobject_cast<ReceiverSection *>(editor->simpleSection(u"receiver"_s));
    ASSERT_NE(receiver, nullptr);
    ReceiverFields *fields = receiver->fields();
    click(fields->typeChoice()->segmentButton(0));
    // The field may be a wrapper around a line edit or the line edit itself: a child is looked for
    // first, and the cast covers the second case.
    type(fields->idField()->findChild<QLineEdit *>() ? fields->idField()->findChild<QLineEdit *>()
                                                     : qobject_cast<QLineEdit *>(fields->idField()),
         u"200300400"_s);
    type(fields->nameField()->findChild<QLineEdit *>() ? fields->nameField()->findChild<QLineEdit *>()
                                                       : qobject_cast<QLineEdit *>(fields->nameField()),
         u"Buyer Co"_s);
    // Each pair holds the key that address()->field() is asked for and the text typed into that
    // field.
    const std::pair<const char16_t *, QString> address[] = {
        {u"governate", u"Giza"_s}, {u"regionCity", u"Dokki"_s}, {u"street", u"Tahrir"_s}, {u"buildingNumber", u"5"_s}};
    for (const auto &[name, value] : address)
        type(qobject_cast<SyncedTextField *>(fields->address()->field(QString::fromUtf16(name))), value);
    step(u"receiver"_s);

    goToStage(editor, u"lines"_s);
    LinesSection *lines = openFirstLine(editor);
    ASSERT_NE(lines, nullptr);
    fillLine(u"Steel shelf"_s, u"1"_s, u"100"_s);
    ASSERT_FALSE(HasFatalFailure());
    step(u"first-line"_s);
    // fillLine needs a blank line, so a second one is added first. The wide layout has a button
    // for it; otherwise the first line's sheet, if still open, is finished before the icon button
    // is clicked.
    if (lines->wide())
        click(lines->blankButton());
    else {
        if (LineSheet *open = lines->sheet())
            click(open->doneButton());
        click(lines->blankIconButton());
    }
    fillLine(u"Cardboard box"_s, u"2"_s, u"50"_s);
    ASSERT_FALSE(HasFatalFailure());
    step(u"second-line"_s);
    if (LineSheet *open = lines->sheet())
        click(open->doneButton());

    // Autosaved without a word from the user: both lines with the default tax.
    ASSERT_TRUE(waitFor([&] {
        const auto record = storedDraft(kRoadInternalId);
        // The second line's price is the last thing typed, so finding 50 stored there means
        // autosave has caught up. Checking for two lines alone could match an earlier, half-typed
        // save.
        return record && record->draft.lines.size() == 2 && record->draft.lines.at(1).unitPrice == Decimal(50);
    }));
    // The wait has just seen this record, so the optional is dereferenced without another check.
    const DraftRecord saved = *storedDraft(kRoadInternalId);
    for (const LineDraft &line : saved.draft.lines) {
        // No step entered a tax, so the one entry comes from the line's defaults. The size is
        // asserted first because first() needs a non-empty list.
        ASSERT_EQ(line.taxes.size(), 1);
        EXPECT_EQ(line.taxes.first().taxType, u"T1"_s);
    }
    EXPECT_EQ(saved.draft.receiver.name, u"Buyer Co"_s);
    EXPECT_EQ(saved.draft.documentVersion, u"1.0"_s);
    step(u"autosaved"_s);

    // Closed and started again; the draft is in the drafts list.
    restart();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::dashboard; }));
    // The earlier `editor` belongs to the window from before the restart, so it is replaced here.
    // The section pointers taken from it are not used again either.
    editor = openDraft(kRoadInternalId);
    ASSERT_NE(editor, nullptr);
    step(u"reopened"_s);

    // Signed on the token and sent; the authority accepts it and later finds it valid.
    const QString uuid = u"U-"_s + kRoadInternalId;
    // Both this verdict and the submission's status are set up before sending, because the app may
    // ask for the second as soon as it has the first.
    authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s,
                    [](const RecordedRequest &r) { return FakeInvoicingApi::submissionVerdict(r, true); });
    // The id SUB-1 has to agree with the submissionUUID in summary() and with the path checked
    // further down.
    api.setReply(Endpoint::submission,
                 FakeReply::json(200, Json{{"submissionId", "SUB-1"},
                                           {"overallStatus", "Valid"},
                                           {"documentCount", 1},
                                           {"documentSummary", Json::array({summary(uuid)})}}));
    submitFromEditor(editor);
    ASSERT_TRUE(answerPin(QString::fromLatin1(SoftHsmToken::pin)));
    ASSERT_TRUE(waitFor([&] { return submissions().size() == 1; }));
    EXPECT_TRUE(waitFor([&] {
        return message() == tr(u"قبلته مصلحة الضرائب — جارٍ التحقق الآن"_s, u"Accepted by ETA — validating now"_s);
    })) << message().value_or(u"none"_s).toStdString();
    step(u"sent"_s);

    // What the authority received: one document, its signature over its own canonical bytes.
    const JsonValue body = RawJsonParser::parse(QString::fromUtf8(submissions().first().body));
    // std::get throws if a member has another JSON type than expected, and gtest reports that as a
    // failure of the test.
    const JsonArray &documents = std::get<JsonArray>(std::get<JsonObject>(body.storage()).find(u"documents")->storage());
    ASSERT_EQ(documents.size(), 1u);
    const JsonObject &sent = std::get<JsonObject>(documents.front().storage());
    EXPECT_EQ(std::get<QString>(sent.find(u"internalID")->storage()), kRoadInternalId);
    EXPECT_EQ(std::get<QString>(sent.find(u"documentTypeVersion")->storage()), u"1.0"_s);
    const JsonArray &signatures = std::get<JsonArray>(sent.find(u"signatures")->storage());
    ASSERT_EQ(signatures.size(), 1u);
    const JsonObject &signature = std::get<JsonObject>(signatures.front().storage());
    EXPECT_EQ(std::get<QString>(signature.find(u"signatureType")->storage()), u"I"_s);
    // The signature is detached, so openssl needs the signed content separately; it is serialized
    // again from the document as received. `sent` still carries its signatures, which no signature
    // can cover itself, so the check passes only if the serializer yields the very bytes that were
    // signed. A change between signing and sending would make the exit code non-zero.
    const OpensslRun verified = verifyDetachedCms(
        QByteArray::fromBase64(std::get<QString>(signature.find(u"value")->storage()).toLatin1()),
        CanonicalSerializer::serializeDocumentUtf8(sent), dir.path());
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();

    // Followed to valid.
    ASSERT_TRUE(waitFor([&] {
        // The uuid reaches the app only through the authority's verdict, so finding it in the
        // record shows that the reply was stored and not just that the request went out.
        const auto record = storedDraft(kRoadInternalId);
        return record && record->status == DraftStatus::submitted && record->uuid == uuid;
    }));
    // A request under this path shows that the app went on to ask for the submission's result
    // after it was accepted.
    ASSERT_TRUE(waitFor([&] { return !authority.requestsUnder(u"/api/v1.0/documentsubmissions/SUB-1"_s).isEmpty(); }));

    // The document in the documents list, its detail and its PDF.
    api.setReply(Endpoint::search, FakeReply::json(200, Json{{"result", Json::array({summary(uuid)})},
                                                             {"metadata", {{"continuationToken", "EndofResultSet"}}}}));
    // Search and recent both return the same document, so the list can show it whichever of the
    // two the screen asks. They differ in how they mark the end: a continuation token there, a
    // total count here.
    api.setReply(Endpoint::recent, FakeReply::json(200, Json{{"result", Json::array({summary(uuid)})},
                                                             {"metadata", {{"totalCount", 1}}}}));
    Json details = summary(uuid);
    // The document goes in as a string of serialized JSON, not as a nested object.
    details["document"] = QString::fromUtf8(CanonicalSerializer::serializeDocumentUtf8(sent)).toStdString();
    details["validationResults"] = Json{{"status", "Valid"}, {"validationSteps", Json::array()}};
    api.setReply(Endpoint::documentDetails, FakeReply::json(200, details));
    api.setReply(Endpoint::documentRaw, FakeReply::json(200, details));
    api.setReply(Endpoint::documentPdf, FakeReply{200, {{"Content-Type", "application/pdf"}}, authorityPdf(), {}, false, false, {}, {}});
    press(QKeySequence(u"Ctrl+4"_s));
    DocumentsScreen *documentsScreen = nullptr;
    ASSERT_TRUE(waitFor([&] {
        documentsScreen = qobject_cast<DocumentsScreen *>(shell()->sections()->activePage());
        if (!documentsScreen)
            return false;
        const DocumentRowsModel *model = documentsScreen->documentRows()->model();
        // In table mode row 0 is skipped, and the footer's index ends the range. With the footer
        // at 2, for example, a table is searched at row 1 only, the other layout at rows 0 and 1.
        for (int i = model->table() ? 1 : 0; i < model->footerItem(); ++i) {
            if (model->rowAt(i).summary.internalId == kRoadInternalId)
                return true;
        }
        return false;
    }));
    step(u"documents"_s);
    expectWholeTexts(documentsScreen->wideHeader(), look().width, u"documents"_s);
    DocumentRows *rows = documentsScreen->documentRows();
    ASSERT_NE(rows, nullptr);
    // Stays -1 if no row has the uuid, and the assertion after the loop then stops the test before
    // a row is clicked.
    int item = -1;
    for (int i = rows->model()->table() ? 1 : 0; i < rows->model()->footerItem(); ++i) {
        if (rows->model()->rowAt(i).summary.uuid == uuid)
            item = i;
    }
    ASSERT_GE(item, 0);
    clickRow(rows->view(), item);
    DocumentDetailView *detail = nullptr;
    ASSERT_TRUE(waitFor([&] {
        detail = window->findChild<DocumentDetailView *>();
        // Being visible is not enough: the id must be among the shown texts, so the view is used
        // only once it displays this document.
        return detail && detail->isVisible() && visibleTexts(detail).join(u'|').contains(kRoadInternalId);
    }));
    step(u"detail"_s);
    const QString pdfPath = dir.filePath(u"saved.pdf"_s);
    // The path is handed over before the save button is clicked, since the dialog's answer must be
    // ready when the app asks for it.
    NativeDialogs::preloadSaveFileName(pdfPath);
    auto *pdf = detail->findChild<QAbstractButton *>(detail->wide() ? u"documentPdf"_s : u"documentPdfIcon"_s);
    click(pdf);
    QWidget *preview = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Searches all widgets of the application and not just the window's children, so a preview
        // in a top-level window of its own is found too.
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() == u"pdfPreview"_s && w->isVisible())
                preview = w;
        }
        return preview != nullptr;
    }));
    QAbstractButton *save = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::allWidgets()) {
            auto *b = qobject_cast<QAbstractButton *>(w);
            // Waits for the button to be enabled as well, because a click on a disabled button
            // does nothing.
            if (b && b->objectName() == u"previewSave"_s && b->isVisible() && b->isEnabled())
                save = b;
        }
        return save != nullptr;
    }));
    step(u"pdf"_s);
    click(save);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(pdfPath); }));
    QFile file(pdfPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // authorityPdf() drew both the id and 228.00, so finding them in the saved file's text shows
    // that the authority's PDF is what was written to disk.
    const PdfFile kept(file.readAll());
    const QString text = kept.text();
    EXPECT_TRUE(text.contains(kRoadInternalId)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"228.00"_s)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Looks, InvoiceRoad, ::testing::ValuesIn(kRoadLooks), roadLookName);

} // namespace
} // namespace ravlo::test
