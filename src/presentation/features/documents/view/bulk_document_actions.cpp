/*
 * Runs one request for each of several selected documents and reports the outcome.
 * cancelDocuments() and rejectDocuments() pick the eligible documents, runBulkRequest() asks for a
 * single reason, and runEach() sends the requests in turn, reloads the list and shows a message, a
 * dialog of failures, or both. The count, the stop flag and the failures are shared between
 * runEach() and the callbacks it gives the progress dialog. Since the widget can disappear during
 * a wait, it is held by QPointer and tested again before it is used. Copying links is separate and
 * needs no request.
 */
#include "presentation/features/documents/view/bulk_document_actions.h"

#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/documents/view/document_texts.h"
#include "presentation/features/documents/view/progress_dialog.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// These pieces are joined around numbers, so their leading and trailing spaces matter: "Stopped: "
// + 2 + " of " + 4 + " done".
constexpr Tx kStopped{u"Stopped: ", u"تم الإيقاف بعد "};
constexpr Tx kOf{u" of ", u" من "};
constexpr Tx kNotDoneFor{u"Not done for ", u"لم يتم تنفيذه لعدد "};
constexpr Tx kNoneCancellable{u"None of the selected documents can be cancelled", u"لا يمكن إلغاء أي من المستندات المحددة"};
constexpr Tx kNoneRejectable{u"None of the selected documents can be rejected", u"لا يمكن رفض أي من المستندات المحددة"};
constexpr Tx kCancelTitle{u"Cancel the selected documents (", u"إلغاء المستندات المحددة ("};
constexpr Tx kRejectTitle{u"Reject the selected documents (", u"رفض المستندات المحددة ("};
constexpr Tx kTitleEnd{u")?", u")؟"};
constexpr Tx kCanCancelEnd{u" selected can be cancelled: valid documents you issued, without a cancellation already requested.",
                           u" محددة: المستندات الصالحة الصادرة منك التي لم يُطلب إلغاؤها بعد."};
constexpr Tx kCanRejectEnd{u" selected can be rejected: valid documents you received, without a rejection already sent.",
                           u" محددة: المستندات الصالحة الواردة إليك التي لم يُرسل رفضها بعد."};
constexpr Tx kCancelling{u"Requesting cancellations: ", u"جارٍ طلب الإلغاء: "};
constexpr Tx kRejecting{u"Sending rejections: ", u"جارٍ إرسال الرفض: "};
constexpr Tx kCancellationsRequested{u"Cancellation requested: ", u"تم طلب الإلغاء: "};
constexpr Tx kRejectionsSent{u"Rejection sent: ", u"تم إرسال الرفض: "};
constexpr Tx kNoLinks{u"None of the selected documents has a public link yet", u"لا يوجد رابط عام لأي من المستندات المحددة بعد"};
constexpr Tx kLinksCopied{u"Public links copied: ", u"تم نسخ الروابط العامة: "};

QString n(int v)
{
    return QString::number(v);
}

// "Label: 2 of 4" in either language.
QString counted(const Tx &label, int done, int total)
{
    const AppLocalizations &l10n = activeL10n();
    return label.text(l10n) + n(done) + kOf.text(l10n) + n(total);
}

// The internal ID names the document; a missing or empty one falls back to the UUID, so the row is
// not left blank.
QString failedName(const DocumentSummary &d)
{
    return d.internalId && !d.internalId->isEmpty() ? *d.internalId : d.uuid;
}

