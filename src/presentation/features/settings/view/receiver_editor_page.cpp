/*
 * Edits one saved receiver, or a new one, in an overlay above the whole window. Edits land in a
 * working party held by the page, and validation errors are worked out from that party on demand,
 * so nothing reaches the repository before a save. Field signals update the party and the set of
 * touched paths, then render() hands the party back to the fields, which get their messages
 * through shownError(). save() and remove() are coroutines started detached from button clicks;
 * both watch the page through a QPointer because it can be gone when an await resumes. Success
 * ends in closeRequested, which showReceiverEditor() connects to closing the overlay it waits for.
 */
#include "presentation/features/settings/view/receiver_editor_page.h"

#include "core/logging/logger.h"
#include "domain/repositories/receiver_repository.h"
#include "domain/services/draft_factory.h"
#include "domain/services/invoice_validator.h"
#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/receiver_block.h"
#include "presentation/widgets/synced_text_field.h"

#include <QCoro/QCoroFuture>
#include <QPushButton>
#include <QPromise>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace ravlo {

namespace {

constexpr Tx kAdd{u"Add receiver", u"إضافة مستلم"};
constexpr Tx kDelete{u"Delete", u"حذف"};
constexpr Tx kSave{u"Save", u"حفظ"};
constexpr Tx kReceiver{u"Receiver", u"المُستلِم"};
constexpr Tx kMobile{u"Mobile", u"رقم المحمول"};
constexpr Tx kMobileHint{u"Filled in as the buyer's mobile on receipts", u"يُملأ تلقائيًا كرقم محمول المشتري في الإيصالات"};
constexpr Tx kFix{u"Fix the highlighted fields", u"صحّح الحقول المحددة"};
constexpr Tx kAlreadySaved{u" is already saved", u" محفوظ بالفعل"};
constexpr Tx kReceiverSaved{u"Receiver saved", u"تم حفظ المستلم"};
constexpr Tx kDeleteTitle{u"Delete ", u"حذف "};
constexpr Tx kDeleteMark{u"?", u"؟"};
constexpr Tx kDeleteMessage{u"It is removed from this device. Invoices already issued keep their receiver's details.",
                            u"سيُحذف من هذا الجهاز، وتبقى بيانات المستلم في الفواتير الصادرة."};

Logger &receiverEditorPageLog()
{
    return Logger::get(u"Receivers");
}

// Starting values for a new receiver; with an existing one the constructor copies the stored party
// instead.
PartyDraft blankParty()
{
    PartyDraft party;
    party.type = PartyType::business;
    party.address.country = QStringLiteral("EG");
    return party;
}

} // namespace

// The name is taken by value so that the coroutine owns it whatever happens to the caller's
// string. It sits between two translated pieces because Arabic needs its own question mark after
// it.
QCoro::Task<bool> confirmReceiverDelete(QWidget *context, QString name)
{
    const AppLocalizations &l10n = activeL10n();
    const QString title = kDeleteTitle.text(l10n) + Formats::isolate(name.trimmed()) + kDeleteMark.text(l10n);
    auto asking = confirmDialog(context, kDeleteMessage.text(l10n), kDelete.text(l10n), title, true);
    co_return co_await asking;
}

