/*
 * Fetches the PDFs of the chosen documents one after another, then saves them or prints them as
 * one job. Both entry points await the same fetch under a progress dialog and go on only when it
 * gives a list and the calling widget still exists. The output they then use comes from the
 * service container; the platform's own one asks through native dialogs and writes, merges or
 * prints. Each co_await lets the event loop run, so widgets are held by QPointer and tested again
 * before use. Failures are caught here and shown on the widget.
 */
#include "presentation/features/documents/view/document_pdfs.h"

#include "core/errors/file_failure.h"
#include "core/errors/failure.h"
#include "core/utils/whole_file.h"
#include "data/backup/worker_task.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/documents/view/progress_dialog.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/pdf_printing.h"
#include "presentation/widgets/themed_widget.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kGettingOne{u"Getting the PDF from ETA…", u"جارٍ جلب ملف PDF من المصلحة…"};
constexpr Tx kGettingSeveral{u"Getting PDFs from ETA: ", u"جارٍ جلب ملفات PDF من المصلحة: "};
constexpr Tx kOf{u" of ", u" من "};
constexpr Tx kPdfsSaved{u"PDFs saved: ", u"تم حفظ ملفات PDF: "};

// Returns the static by reference, so the setter and writeNewFile share one hook; an empty
// function means there is nothing to call.
std::function<void(const QString &)> &beforeCreate()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// May be null while no window of the application is active.
QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

// Writes a new file, never one that exists: a name taken meanwhile moves on to the next number.
// A failed write leaves no partial file.
void writeNewFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    // The stem serves from the second try on: "a.pdf" gives "a", so the tries run "a.pdf", "a
    // (2).pdf", "a (3).pdf".
    const QString stem = name.endsWith(u".pdf"_s) ? name.chopped(4) : name;
    for (int n = 1;; ++n) {
        const QString path = folder + u"/"_s + (n == 1 ? name : stem + u" ("_s + QString::number(n) + u").pdf"_s);
        const QFileInfo info(path);
        // exists() follows a link and is false for one whose target is gone; isSymLink() makes
        // such a name count as taken too.
        if (info.exists() || info.isSymLink())
            continue;
        if (beforeCreate())
            beforeCreate()(path);
        QFile file(path);
        // NewOnly makes the open fail if the file appeared since the check above, so nothing is
        // overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // A path that exists now was taken in between and the next number is tried. Other
            // causes, such as a missing folder, would fail for each number, so they are thrown
            // instead of looping.
            if (QFileInfo::exists(path))
                continue;
            throw fileWriteFailure(path, file);
        }
        try {
            writeWholly(file, bytes, path);
            file.close();
            if (file.error() != QFileDevice::NoError)
                throw fileWriteFailure(path, file);
        } catch (...) {
            // Only a file created by this call gets here, so the removal cannot hit someone
            // else's.
            file.close();
            file.remove();
            throw;
        }
        return;
    }
}

} // namespace

void PlatformPdfOutput::setBeforeCreate(std::function<void(const QString &)> hook)
{
    beforeCreate() = std::move(hook);
}

// Gives the number of files written, 0 for an empty list or a cancelled dialog. With several
// files, a failure throws out of the loop and the ones already written stay in the folder.
QCoro::Task<int> PlatformPdfOutput::keep(QList<FetchedPdf> files)
{
    if (files.isEmpty())
        co_return 0;
    if (files.size() == 1) {
        auto asking = NativeDialogs::saveFileName(dialogParent(), files.first().name, FileTypeGroup{u"PDF"_s, {u"pdf"_s}});
        const std::optional<QString> path = co_await asking;
        if (!path)
            co_return 0;
        saveWholeFile(*path, files.first().bytes);
        co_return 1;
    }
    auto asking = NativeDialogs::folder(dialogParent());
    const std::optional<QString> folder = co_await asking;
    if (!folder)
        co_return 0;
    // A picked folder may end in a slash, as a drive's root does; it is cut below because
    // writeNewFile adds its own.
    const QString base = QDir::fromNativeSeparators(*folder);
    for (const FetchedPdf &f : files)
        writeNewFile(base.endsWith(u'/') ? base.chopped(1) : base, f.name, f.bytes);
    co_return int(files.size());
}

QCoro::Task<> PlatformPdfOutput::print(QByteArray bytes, QString name)
{
    // The document reads through the buffer and the buffer from `bytes`, so both are declared
    // before the document and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // The paper size below is taken from the document's pages, so the reading has to be over
    // first.
    auto reading = untilPdfRead(document);
    co_await reading;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(name);
    // The dialog starts on the document's own paper (A4), not the locale's.
    printer->setPageLayout(pdfPaper(document));
    auto asking = NativeDialogs::printDialog(dialogParent(), *printer);
    if (!co_await asking)
        co_return;
    printPdfPages(document, *printer);
}