// The documents that failed, each with its sentence.
void showNotDone(QWidget *context, const QList<std::pair<DocumentSummary, std::exception_ptr>> &failures)
{
    const AppLocalizations &l10n = activeL10n();
    const AppTheme theme = themeFor(context);
    auto *dialog = new ModalDialog(context->window());
    dialog->setObjectName(u"notDoneDialog"_s);
    dialog->setWindowTitle(kNotDoneFor.text(l10n) + n(int(failures.size())));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = new QLabel(kNotDoneFor.text(l10n) + n(int(failures.size())), dialog);
    title->setObjectName(u"notDoneTitle"_s);
    styleLabel(title, theme.font(TextRole::titleMedium), theme.tokens.ink);
    column->addWidget(title);
    for (const auto &[doc, error] : failures) {
        auto *row = new QWidget(dialog);
        // The fixed width gives the wrapped sentence a known width to break at.
        row->setFixedWidth(480);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *icon = new QLabel(row);
        icon->setPixmap(themedIcon(IconSubject::errorOutline, theme.tokens.dangerInk).pixmap(20, 20));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(failedName(doc), row);
        // Plain text keeps characters such as "<" in an ID or a message from being read as markup.
        name->setTextFormat(Qt::PlainText);
        styleLabel(name, theme.font(TextRole::titleSmall), theme.tokens.ink);
        auto *sentence = new QLabel(describeFailure(l10n, error), row);
        sentence->setObjectName(u"notDoneSentence"_s);
        sentence->setTextFormat(Qt::PlainText);
        sentence->setWordWrap(true);
        styleLabel(sentence, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
        texts->addWidget(name);
        texts->addWidget(sentence);
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
    auto *close = new QPushButton(document_texts::kClose.text(l10n), dialog);
    close->setObjectName(u"notDoneClose"_s);
    close->setProperty("variant", u"text"_s);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press this one.
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // The dialog is opened without blocking and outlives this function, so it deletes itself once
    // closed.
    QObject::connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    column->addWidget(close, 0, Qt::AlignTrailing);
    dialog->open();
}

// Explains a partial selection ahead of the sentence that is shown in both cases. With 3 of 5
// eligible, the English text begins "3 of 5 selected can be cancelled: ..." followed by a blank
// line; with 5 of 5 only the closing sentence remains. The Arabic sentence has words before the
// numbers, which arabicStart supplies.
QString note(const QString &arabicStart, const Tx &end, const Tx &always, int can, int selected)
{
    const AppLocalizations &l10n = activeL10n();
    QString text;
    if (can < selected)
        text = (l10n.isEnglish() ? QString() : arabicStart) + n(can) + kOf.text(l10n) + n(selected) + end.text(l10n) + u"\n\n"_s;
    return text + always.text(l10n);
}

// Shared by both actions, with cancel choosing the texts and the request. The requests go to the
// eligible documents only; the full selection serves just for the "3 of 5" count in the question.
QCoro::Task<> runBulkRequest(QPointer<QWidget> context, AppServices &services, QList<DocumentSummary> documents,
                             QList<DocumentSummary> eligible, bool cancel)
{
    const AppLocalizations &l10n = activeL10n();
    if (eligible.isEmpty()) {
        if (context)
            showMessage(context, cancel ? kNoneCancellable : kNoneRejectable);
        co_return;
    }
    const int can = int(eligible.size());
    // The title counts what will really be sent, not what was selected.
    const QString title = (cancel ? kCancelTitle : kRejectTitle).text(l10n) + n(can) + kTitleEnd.text(l10n);
    const QString text = cancel ? note(u"يمكن إلغاء "_s, kCanCancelEnd, document_texts::kReceiverMayDecline, can, int(documents.size()))
                                : note(u"يمكن رفض "_s, kCanRejectEnd, document_texts::kIssuerMayDecline, can, int(documents.size()));
    auto asking = reasonDialog(context, text, (cancel ? document_texts::kCancelDocument : document_texts::kRejectDocument).text(l10n),
                               {document_texts::kWrongBuyer.text(l10n), document_texts::kWrongInvoice.text(l10n)}, title);
    const std::optional<QString> reason = co_await asking;
    // No reason means the question was dismissed. The widget may also have gone while it was open,
    // and then nothing is sent.
    if (!reason || !context)
        co_return;
    const QString why = *reason;
    auto repository = services.container().read(services.repositories.documentRepositoryProvider);
    // The same reason goes with every request. An exception from the repository is left to
    // runEach(), which records it against the document and carries on with the next.
    auto running = runEach(
        context, services, eligible,
        [repository, why, cancel](DocumentSummary d) -> QCoro::Task<> {
            if (cancel) {
                auto cancelling = repository->cancel(d.uuid, why);
                co_await cancelling;
            } else {
                auto rejecting = repository->reject(d.uuid, why);
                co_await rejecting;
            }
        },
        [cancel](int done) -> QString { return (cancel ? kCancellationsRequested : kRejectionsSent).text(activeL10n()) + n(done); },
        [cancel](int done, int total) -> QString { return counted(cancel ? kCancelling : kRejecting, done, total); });
    co_await running;
}

} // namespace

QCoro::Task<> runEach(QPointer<QWidget> context, AppServices &services, QList<DocumentSummary> documents,
                      std::function<QCoro::Task<>(DocumentSummary)> action, std::function<QString(int)> doneMessage,
                      std::function<QString(int, int)> progressMessage)
{
    const int total = int(documents.size());
    // Held by shared pointers because the callbacks below change these values while this coroutine
    // waits, and they are read again once the run is over.
    auto progress = std::make_shared<ProgressCount>();
    auto stopped = std::make_shared<bool>(false);
    auto failures = std::make_shared<QList<std::pair<DocumentSummary, std::exception_ptr>>>();
    std::exception_ptr runError;
    try {
        auto running = withProgress(
            context, *progress, [progressMessage, total](int done) { return progressMessage(done, total); },
            [stopped] { *stopped = true; },
            [progress, documents, action, stopped, failures, app = &services]() -> QCoro::Task<> {
                for (const DocumentSummary &d : documents) {
                    if (*stopped)
                        break;
                    try {
                        auto acting = action(d);
                        co_await acting;
                    } catch (...) {
                        // Kept with its document for the closing dialog; the loop then goes on, so
                        // one failure does not hold back the rest.
                        failures->append({d, std::current_exception()});
                    }
                    // An open detail pane of the document fetches it again.
                    Container &c = app->container();
                    const auto &detail = app->documentDetails.documentDetailProvider(d.uuid);
                    // Only an entry that the container already holds is invalidated. This happens
                    // after a failed request too.
                    if (c.contains(detail.invalidationTarget()))
                        c.invalidate(detail);
                    // Counts documents tried, failed ones included, so the bar reaches the total
                    // even when some requests fail.
                    progress->add();
                }
            },
            total);
        co_await running;
    } catch (...) {
        // Stored rather than handled here, because a coroutine cannot await inside a catch block
        // and the list has to reload first.
        runError = std::current_exception();
    }
    // The list reloads whatever happened; open detail panes follow their own entries.
    auto refreshing = services.container().read(services.documents.documentsProvider.holder())->refresh();
    co_await refreshing;
    // Rethrown only after the reload, since some requests may have gone through before the run
    // broke off.
    if (runError)
        std::rethrow_exception(runError);
    if (!context)
        co_return;
    const AppLocalizations &l10n = activeL10n();
    const int done = progress->value();
    // The progress value includes failures. If 4 documents are tried and 1 fails, the message
    // reports 3 and the dialog lists the other one.
    const int succeeded = done - int(failures->size());
    // A stop that arrives during the last document leaves done equal to total, so the run is
    // reported as an ordinary one. After a stop at 2 of 4, the message gives the number tried, and
    // failures among those 2 still get the dialog. When every request failed, the dialog is the
    // sole report.
    if (*stopped && done < total)
        showMessage(context, l10n.isEnglish() ? QString(kStopped.text(l10n) + n(done) + kOf.text(l10n) + n(total) + u" done"_s)
                                              : QString(kStopped.text(l10n) + n(done) + kOf.text(l10n) + n(total)));
    else if (succeeded > 0)
        showMessage(context, doneMessage(succeeded));
    if (!failures->isEmpty())
        showNotDone(context, *failures);
}

QCoro::Task<> cancelDocuments(QPointer<QWidget> context, AppServices &services, QList<DocumentSummary> documents,
                              DirectionOf directionOf)
{
    QList<DocumentSummary> eligible;
    for (const DocumentSummary &d : documents) {
        // An unknown direction also passes, because an empty optional differs from received. A
        // valid document without a direction or earlier requests is therefore eligible for both
        // cancelling and rejecting.
        if (directionOf(d) != DocumentDirection::received && d.status == DocumentStatus::valid && !d.cancelRequestDate)
            eligible.append(d);
    }
    auto running = runBulkRequest(context, services, documents, eligible, true);
    co_await running;
}

QCoro::Task<> rejectDocuments(QPointer<QWidget> context, AppServices &services, QList<DocumentSummary> documents,
                              DirectionOf directionOf)
{
    QList<DocumentSummary> eligible;
    for (const DocumentSummary &d : documents) {
        // The mirror of the cancel test: what matters is an earlier rejection, so a document with
        // only a cancellation request can still be rejected.
        if (directionOf(d) != DocumentDirection::sent && d.status == DocumentStatus::valid && !d.rejectRequestDate)
            eligible.append(d);
    }
    auto running = runBulkRequest(context, services, documents, eligible, false);
    co_await running;
}

// Documents without a link are skipped, and the message counts links, not documents: 5 selected
// with 3 links gives 3.
void copyPublicLinks(QWidget *context, const QList<DocumentSummary> &documents)
{
    const AppLocalizations &l10n = activeL10n();
    QStringList links;
    for (const DocumentSummary &d : documents) {
        if (d.publicUrl && !d.publicUrl->isEmpty())
            links << *d.publicUrl;
    }
    if (links.isEmpty()) {
        showMessage(context, kNoLinks);
        // Returns before the clipboard is touched, so its previous content survives when there is
        // nothing to copy.
        return;
    }
    // One link per line, in the order of the selection.
    QApplication::clipboard()->setText(links.join(u'\n'));
    showMessage(context, kLinksCopied.text(l10n) + n(int(links.size())));
}

} // namespace ravlo