// The party and the mobile number are read from m_receiver, not from the parameter, which has been
// moved from by then. This relies on m_receiver being declared before both in the class.
ReceiverEditorPage::ReceiverEditorPage(AppServices &services, std::optional<SavedReceiver> receiver, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_receiver(std::move(receiver)),
      m_party(m_receiver ? m_receiver->party : blankParty()), m_mobile(m_receiver ? m_receiver->mobileNumber : QString())
{
    setObjectName(QStringLiteral("receiverEditor"));
    Container &c = services.container();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new PageTitleBar(QString(), this);
    connect(m_bar, &PageTitleBar::closeRequested, this, &ReceiverEditorPage::closeRequested);
    // A new receiver has nothing to delete, so m_delete stays null and every later use has to
    // check it.
    if (m_receiver) {
        m_delete = new QToolButton(m_bar);
        m_delete->setObjectName(QStringLiteral("deleteReceiver"));
        m_delete->setAutoRaise(true);
        m_delete->setIconSize({22, 22});
        connect(m_delete, &QToolButton::clicked, this, [this] { detach(remove(), receiverEditorPageLog()); });
        m_bar->addAction(m_delete);
    }
    m_save = new QPushButton(m_bar);
    m_save->setObjectName(QStringLiteral("saveReceiver"));
    m_save->setProperty("variant", QStringLiteral("filled"));
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save(), receiverEditorPageLog()); });
    m_bar->addAction(m_save);
    layout->addWidget(m_bar);

    // Created before the party fields because it is passed into them as an extra field. The number
    // is kept in m_mobile, apart from the party.
    m_mobileField = new SyncedTextField(m_mobile, QString());
    m_mobileField->setObjectName(QStringLiteral("mobile"));
    m_mobileField->setKeyboard(SyncedTextField::Keyboard::phone);
    m_fields = new ReceiverFields(*c.read(services.root.codeTablesProvider), {m_mobileField});
    m_fields->setIssueFor([this](const QString &path) { return shownError(path); });
    m_card = new SectionCard(QString(), std::nullopt, nullptr, m_fields, 18, IconSubject::person);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 16, 16, 16);
    columnLayout->addWidget(m_card);
    columnLayout->addStretch(1);
    auto *scroll = new GutterScrollArea(this);
    scroll->setContent(new ContentWidth(column, 960));
    layout->addWidget(scroll, 1);

    // An edit replaces the whole working party and marks its path as touched, so that field's
    // error may show from the first change on.
    connect(m_fields, &ReceiverFields::changed, this, [this](const PartyDraft &party, const QString &path) {
        m_party = party;
        m_touched.insert(path);
        render();
    });
    connect(m_fields, &ReceiverFields::touched, this, [this](const QString &path) {
        // A path already in the set changes no message, so the render is skipped.
        if (!m_touched.contains(path)) {
            m_touched.insert(path);
            render();
        }
    });
    // The mobile number is not part of what issues() validates, so a change needs no render. It is
    // trimmed here, which means save() can store it as it stands.
    connect(m_mobileField, &SyncedTextField::changed, this, [this](const QString &text) { m_mobile = text.trimmed(); });

    // The overlay sits outside the shell's key area: the page takes its save key itself.
    auto *saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // The shortcut fires while the focus is on the page or on one of its children, which is why
    // showReceiverEditor() gives the editor the focus.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (!m_busy)
            detach(save(), receiverEditorPageLog());
    });

    // Both calls use the widgets built above, and retranslate() also renders, so they have to stay
    // at the end.
    retranslate();
    refreshTheme();
}

// Validates the working party anew on each call, with the user's own registration number or an
// empty text when there is none. Issues below error severity are dropped, so they neither block a
// save nor appear under a field.
QList<ValidationIssue> ReceiverEditorPage::issues() const
{
    Container &c = m_services.container();
    const Clock &clock = *c.read(m_services.root.clockProvider);
    const QString ownRin = c.read(m_services.data.ownRinProvider).value_or(QString());
    QList<ValidationIssue> errors;
    for (const ValidationIssue &issue : InvoiceValidator::validateReceiver(
             m_party, ValidationContext::at(*c.read(m_services.root.codeTablesProvider), clock), ownRin)) {
        if (issue.severity == IssueSeverity::error)
            errors << issue;
    }
    return errors;
}

std::optional<QString> ReceiverEditorPage::shownError(const QString &path) const
{
    // Until a save is attempted, an untouched field stays quiet even if it is invalid, so a blank
    // form does not open full of errors.
    if (!m_showAll && !m_touched.contains(path))
        return std::nullopt;
    for (const ValidationIssue &issue : issues()) {
        if (issue.path == path)
            return describeIssue(activeL10n(), issue);
    }
    return std::nullopt;
}

