/*
 * Offers the actions of a single document in a menu and carries out the chosen one. setDetails()
 * gets the action names that fit the document, rebuild() turns them into menu entries, and a
 * triggered entry starts runDocumentAction() with the latest details. The names are plain strings
 * that tie the parts together: iconOf(), label() and runDocumentAction() each match them
 * separately. Requests go through the document's controller, while notes and copies only navigate
 * to another page.
 */
#include "presentation/features/documents/view/document_actions.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/documents/document_detail_controller.h"
#include "presentation/features/documents/view/document_pdfs.h"
#include "presentation/features/documents/view/document_texts.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/message_host.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &documentActionsLog()
{
    return Logger::get(u"Documents");
}

constexpr Tx kCancelRequested{u"Cancellation requested", u"تم طلب الإلغاء"};
constexpr Tx kRejectionSent{u"Rejection sent", u"تم إرسال الرفض"};
constexpr Tx kDeclined{u"Declined", u"تم رفض الطلب"};
constexpr Tx kCopied{u"Copied to clipboard", u"تم النسخ إلى الحافظة"};
constexpr Tx kCancelTitle{u"Cancel this document?", u"إلغاء هذا المستند؟"};
constexpr Tx kRejectTitle{u"Reject this document?", u"رفض هذا المستند؟"};
constexpr Tx kDeclineCancelTitle{u"Decline the cancellation?", u"رفض طلب الإلغاء؟"};
constexpr Tx kDeclineRejectTitle{u"Decline the rejection?", u"رفض طلب الرفض؟"};
constexpr Tx kDeclineMessage{u"The document returns to Valid. This can only be done once.",
                             u"يعود المستند إلى حالة «صالح». لا يمكن القيام بذلك إلا مرة واحدة."};
constexpr Tx kDeclineCancelButton{u"Decline cancellation", u"رفض طلب الإلغاء"};
constexpr Tx kDeclineRejectButton{u"Decline rejection", u"رفض طلب الرفض"};

constexpr Tx kDebit{u"Issue debit note", u"إصدار إشعار مدين"};
constexpr Tx kCopy{u"Make a copy", u"إنشاء نسخة"};
constexpr Tx kMore{u"More actions", u"إجراءات أخرى"};

// Awaits the request; its message, or its failure, only while the pane is shown.
QCoro::Task<> runStep(QPointer<QWidget> view, std::function<QCoro::Task<>()> operation, QString success)
{
    try {
        auto running = operation();
        co_await running;
    } catch (const Failure &) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
        co_return;
    }
    if (view)
        showMessage(view, success);
}

// A name missing from the table gets the three-dot icon, so a new action needs an entry here as
// well as in label() and runDocumentAction().
IconSubject iconOf(const QString &action)
{
    static const QHash<QString, IconSubject> icons{
        {u"print"_s, IconSubject::print},           {u"share"_s, IconSubject::download},
        {u"credit"_s, IconSubject::undo},           {u"debit"_s, IconSubject::redo},
        {u"copy"_s, IconSubject::fileCopy},         {u"cancel"_s, IconSubject::block},
        {u"reject"_s, IconSubject::thumbDown},      {u"declineCancel"_s, IconSubject::doNotDisturb},
        {u"declineReject"_s, IconSubject::doNotDisturb}, {u"link"_s, IconSubject::link},
        {u"refresh"_s, IconSubject::refresh}};
    return icons.value(action, IconSubject::moreVert);
}

} // namespace

// The action, controller and details are taken by value, so they stay valid across the waits even
// if the menu that started the action is gone. A name that matches no branch does nothing.
QCoro::Task<> runDocumentAction(QWidget *context, AppServices &services, QString action,
                                std::shared_ptr<DocumentDetailController> controller, DocumentDetails details)
{
    // The raw context may be used only before the first wait. After one, view tells whether the
    // widget still exists.
    QPointer<QWidget> view(context);
    const AppLocalizations &l10n = activeL10n();
    const DocumentSummary summary = details.summary;
    // May be empty, in which case the comparisons with exportInvoice below fail and the ordinary
    // note types are chosen.
    const std::optional<DocumentTypeCode> type = summary.documentType();
    const QStringList presets{document_texts::kWrongBuyer.text(l10n), document_texts::kWrongInvoice.text(l10n)};
    auto go = [&services](const QString &location) {
        services.container().read(services.shell.routerProvider)->go(location);
    };

    if (action == u"cancel"_s || action == u"reject"_s) {
        const bool cancel = action == u"cancel"_s;
        // Both requests ask for a reason and differ only in their texts and in the controller
        // method called.
        auto asking = reasonDialog(context, (cancel ? document_texts::kReceiverMayDecline : document_texts::kIssuerMayDecline).text(l10n),
                                   (cancel ? document_texts::kCancelDocument : document_texts::kRejectDocument).text(l10n), presets,
                                   (cancel ? kCancelTitle : kRejectTitle).text(l10n));
        const std::optional<QString> reason = co_await asking;
        // A dismissed question or a closed pane ends the action before anything is sent.
        if (!reason || !view)
            co_return;
        const QString r = *reason;
        auto step = runStep(
            view,
            [controller, cancel, r]() { return cancel ? controller->cancel(r) : controller->reject(r); },
            (cancel ? kCancelRequested : kRejectionSent).text(activeL10n()));
        co_await step;
    } else if (action == u"declineCancel"_s || action == u"declineReject"_s) {
        // Tells which of the two pending requests is being declined; the question's button and
        // title follow from it.
        const bool ofCancel = action == u"declineCancel"_s;
        auto asking = confirmDialog(context, kDeclineMessage.text(l10n),
                                    (ofCancel ? kDeclineCancelButton : kDeclineRejectButton).text(l10n),
                                    (ofCancel ? kDeclineCancelTitle : kDeclineRejectTitle).text(l10n), false);
        const bool confirmed = co_await asking;
        if (!confirmed || !view)
            co_return;
        auto step = runStep(
            view,
            [controller, ofCancel]() {
                return ofCancel ? controller->declineCancellation() : controller->declineRejection();
            },
            kDeclined.text(activeL10n()));
        co_await step;
    } else if (action == u"credit"_s) {
        // The note has to match its document: an export invoice leads to an export credit note,
        // any other type to an ordinary one. The UUID tells the new page which document it refers
        // to.
        go(AppRoutes::newDocument(type == DocumentTypeCode::exportInvoice ? DocumentTypeCode::exportCreditNote
                                                                           : DocumentTypeCode::creditNote,
                                  summary.uuid));
    } else if (action == u"debit"_s) {
        // Follows the same export rule as the credit note.
        go(AppRoutes::newDocument(type == DocumentTypeCode::exportInvoice ? DocumentTypeCode::exportDebitNote
                                                                           : DocumentTypeCode::debitNote,
                                  summary.uuid));
    } else if (action == u"print"_s) {
        // The printing routine takes a list, so the single document is passed as a list of one.
        auto printing = printDocuments(context, services, {summary});
        co_await printing;
    } else if (action == u"share"_s) {
        // Despite its name, "share" saves the PDF, and its label and icon say so.
        auto keeping = keepDocumentPdfs(context, services, {summary});
        co_await keeping;
    } else if (action == u"copy"_s) {
        go(AppRoutes::copyDocument(summary.uuid));
    } else if (action == u"link"_s) {
        QGuiApplication::clipboard()->setText(summary.publicUrl.value_or(QString()));
        if (view)
            showMessage(view, kCopied);
    } else if (action == u"refresh"_s) {
        // No message follows, unlike the requests that go through runStep().
        auto refreshing = controller->refresh();
        co_await refreshing;
    }
}

