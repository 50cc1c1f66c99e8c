/*
 * Holds the steps that CSV imports and exports share: picking and parsing a file, saving one,
 * previewing an import, reporting its result and showing progress. The steps that wait for the
 * user are coroutines that take a guarded view pointer. The preview and the report each keep the
 * user's choice in a shared value, which button handlers fill before closing and the coroutine
 * reads after the wait. Progress is different: it is opened and closed by two plain calls that
 * must be paired.
 */
#include "presentation/features/csv_import/view/transfer_actions.h"

#include "core/errors/failure.h"
#include "domain/transfer/csv_transfer.h"
#include "domain/transfer/document_csv.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace ravlo {

namespace {

constexpr Tx noneToTransfer{u"Nothing to export", u"لا يوجد ما يمكن تصديره"};
constexpr Tx doneText{u"Done", u"تم"};

FileTypeGroup csvGroup() { return {QStringLiteral("CSV"), {QStringLiteral("csv")}}; }

} // namespace

// An empty result means only that no file was chosen. A file that cannot be opened or read throws
// StorageFailure, which the caller has to handle.
QCoro::Task<std::optional<PickedCsv>> pickCsv(QPointer<QWidget> view)
{
    auto asking = NativeDialogs::openFileName(
        view.data(), FileTypeGroup{QStringLiteral("CSV"), {QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("tsv")}});
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageFailure(QStringLiteral("Cannot read ") + *path + QStringLiteral(": ") + file.errorString());
    // Keeps the name without its folder: "/data/may.csv" becomes "may.csv".
    PickedCsv picked{QFileInfo(*path).fileName(), {}};
    {
        // The bytes go as soon as they are parsed: the caller keeps this task, and so anything
        // left in it, for as long as its import runs.
        const QByteArray bytes = file.readAll();
        // readAll returns whatever it got before an error and does not report it. Without this
        // check a file cut short would be parsed as if it were complete.
        if (file.error() != QFileDevice::NoError)
            throw StorageFailure(QStringLiteral("Cannot read ") + *path + QStringLiteral(": ") + file.errorString());
        picked.table = csvTableOf(bytes);
    }
    co_return picked;
}

// Text and name are taken by value so that they live in the coroutine while the dialog is open.
// The extension is added here, so callers pass the bare name.
QCoro::Task<bool> saveCsv(QPointer<QWidget> view, QString text, QString baseName)
{
    auto saving = exportFile(view, csvBytes(text), baseName + QStringLiteral(".csv"), csvGroup());
    const bool wrote = co_await saving;
    co_return wrote;
}

QString transferStamp(AppServices &services)
{
    return csvStamp(*services.container().read(services.root.clockProvider));
}

// The widget is not used: the active language alone decides, so a null view is fine.
CsvHeaders csvHeadersOf(const QWidget *)
{
    return activeL10n().isEnglish() ? CsvHeaders::en : CsvHeaders::ar;
}

QCoro::Task<> saveCsvTemplate(QPointer<QWidget> view, CsvKind kind)
{
    const CsvHeaders headers = csvHeadersOf(view.data());
    auto saving = saveCsv(view, csvTemplateText(kind, headers), csvTemplateName(kind, headers));
    co_await saving;
}

QCoro::Task<> exportDocumentsCsv(QPointer<QWidget> view, AppServices &services, QList<DocumentSummary> summaries)
{
    if (summaries.isEmpty()) {
        showMessage(view, noneToTransfer);
        co_return;
    }
    // Written before the save dialog opens, so the file holds the summaries and header language as
    // they were at the call.
    const QString text = DocumentCsv::write(summaries, csvHeadersOf(view.data()));
    auto saving = saveCsv(view, text, QStringLiteral("eta-documents-") + transferStamp(services));
    co_await saving;
}

// Shows the preview as a page over the view and waits until it closes. The answer starts as cancel
// and only the two buttons change it, so closing the page in another way counts as cancel.
QCoro::Task<ImportChoice> chooseImport(QPointer<QWidget> view, PreviewContentBuilder content, QWidget *panel)
{
    if (!view) {
        // The panel is otherwise handed to the preview below. Without a view that never happens,
        // and the panel would leak; deleting a null one does nothing.
        delete panel;
        co_return ImportChoice::cancel;
    }
    auto *preview = new ImportPreviewPage(std::move(content), panel);
    QPointer<FullWindowPage> page = new FullWindowPage(view, preview);
    page->setTitle(preview->content().title);
    page->setActions({preview->secondaryButton(), preview->confirmButton()});
    preview->updateButtons();
    // Shared by the handlers and this coroutine, so it stays valid whichever of them goes first.
    auto choice = std::make_shared<ImportChoice>(ImportChoice::cancel);
    // A rebuild can change the title, for instance with the language, and the page holds its own
    // copy.
    QObject::connect(preview, &ImportPreviewPage::rebuilt, page, [page, preview] { page->setTitle(preview->content().title); });
    QObject::connect(preview, &ImportPreviewPage::confirmed, page, [page, choice] {
        *choice = ImportChoice::confirm;
        page->finish();
    });
    QObject::connect(preview, &ImportPreviewPage::secondaryChosen, page, [page, choice] {
        *choice = ImportChoice::secondary;
        page->finish();
    });
    page->open();
    co_await untilClosed(page);
    const ImportChoice chosen = *choice;
    co_return chosen;
}

