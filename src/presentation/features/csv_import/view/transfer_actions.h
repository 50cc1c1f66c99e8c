#pragma once

#include "core/csv/csv_columns.h"
#include "domain/entities/document_summary.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/theme/icon_subject.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace ravlo {

class AppServices;
class ModalDialog;

// A chosen CSV file: its name without folders, and its cells.
struct PickedCsv
{
    QString name;
    CsvTable table;
};

// The Open dialog for CSV files; none when cancelled. A failure to read the file passes on.
QCoro::Task<std::optional<PickedCsv>> pickCsv(QPointer<QWidget> view);
// Saves the text as UTF-8 (its leading U+FEFF as the byte-order mark) through the Save dialog under
// baseName + ".csv"; answers whether it wrote.
QCoro::Task<bool> saveCsv(QPointer<QWidget> view, QString text, QString baseName);
// The clock's local time as yyyyMMdd-HHmm, for export names.
QString transferStamp(AppServices &services);
// Arabic headers in the Arabic interface, English keys otherwise.
CsvHeaders csvHeadersOf(const QWidget *view);
QCoro::Task<> saveCsvTemplate(QPointer<QWidget> view, CsvKind kind);
// The authority's documents of a search as a file; "Nothing to export" for none.
QCoro::Task<> exportDocumentsCsv(QPointer<QWidget> view, AppServices &services, QList<DocumentSummary> summaries);

// The preview over the whole window, until the user confirms (confirm), takes the second way
// (secondary) or leaves it (cancel). `panel` goes after the file problems.
QCoro::Task<ImportChoice> chooseImport(QPointer<QWidget> view, PreviewContentBuilder content, QWidget *panel = nullptr);
// The same without a second button: true only for confirm.
QCoro::Task<bool> showImportPreview(QPointer<QWidget> view, PreviewContentBuilder content);

// A button of the report before its Done: it closes the report, then runs.
struct ReportAction
{
    QString label;
    std::optional<IconSubject> icon = std::nullopt;
    bool outlined = false;
    std::function<void()> run = {};
};

// The closing report of a flow: its lines in order, then the actions and Done; completes when it
// closes.
QCoro::Task<> showReport(QPointer<QWidget> view, QStringList lines, QString title, QList<ReportAction> actions = {});

// The window-modal progress dialog: the spinner and the message; Esc, clicks and the close button
// leave it open. Closed only by closeProgress.
QPointer<ModalDialog> openProgress(QWidget *view, const QString &message);
void closeProgress(const QPointer<ModalDialog> &dialog);

// Runs the task under the progress dialog; the dialog is closed before the result or the task's
// error reaches the caller.
template<typename T>
QCoro::Task<T> runWithProgress(QPointer<QWidget> view, QString message, std::function<QCoro::Task<T>()> task)
{
    const QPointer<ModalDialog> dialog = openProgress(view.data(), message);
    std::optional<T> result;
    std::exception_ptr error;
    try {
        auto running = task();
        result.emplace(co_await running);
    } catch (...) {
        error = std::current_exception();
    }
    closeProgress(dialog);
    if (error)
        std::rethrow_exception(error);
    T value = std::move(*result);
    co_return value;
}

} // namespace ravlo