QCoro::Task<> ReceiverEditorPage::save()
{
    if (m_busy)
        co_return;
    // Set before the check, so that a refused save also reveals the errors of fields the user has
    // not touched.
    m_showAll = true;
    render();
    if (!issues().isEmpty()) {
        showMessage(this, kFix);
        co_return;
    }
    m_busy = true;
    render();
    QPointer<ReceiverEditorPage> self(this);
    const PartyDraft party = m_party;
    // Built before the first await, so typing during the save does not alter what is stored. An
    // existing receiver keeps its id and last use; a new one gets a fresh id.
    SavedReceiver record{m_receiver ? m_receiver->id : DraftFactory::newId(), party, m_mobile,
                         m_receiver ? m_receiver->lastUsedAt : std::nullopt};
    auto repository = m_services.container().read(m_services.repositories.receiverRepositoryProvider);
    std::optional<SavedReceiver> other;
    std::exception_ptr failure;
    try {
        auto finding = repository->findMatch(party);
        const std::optional<SavedReceiver> match = co_await finding;
        // Finding the record being edited is no duplicate: editing A and matching A saves, while
        // matching B, or matching anything for a new receiver, is refused.
        if (match && (!m_receiver || match->id != m_receiver->id)) {
            other = match;
        } else if (self) {
            // Skipped when the page went away during the lookup, in which case nothing is stored.
            auto saving = repository->save(record);
            co_await saving;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Members may be touched only after the check above. Exceptions were caught, so the page also
    // becomes usable again after a failure.
    m_busy = false;
    render();
    if (failure) {
        showFailureSnackBar(this, failure);
    } else if (other) {
        showMessage(this, Formats::isolate(other->party.name.trimmed()) + kAlreadySaved.text(activeL10n()));
    } else {
        // Success alone closes the page; a failure or a duplicate leaves it open with the input
        // kept. Nothing follows the signal, since closing may end the page's life.
        showMessage(this, kReceiverSaved);
        Q_EMIT closeRequested();
    }
}

QCoro::Task<> ReceiverEditorPage::remove()
{
    if (!m_receiver || m_busy)
        co_return;
    QPointer<ReceiverEditorPage> self(this);
    // Copied before the dialog opens, because m_receiver goes away with the page.
    const QString id = m_receiver->id;
    auto asking = confirmReceiverDelete(this, m_receiver->party.name);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    auto repository = m_services.container().read(m_services.repositories.receiverRepositoryProvider);
    std::exception_ptr failure;
    try {
        auto removing = repository->remove(id);
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showFailureSnackBar(this, failure);
        co_return;
    }
    Q_EMIT closeRequested();
}

void ReceiverEditorPage::render()
{
    m_save->setEnabled(!m_busy);
    if (m_delete)
        m_delete->setEnabled(!m_busy);
    m_fields->setParty(m_party);
}

void ReceiverEditorPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    // The title shows the name as it was stored, not as it is being typed, since edits go to
    // m_party.
    m_bar->setTitle(m_receiver ? m_receiver->party.name.trimmed() : kAdd.text(l10n));
    if (m_delete)
        m_delete->setToolTip(kDelete.text(l10n));
    m_save->setText(kSave.text(l10n));
    m_save->setToolTip(kSave.text(l10n) + QStringLiteral(" (Ctrl+S)"));
    m_card->setTitle(kReceiver.text(l10n));
    m_mobileField->setLabel(kMobile.text(l10n) + optionalSuffix(l10n));
    m_mobileField->setHint(kMobileHint.text(l10n));
    // The error texts under the fields are in the active language too, so they have to be produced
    // again.
    render();
}

void ReceiverEditorPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    if (m_delete)
        m_delete->setIcon(themedIcon(IconSubject::deleteOutline, theme.tokens.inkSoft));
    m_save->setIcon(themedIcon(IconSubject::save, theme.tokens.onPrimary));
}

// QCoro tasks start at once, so the overlay is built before the caller gets the task back, and
// context is not used after the wait.
QCoro::Task<> showReceiverEditor(QWidget *context, AppServices &services, std::optional<SavedReceiver> receiver)
{
    auto *page = new FullScreenPage(context->window(), nullptr);
    auto *editor = new ReceiverEditorPage(services, std::move(receiver));
    QObject::connect(editor, &ReceiverEditorPage::closeRequested, page, &FullScreenPage::close);
    page->setContent(editor);
    editor->setFocus();
    co_await untilClosed(page);
}

} // namespace ravlo