// ---- menu

DocumentActionsMenu::DocumentActionsMenu(AppServices &services, std::shared_ptr<DocumentDetailController> controller,
                                         QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_controller(std::move(controller))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(u"documentActions"_s);
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(20, 20));
    // A click opens the menu at once, since the button has no action of its own.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"documentActionsMenu"_s);
    m_button->setMenu(m_menu);
    layout->addWidget(m_button);
    // Both calls end in rebuild(), so the button and the menu must exist by now. The menu stays
    // empty until setDetails() supplies the actions.
    refreshTheme();
    retranslate();
}

QString DocumentActionsMenu::label(const QString &action)
{
    const AppLocalizations &l10n = activeL10n();
    if (action == u"print"_s)
        return document_texts::kPrint.text(l10n);
    if (action == u"share"_s)
        return document_texts::kSavePdf.text(l10n);
    if (action == u"credit"_s)
        return document_texts::kIssueCreditNote.text(l10n);
    if (action == u"debit"_s)
        return kDebit.text(l10n);
    if (action == u"copy"_s)
        return kCopy.text(l10n);
    if (action == u"cancel"_s)
        return document_texts::kCancelDocument.text(l10n);
    if (action == u"reject"_s)
        return document_texts::kRejectDocument.text(l10n);
    if (action == u"declineCancel"_s)
        return kDeclineCancelButton.text(l10n);
    if (action == u"declineReject"_s)
        return kDeclineRejectButton.text(l10n);
    if (action == u"link"_s)
        return document_texts::kCopyPublicLink.text(l10n);
    // The shortcut is added only to the text; no key is bound here.
    if (action == u"refresh"_s)
        return document_texts::kRefresh.text(l10n) + u" (F5)"_s;
    // An unknown action shows its raw name instead of an empty entry.
    return action;
}

void DocumentActionsMenu::setDetails(const DocumentDetails &details, const std::optional<QString> &ownRin, bool compact)
{
    const QStringList actions = documentMenuActions(details, ownRin, compact);
    // Stored before the early return. The entries read m_details when triggered, so they act on
    // the newest details even if the menu itself is not rebuilt.
    m_details = details;
    // With the same actions the entries are left in place, so an update of the details does not
    // empty a menu that may be open.
    if (actions == m_actions && !m_menu->actions().isEmpty())
        return;
    m_actions = actions;
    rebuild();
}

void DocumentActionsMenu::rebuild()
{
    // Clearing deletes the old entries, which the menu owns, and their connections go with them.
    m_menu->clear();
    const J8Tokens &t = tokens();
    for (const QString &name : m_actions) {
        QAction *entry = m_menu->addAction(themedIcon(iconOf(name), t.ink), label(name));
        entry->setObjectName(name);
        entry->setData(name);
        connect(entry, &QAction::triggered, this, [this, name] {
            if (!m_details)
                return;
            // The details are copied into the coroutine, so a later setDetails() does not alter an
            // action already running. The task is detached because a signal handler cannot await
            // it.
            detach(runDocumentAction(this, m_services, name, m_controller, *m_details), documentActionsLog());
        });
    }
}

void DocumentActionsMenu::refreshTheme()
{
    m_button->setIcon(themedIcon(IconSubject::moreVert, tokens().ink));
    // The icons are drawn in the ink colour of the theme, so the entries have to be made anew with
    // it.
    rebuild();
}

void DocumentActionsMenu::retranslate()
{
    m_button->setToolTip(kMore.text(activeL10n()));
    m_button->setAccessibleName(kMore.text(activeL10n()));
    // Entry labels are fixed when they are created, so a language change needs new entries too.
    rebuild();
}

} // namespace ravlo
