// Files in and out through the settings' pages: an invoice CSV imported and sent, its template
// saved, the catalogue exported, edited and read back, a receipt's PDF saved and printed to a file,
// and a sealed backup made and restored, through the booted window. Every file and print dialog is
// Qt's own, answered through its widgets: nothing is preloaded.
#include "widgets/end_to_end/pos_road_fixture.h"
#include "widgets/receipt_display/pdf_tools.h"

#include "data/backup/backup_restorer.h"
#include "presentation/app/window/gate_message.h"
#include "presentation/app/window/restore_screen.h"
#include "presentation/features/backup/view/backup_page.h"
#include "presentation/features/backup/view/create_backup_dialog.h"
#include "presentation/features/backup/view/open_backup_dialog.h"
#include "presentation/features/backup/view/password_field.h"
#include "presentation/features/csv_import/view/flow_support.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/features/csv_import/view/product_import_page.h"
#include "presentation/features/csv_import/view/transfer_page.h"
#include "presentation/features/invoice_editor/view/document_section.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/features/invoices/view/draft_list.h"
#include "presentation/features/invoices/view/invoices_screen.h"
#include "presentation/widgets/synced_text_field.h"

#include "support/fake_invoicing_api.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QDateTime>
#include <QFile>
#include <QListView>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// One long scenario, run once per look, drives the booted window, and its stages build on each
// other: the CSV row with a problem becomes the draft that is edited later, the backup is sealed
// before that edit, and the restore is judged by the edit being undone while a receipt sold in
// between survives. The fixture supplies the restore callback and a submission route that records
// which invoices arrive. Answers to file and print dialogs are queued in dialogs before the click
// that opens them. Moving a stage breaks the checks after it.
const QString kFilesInvoiceHeader = u"internal_id,document_version,date_issued,receiver_type,receiver_name,description,"
                               "item_code,quantity,unit_price,tax1_type,tax1_subtype,tax1_rate\n"_s;

// A one-line invoice to a person, issued an hour ago.
QString filesInvoiceRow(const QString &internalId, const QString &quantity)
{
    const QString date = QDateTime::currentDateTime().addSecs(-3600).toString(u"yyyy-MM-dd HH:mm"_s);
    // The twelve values follow the header's column order. Nothing is quoted, so an argument
    // holding a comma would shift every column after it.
    return internalId + u",0.9,"_s + date + u",P,Buyer,Widget,EG-100200300-1,"_s + quantity + u",100,T1,V009,14\n"_s;
}