QCoro::Task<QByteArray> PlatformPdfOutput::merge(QList<QByteArray> pdfs)
{
    // Fifty PDFs take long enough to freeze the window: the merge runs on a worker.
    if (pdfs.size() == 1)
        co_return QByteArray(pdfs.first());
    // The list is moved into the lambda, so the worker owns its data.
    auto merging = runOnWorker([pdfs = std::move(pdfs)] { return mergePdfs(pdfs); });
    co_return co_await merging;
}

QCoro::Task<std::optional<QList<FetchedPdf>>> fetchDocumentPdfs(QWidget *context, AppServices &services,
                                                               QList<DocumentSummary> documents)
{
    QPointer<QWidget> view(context);
    const int total = int(documents.size());
    // Shared pointers, because the stop callback and the task hold these alongside this coroutine.
    auto progress = std::make_shared<ProgressCount>();
    auto stopped = std::make_shared<bool>(false);
    auto fetched = std::make_shared<QList<FetchedPdf>>();
    const QStringList names = documentPdfNames(documents);
    std::function<void()> onStop;
    if (total >= 2)
        onStop = [stopped] { *stopped = true; };
    // Reads the language at each call. With 10 documents and 3 done it gives "Getting PDFs from
    // ETA: 3 of 10".
    auto message = [total](int done) -> QString {
        const AppLocalizations &l10n = activeL10n();
        if (total == 1)
            return kGettingOne.text(l10n);
        return kGettingSeveral.text(l10n) + QString::number(done) + kOf.text(l10n) + QString::number(total);
    };
    std::shared_ptr<PdfKeeper> keeper = services.container().read(services.documentDetails.pdfKeeperProvider);
    // The captures live in the lambda object and not in the coroutine it starts, so `task` must
    // outlive the run.
    auto task = [keeper, documents, names, stopped, fetched, progress]() -> QCoro::Task<> {
        for (int i = 0; i < documents.size(); ++i) {
            // Stop is looked at between documents only: a fetch under way ends and its file is
            // still added.
            if (*stopped)
                co_return;
            auto fetching = keeper->bytes(documents[i].uuid);
            QByteArray bytes = co_await fetching;
            fetched->append(FetchedPdf{bytes, names[i]});
            progress->add(1);
        }
    };
    try {
        auto running = withProgress(view.data(), *progress, message, onStop, task, total);
        co_await running;
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
        co_return std::nullopt;
    }
    // A Stop during the last fetch comes too late to matter: with 5 of 5 fetched the list is
    // returned as whole.
    if (*stopped && fetched->size() < total)
        co_return std::nullopt;
    co_return QList<FetchedPdf>(*fetched);
}

QCoro::Task<> keepDocumentPdfs(QWidget *context, AppServices &services, QList<DocumentSummary> documents)
{
    QPointer<QWidget> view(context);
    auto fetching = fetchDocumentPdfs(context, services, documents);
    const std::optional<QList<FetchedPdf>> files = co_await fetching;
    if (!files || !view)
        co_return;
    try {
        auto output = services.container().read(services.documentDetails.pdfOutputProvider);
        auto keeping = output->keep(*files);
        const int saved = co_await keeping;
        // 0 means the dialog was cancelled, which needs no message.
        if (saved > 0 && view)
            showMessage(view, kPdfsSaved.text(activeL10n()) + QString::number(saved));
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
    }
}

QCoro::Task<> printDocuments(QWidget *context, AppServices &services, QList<DocumentSummary> documents)
{
    QPointer<QWidget> view(context);
    auto fetching = fetchDocumentPdfs(context, services, documents);
    const std::optional<QList<FetchedPdf>> files = co_await fetching;
    // An empty list ends here, so the merge gets at least one PDF.
    if (!files || !view || files->isEmpty())
        co_return;
    try {
        auto output = services.container().read(services.documentDetails.pdfOutputProvider);
        QList<QByteArray> pdfs;
        for (const FetchedPdf &f : *files)
            pdfs << f.bytes;
        auto merging = output->merge(pdfs);
        const QByteArray merged = co_await merging;
        if (!view)
            co_return;
        const QString job = files->size() == 1 ? files->first().name : u"documents.pdf"_s;
        auto printing = output->print(merged, job);
        co_await printing;
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
    }
}

} // namespace ravlo