QCoro::Task<bool> showImportPreview(QPointer<QWidget> view, PreviewContentBuilder content)
{
    // The second action is removed inside the builder, so each rebuild drops it again and the
    // answer stays confirm or cancel.
    PreviewContentBuilder withoutSecond = [content = std::move(content)](const AppLocalizations &l10n) {
        ImportPreviewContent made = content(l10n);
        made.secondaryLabel.reset();
        return made;
    };
    auto choosing = chooseImport(std::move(view), std::move(withoutSecond));
    const ImportChoice choice = co_await choosing;
    co_return choice == ImportChoice::confirm;
}

// Shows the lines in a dialog, with a button for each action beside Done, and returns after the
// dialog has closed and the chosen action, if any, was called.
QCoro::Task<> showReport(QPointer<QWidget> view, QStringList lines, QString title, QList<ReportAction> actions)
{
    if (!view)
        co_return;
    const AppTheme theme = themeFor(view);
    QPointer<ModalDialog> dialog = new ModalDialog(view->window());
    dialog->setObjectName(QStringLiteral("transferReport"));
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("reportTitle"));
    // Plain text keeps Qt from reading markup in the text, so a value such as "<b>1" appears as
    // typed. The lines need this too, as they can hold values from an imported file.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    styleLabel(heading, AppFonts::make(theme.families(TextRole::titleLarge), 19, 600), theme.tokens.ink);
    column->addWidget(heading);
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    // The fixed width lets the labels wrap, and the size hint below be taken, for the width they
    // are shown at.
    body->setFixedWidth(460);
    auto *texts = new QVBoxLayout(body);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    for (const QString &line : std::as_const(lines)) {
        auto *label = new QLabel(line, body);
        label->setObjectName(QStringLiteral("reportLine"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setContentsMargins(0, 4, 0, 4);
        styleLabel(label, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
        texts->addWidget(label);
    }
    texts->addStretch(1);
    scroll->setWidget(body);
    scroll->setFixedWidth(460 + 4);
    // Needs the lines already added. A body 100 high gives a minimum of 104 and one 900 high gives
    // 360; the area never grows past 480 and scrolls beyond that.
    scroll->setMinimumHeight(std::min(body->sizeHint().height() + 4, 360));
    scroll->setMaximumHeight(480);
    column->addWidget(scroll);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Stays empty unless an action button fills it, so Done or any other way of closing runs
    // nothing.
    auto chosen = std::make_shared<std::function<void()>>();
    for (const ReportAction &action : std::as_const(actions)) {
        auto *button = new QPushButton(action.label, dialog);
        button->setObjectName(QStringLiteral("reportAction"));
        button->setProperty("variant", action.outlined ? QStringLiteral("outlined") : QStringLiteral("text"));
        // Buttons in a QDialog are auto-default, which lets Enter press one; that is turned off
        // here and for Done.
        button->setAutoDefault(false);
        if (action.icon)
            button->setIcon(themedIcon(*action.icon, theme.tokens.primary));
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, run = action.run] {
            *chosen = run;
            dialog->accept();
        });
        row->addWidget(button);
    }
    auto *done = new QPushButton(doneText.text(activeL10n()), dialog);
    done->setObjectName(QStringLiteral("done"));
    done->setProperty("variant", QStringLiteral("filled"));
    done->setAutoDefault(false);
    QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(done);
    column->addLayout(row);
    auto answering = awaitDialog(dialog.data());
    // Focus has to be set before the co_await, as nothing after it runs until the dialog has
    // closed.
    done->setFocus();
    co_await answering;
    // Runs after the dialog is answered, so an action can open a dialog of its own. The view is
    // not checked again here, so an action must check what it uses.
    if (*chosen)
        (*chosen)();
}

// Opens the dialog and returns at once; the caller keeps the pointer for closeProgress. The result
// is null without a view, and becomes null if the window is destroyed and takes the dialog with
// it.
QPointer<ModalDialog> openProgress(QWidget *view, const QString &message)
{
    if (!view)
        return nullptr;
    const AppTheme theme = themeFor(view);
    auto *dialog = new ModalDialog(view->window());
    dialog->setObjectName(QStringLiteral("transferProgress"));
    // The guard answers false to every reject. closeProgress is unaffected because it ends the
    // dialog with done and an accepted result.
    dialog->setRejectGuard([] { return false; });
    auto *row = new QHBoxLayout(dialog);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    auto *spinner = new LoadingView(dialog);
    spinner->setFixedSize(56, 56);
    row->addWidget(spinner);
    auto *text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("progressMessage"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFixedWidth(320);
    styleLabel(text, theme.font(TextRole::bodyMedium), theme.tokens.ink);
    row->addWidget(text, 1);
    dialog->open();
    return dialog;
}

// Accepts a null pointer, so callers need not check whether the dialog was opened or still exists.
void closeProgress(const QPointer<ModalDialog> &dialog)
{
    if (!dialog)
        return;
    dialog->done(QDialog::Accepted);
    // done only hides a dialog by default, so it is deleted as well, later from the event loop so
    // that handlers still running on it can finish.
    dialog->deleteLater();
}

} // namespace ravlo