// Adds to the shop fixture a working restore, a connection that can sign invoices in, and helpers
// that look at files, pages and drafts from outside the code under test.
class FilesRoad : public ShopRoadTest
{
protected:
    // The restore callback is assigned before the base SetUp runs; the connection is changed after
    // it, through the container and services that are available by then.
    void SetUp() override
    {
        // The restore puts a backup in place of the window's own file, as the program does.
        restore = [this](BackupContents contents) -> QCoro::Task<RestoreResult> {
            // The restorer is a local of the coroutine, so its frame keeps it alive until the
            // awaited task has finished. The contents are taken by value and moved on, which
            // leaves nothing tied to the caller.
            BackupRestorer restorer(file, store);
            auto restoring = restorer.restore(std::move(contents));
            co_return co_await restoring;
        };
        ShopRoadTest::SetUp();
        // The connection changes to the client the fake identity service takes, so that the
        // invoices sign in (this road's device never sends).
        const QUrl here(authority.url());
        // One fake server plays both the identity service and the API. runTask finishes the save
        // first, so the reload below reads the new client and not the earlier one.
        runTask(c().read(services().data.connectionRepositoryProvider)
                    ->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                            {u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret)}, {}}));
        // The provider may still hold the connection it read before the save, so that value is
        // dropped and the new one waited for.
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        // The path is a pattern, hence the escaped dot. Ids are noted in order of arrival before
        // the verdict is given; a document without an id adds an empty string, which would show up
        // in the comparison with the expected list.
        authority.route(u"POST"_s, u"/api/v1\\.0/documentsubmissions"_s, [this](const RecordedRequest &request) {
            const nlohmann::json body = nlohmann::json::parse(request.body.toStdString());
            for (const auto &document : body.at("documents"))
                received << QString::fromStdString(document.value("internalID", std::string()));
            return FakeInvoicingApi::submissionVerdict(request, true);
        });
    }

    // Returns the path so that a call can be handed straight to dialogs.file. The file is closed
    // when the local QFile goes out of scope, so its bytes are written out by the time a dialog
    // picks it. An open that fails marks the test as failed but still returns the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return path;
    }

    // A file that can't be opened reads as empty bytes, which lets the waits below poll for a file
    // the program has yet to write.
    static QByteArray read(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Polls for the topmost full-window page and looks for a P inside it, so a page that opens
    // late or fills in late is still found. Gives nullptr once kBootMs has passed; the wait's own
    // result is dropped because callers assert on the pointer.
    template<typename P>
    P *onFullWindow()
    {
        P *found = nullptr;
        (void)test::waitUntil([&] {
            FullWindowPage *page = FullWindowPage::top(window.get());
            found = page ? page->findChild<P *>() : nullptr;
            return found != nullptr;
        }, kBootMs);
        return found;
    }

    // Labels with no text are left out, so an unused line in a report doesn't disturb an exact
    // comparison.
    static QStringList texts(QWidget *in, const QString &name)
    {
        QStringList lines;
        for (QLabel *label : in->findChildren<QLabel *>(name))
            if (!label->text().isEmpty())
                lines << label->text();
        return lines;
    }

    // Takes the first value of the watch and lets it go, so each call is a fresh snapshot for the
    // environment in use at that moment.
    QList<DraftRecord> drafts()
    {
        return runTask(firstValue(c().read(services().repositories.draftRepositoryProvider)
                                      ->watchDrafts(c().read(services().data.environmentKeyProvider))));
    }
    // Gives the first draft with this internal id, or nothing. That makes it fit both for polling
    // until an autosave lands and for checking that a name is gone.
    std::optional<DraftRecord> draftNamed(const QString &internalId)
    {
        for (const DraftRecord &d : drafts())
            if (d.draft.internalId == internalId)
                return d;
        return std::nullopt;
    }

    // Opens a draft from the Invoices section's drafts list, by a click on its row.
    InvoiceEditorScreen *openDraft(const QString &id)
    {
        goToSection(1);
        DraftList *list = nullptr;
        // The section switch may not have finished, so the page is cast again on each try and the
        // list must have rows before it counts. EXPECT is used here because ASSERT can't return
        // from a function that gives a value; the explicit nullptr returns do that job.
        EXPECT_TRUE(test::waitUntil([&] {
            auto *invoices = qobject_cast<InvoicesScreen *>(shell()->sections()->activePage());
            list = invoices ? invoices->draftList() : nullptr;
            return list && list->isVisible() && list->model()->rowCount() > 0;
        }, kBootMs));
        if (!list)
            return nullptr;
        QModelIndex row;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            if (list->model()->index(i).data(DraftListModel::IdRole).toString() == id)
                row = list->model()->index(i);
        EXPECT_TRUE(row.isValid()) << id.toStdString();
        if (!row.isValid())
            return nullptr;
        // The row is brought into view first, since a row outside the viewport has a rectangle
        // that a click would miss. The click goes to the viewport because item views take their
        // mouse input there and visualRect is in its coordinates.
        list->listView()->scrollTo(row);
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, list->listView()->visualRect(row).center());
        InvoiceEditorScreen *editor = nullptr;
        // The page alone isn't enough: the editor must also report its draft loaded before its
        // fields are read or typed into.
        EXPECT_TRUE(test::waitUntil([&] {
            editor = qobject_cast<InvoiceEditorScreen *>(shell()->sections()->activePage());
            return editor && editor->loaded();
        }, kBootMs));
        settle();
        return editor;
    }

    QStringList received; // internal ids of the invoices the fake authority was sent
    FakeInvoicingApi invoicing{authority};
};

TEST_P(FilesRoad, InvoicesInProductsOutAndBackABackupMadeAndRestored)
{
    stockShelves();
    auto *transfer = openSettings<TransferPage>(SettingsSection::transfer);
    ASSERT_NE(transfer, nullptr);
    shot(u"files"_s, u"01-transfer"_s);

    // Three invoices from a CSV file: two ready, one with a problem named.
    dialogs.file(
        write(u"invoices.csv"_s, (kFilesInvoiceHeader + filesInvoiceRow(u"INV-1"_s, u"1"_s) + filesInvoiceRow(u"INV-2"_s, u"2"_s)
                                  + filesInvoiceRow(u"INV-3"_s, u"-1"_s)).toUtf8()));
    // The first index picks a group of buttons and the second a button in it. Here group 0 holds
    // the invoices, with import at 0 and the template at 3, and group 2 the products, with import
    // at 0 and export at 1. Rearranging the page means changing these numbers.
    click(transfer->buttons(0).at(0));
    ImportPreviewPage *preview = onFullWindow<ImportPreviewPage>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !preview->busy() && preview->cards()->count() == 3; }, kBootMs));
    EXPECT_EQ(preview->counts().ready, 2);
    EXPECT_EQ(preview->counts().withProblems, 1);
    // Entries count from 0, so entry 2 is INV-3, the row whose quantity is -1.
    EXPECT_EQ(PreviewCardList::status(preview->cards()->entry(2).item), PreviewCardList::Status::errors);
    const QStringList problem = preview->cards()->problemLines(2);
    ASSERT_FALSE(problem.isEmpty());
    // Exact wording is compared in English only; the counts and statuses above are checked in both
    // languages.
    if (!arabic()) {
        EXPECT_EQ(preview->chipTexts(), (QStringList{u"Ready: 2"_s, u"With problems: 1"_s}));
        EXPECT_TRUE(problem.join(u' ').contains(u"Must be greater than 0"_s)) << problem.join(u'|').toStdString();
    }
    shot(u"files"_s, u"02-invoice-preview"_s);
    click(preview->confirmButton());
    QDialog *question = dialog(u"confirmDialog"_s);
    ASSERT_NE(question, nullptr);
    shot(u"files"_s, u"03-submit-question"_s);
    click(question->findChild<QPushButton *>(u"action"_s));
    QDialog *report = dialog(u"transferReport"_s);
    ASSERT_NE(report, nullptr);
    // The exact list shows two things: both ready invoices were sent in file order, and INV-3 was
    // held back.
    EXPECT_EQ(received, (QStringList{u"INV-1"_s, u"INV-2"_s})) << texts(report, u"reportLine"_s).join(u'|').toStdString();
    if (!arabic()) {
        EXPECT_EQ(texts(report, u"reportLine"_s), QStringList{u"Accepted by ETA: 2 (validation follows)"_s});
    }
    shot(u"files"_s, u"04-submit-report"_s);
    click(report->findChild<QPushButton *>(u"done"_s));
    // Both the report and the page under it must be gone, because the next clicks go to the
    // transfer page they cover. The 0 asks for the dialog as it is now, without waiting for one to
    // appear.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog(u"transferReport"_s, 0) && !FullWindowPage::top(window.get()); }, kBootMs));
    // The row with a problem is kept as a draft and not dropped. The rest of the scenario edits
    // this draft and then restores it.
    ASSERT_TRUE(draftNamed(u"INV-3"_s).has_value());

    // The invoices' template, to start the next file from.
    const QString invoiceTemplate = dir.filePath(u"قالب الفواتير.csv"_s);
    dialogs.file(invoiceTemplate);
    click(transfer->buttons(0).at(3));
    ASSERT_TRUE(test::waitUntil([&] { return !read(invoiceTemplate).isEmpty(); }, kBootMs));
    EXPECT_GE(read(invoiceTemplate).count('\n'), 2) << "its header and example rows";

    // The catalogue out to a file, a name edited there, and read back as updates.
    const QString exported = dir.filePath(u"products-out.csv"_s);
    dialogs.file(exported);
    click(transfer->buttons(2).at(1));
    ASSERT_TRUE(test::waitUntil([&] { return !read(exported).isEmpty(); }, kBootMs));
    QString csv = QString::fromUtf8(read(exported));
    // A replace that finds nothing changes nothing and says nothing, so the text is required to be
    // there first.
    ASSERT_TRUE(csv.contains(u",Tea,"_s)) << csv.toStdString();
    // The commas on both sides limit the match to a whole field: a field reading Tea becomes Mint
    // tea, while one that merely contains the word stays.
    csv.replace(u",Tea,"_s, u",Mint tea,"_s);
    dialogs.file(write(u"products-in.csv"_s, csv.toUtf8()));
    click(transfer->buttons(2).at(0));
    ProductImportPage *products = onFullWindow<ProductImportPage>();
    ASSERT_NE(products, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !products->reading() && products->preview()->cards()->count() == 2; }, kBootMs));
    shot(u"files"_s, u"05-product-preview"_s);
    click(products->preview()->confirmButton());
    report = dialog(u"transferReport"_s);
    ASSERT_NE(report, nullptr);
    if (!arabic()) {
        // One name was edited, yet both rows count as updates: a row that matches a known product
        // is counted even when its values are the same.
        EXPECT_TRUE(texts(report, u"reportLine"_s).contains(u"2 products updated"_s))
            << texts(report, u"reportLine"_s).join(u'|').toStdString();
    }
    shot(u"files"_s, u"06-product-report"_s);
    click(report->findChild<QPushButton *>(u"done"_s));
    ASSERT_TRUE(test::waitUntil([&] { return !dialog(u"transferReport"_s, 0) && !FullWindowPage::top(window.get()); }, kBootMs));
    const QList<Product> catalogue = runTask(c().read(services().receipts.catalogRepositoryProvider)->products());
    // Still two products: the import changed the existing ones and added no copies.
    ASSERT_EQ(catalogue.size(), 2);
    QStringList names;
    for (const Product &p : catalogue)
        names << p.nameEn;
    // Sorted so that the check doesn't depend on the order in which the repository lists them.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Cake"_s, u"Mint tea"_s}));

    // A sealed backup from the backup page.
    auto *backup = openSettings<BackupPage>(SettingsSection::backup);
    ASSERT_NE(backup, nullptr);
    shot(u"files"_s, u"07-backup-page"_s);
    const QString sealed = dir.filePath(u"shop.j8backup"_s);
    const QString password = QString::fromLatin1(secrets::backupPassword);
    click(backup->createButton());
    QDialog *create = dialog(u"createBackupDialog"_s);
    ASSERT_NE(create, nullptr);
    auto *createForm = create->findChild<CreateBackupDialog *>();
    ASSERT_NE(createForm, nullptr);
    QTest::keyClicks(createForm->passwordField()->edit(), password);
    QTest::keyClicks(createForm->repeatField()->edit(), password);
    shot(u"files"_s, u"08-backup-create"_s);
    dialogs.file(sealed);
    click(createForm->createButton());
    // The dialog closing is the sign that the backup is finished. Up to a minute is allowed, and
    // the file isn't read before then.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog(u"createBackupDialog"_s, 0); }, 60000));
    ASSERT_TRUE(read(sealed).startsWith("J8BACKUP"));
    EXPECT_FALSE(read(sealed).contains(secrets::clientSecret)) << "sealed, never in the clear";

    // After the backup: the draft with the problem changed, and a receipt sold on the till.
    const QString draftId = draftNamed(u"INV-3"_s)->draft.id;
    // Opened by the draft's own id, because the internal id is about to change. The same id finds
    // the draft again after the restore.
    InvoiceEditorScreen *editor = openDraft(draftId);
    ASSERT_NE(editor, nullptr);
    DocumentSection *document = nullptr;
    // The editor can hold more than one document section, so the one on screen is taken; typing
    // into a hidden one would not be what a user does.
    for (DocumentSection *d : editor->findChildren<DocumentSection *>())
        if (d->isVisible())
            document = d;
    ASSERT_NE(document, nullptr);
    typeInto(document->internalIdField()->lineEdit(), u"INV-3-CHANGED"_s);
    ASSERT_TRUE(test::waitUntil([&] { return draftNamed(u"INV-3-CHANGED"_s).has_value(); }, kBootMs)) << "autosaved";
    shot(u"files"_s, u"09-draft-changed"_s);

    saveDevice(false);
    PosTill *till = openTill();
    ASSERT_NE(till, nullptr);
    tap(till, u"cake"_s);
    // Kept to the end of the test: its uuid, number and device serial are compared with what the
    // repositories hold after the restore.
    const std::optional<LocalReceipt> later = issueOnTill(till, u"files"_s);
    ASSERT_TRUE(later.has_value());
    shot(u"files"_s, u"10-later-receipt"_s);

    // Its PDF saved, then printed to a PDF file.
    ReceiptEditorScreen *sold = screen();
    ASSERT_NE(sold, nullptr);
    click(sold->issuedView()->printButton());
    ReceiptPrintScreen *print = fullScreen<ReceiptPrintScreen>();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return print->ready(); }, 30000));
    const QString receiptPdf = dir.filePath(u"receipt.pdf"_s);
    dialogs.file(receiptPdf);
    click(print->saveButton());
    // Waits for the PDF signature and not just for the file to exist, since a file can be there
    // before anything is written to it.
    ASSERT_TRUE(test::waitUntil([&] { return read(receiptPdf).startsWith("%PDF"); }, kBootMs));
    const QString printed = dir.filePath(u"printed.pdf"_s);
    dialogs.print(printed);
    click(print->printButton());
    ASSERT_TRUE(test::waitUntil([&] { return read(printed).startsWith("%PDF"); }, kBootMs));
    {
        // On the receipt's own paper: the 80 mm roll, as long as the receipt.
        const auto size = [](const QByteArray &pdf) {
            // The field reads like "226.77 x 600 pts", so after the split part 0 is the width and
            // part 2 the height. A missing part turns into 0, which fails the width check below.
            const QStringList parts = PdfFile(pdf).infoField(u"Page size"_s).split(u' ', Qt::SkipEmptyParts);
            return QSizeF(parts.value(0).toDouble(), parts.value(2).toDouble());
        };
        const QSizeF paper = size(read(printed));
        const QSizeF receipt = size(read(receiptPdf));
        // PDF sizes are in points, 72 to the inch: 80 / 25.4 × 72 = 226.77. The height follows the
        // receipt's content, so it is compared with the saved PDF and not with a fixed number.
        EXPECT_NEAR(paper.width(), 226.77, 0.5);
        EXPECT_NEAR(paper.height(), receipt.height(), 0.5);
    }
    click(print->titleBar()->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return FullScreenPage::top(window.get()) == nullptr; }, kBootMs));

    // The backup restored from its page, through the host's restart.
    const int generation = host->generation();
    backup = openSettings<BackupPage>(SettingsSection::backup);
    ASSERT_NE(backup, nullptr);
    dialogs.file(sealed);
    click(backup->restoreButton());
    QDialog *open = dialog(u"openBackupDialog"_s);
    ASSERT_NE(open, nullptr);
    auto *openForm = open->findChild<OpenBackupDialog *>();
    ASSERT_NE(openForm, nullptr);
    QTest::keyClicks(openForm->passwordField()->edit(), password);
    QTest::keyClick(openForm->passwordField()->edit(), Qt::Key_Return);
    QDialog *confirm = dialog(u"confirmRestoreDialog"_s, 60000);
    ASSERT_NE(confirm, nullptr);
    shot(u"files"_s, u"11-restore-confirm"_s);
    click(confirm->findChild<QPushButton *>(u"restore"_s));
    // The record being done says only that the restore has ended; whether it gave a result is
    // asserted separately below.
    ASSERT_TRUE(test::waitUntil([&] { return host->restoreRecord() && host->restoreRecord()->done; }, 60000));
    settle();
    ASSERT_TRUE(host->restoreRecord()->result.has_value());
    ASSERT_TRUE(window->restoreScreen() && window->restoreScreen()->page());
    shot(u"files"_s, u"12-restored"_s);
    GateMessage *restored = window->restoreScreen()->page();
    // In the language the user works in now, not the one the session opened with.
    EXPECT_EQ(restored->title(), arabic() ? u"تمت استعادة النسخة الاحتياطية"_s : u"Backup restored"_s);
    ASSERT_FALSE(restored->buttons().isEmpty());
    click(restored->buttons().first());
    // The restart takes the services and the app down and brings them up again, so both are polled
    // before anything is asked of them.
    ASSERT_TRUE(test::waitUntil([&] { return host->services() && window->app(); }, kBootMs));
    // Exactly one restart: the count was taken before the restore began.
    EXPECT_EQ(host->generation(), generation + 1);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == u"/dashboard"_s; }, kBootMs));
    settle();

    // The change is gone; the receipt issued after the backup stays, and so does its numbering.
    EXPECT_TRUE(draftNamed(u"INV-3"_s).has_value());
    EXPECT_FALSE(draftNamed(u"INV-3-CHANGED"_s).has_value());
    const std::optional<LocalReceipt> kept = runTask(c().read(services().receipts.receiptRepositoryProvider)->find(later->uuid));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->receiptNumber, later->receiptNumber);
    // The device's chain still ends at the receipt sold after the backup, so the next sale follows
    // it and doesn't repeat an earlier place.
    EXPECT_EQ(runTask(c().read(services().receipts.posRepositoryProvider)->chain(later->posSerial)).lastUuid, later->uuid);
    // The repository was checked above; this checks what the user sees, in an editor opened anew
    // after the restart.
    editor = openDraft(draftId);
    ASSERT_NE(editor, nullptr);
    for (DocumentSection *d : editor->findChildren<DocumentSection *>()) {
        if (d->isVisible()) {
            EXPECT_EQ(d->internalIdField()->text(), u"INV-3"_s);
        }
    }
    shot(u"files"_s, u"13-draft-as-backed-up"_s);
}

INSTANTIATE_TEST_SUITE_P(Looks, FilesRoad,
                         ::testing::ValuesIn(kRoadLooks), roadLookName);

} // namespace
} // namespace ravlo::test
