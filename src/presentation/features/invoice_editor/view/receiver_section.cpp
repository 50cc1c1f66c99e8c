/*
 * Edits the draft's receiver through a shared block of fields and can store that receiver for
 * later documents. The constructor builds only the card, the note and the save button; the fields
 * need services from the scope, so the first refresh() creates them in setUp(). From then on edits
 * go out through change() and touch(), while refresh() brings the draft, the settings and the
 * saved receivers back into the widgets. Saving validates first, then runs as a coroutine that may
 * outlive the section.
 */
#include "presentation/features/invoice_editor/view/receiver_section.h"

#include "core/logging/logger.h"
#include "domain/repositories/receiver_repository.h"
#include "domain/services/draft_factory.h"
#include "domain/services/invoice_validator.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_stages.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/receiver_block.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx receiverTitle{u"Receiver", u"المُستلِم"};
constexpr Tx saveReceiver{u"Save receiver", u"حفظ المستلم"};
constexpr Tx fixFirst{u"Fix the receiver's details before saving it", u"صحّح بيانات المستلم قبل حفظه"};
constexpr Tx savedNew{u"Receiver saved", u"تم حفظ المستلم"};
constexpr Tx savedUpdate{u"Saved receiver updated", u"تم تحديث المستلم المحفوظ"};
constexpr Tx noteStart{u"ID, name and address are optional below EGP ",
                       u"الرقم القومي والاسم والعنوان اختيارية إذا كان الإجمالي أقل من "};
constexpr Tx noteEnd{u".", u" ج.م."};

Logger &receiverSectionLog()
{
    return Logger::get(u"Editor");
}

} // namespace

ReceiverSection::ReceiverSection(QWidget *parent) : HeaderSection(parent)
{
    // The body starts with an empty layout and the note as a child; setUp() passes both the note
    // and the body to ReceiverFields once a scope exists.
    m_body = new QWidget(this);
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    m_note = new QLabel(m_body);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_save = new QPushButton(this);
    m_save->setProperty("variant", QStringLiteral("text"));
    setUpCard(IconSubject::person, m_save, m_body);
    connect(m_save, &QPushButton::clicked, this, &ReceiverSection::save);
}

// Falls back to 25000 while no settings value is held, which is the case before they load and
// whenever an update arrives without one. The note and the optional address rule both read it
// here, so they agree on the limit.
Decimal ReceiverSection::threshold() const
{
    return m_settings ? m_settings->effectiveReceiverIdThreshold() : Decimal(25000);
}

// Runs once, from the first refresh(), because it needs the scope's container. m_fields is
// assigned before the watches are registered, so a refresh() started by a listener finds it set
// and does not enter setUp() again.
void ReceiverSection::setUp()
{
    AppServices &services = scope().services;
    Container &container = services.container();
    m_fields = new ReceiverFields(*container.read(services.root.codeTablesProvider), {}, m_note, m_body);
    m_body->layout()->addWidget(m_fields);
    connect(m_fields, &ReceiverFields::changed, this, [this](const PartyDraft &party, const QString &path) {
        change([&party](InvoiceDraft &d) { d.receiver = party; }, path);
    });
    connect(m_fields, &ReceiverFields::touched, this, [this](const QString &path) { touch(path); });
    connect(m_fields, &ReceiverFields::pickedSaved, this, &ReceiverSection::pickSaved);
    // The block asks for the issue of a path through this callback, so the error text comes from
    // the section and the block needs no knowledge of validation.
    m_fields->setIssueFor([this](const QString &path) { return error(path); });

    // The Subscription is kept in a member so that the watch lasts as long as the section. The
    // callback captures this, so it must not outlive it.
    m_settingsWatch = container.listen(services.settings.appSettingsProvider,
                                       std::function<void(const AsyncValue<AppSettings> &)>([this](const AsyncValue<AppSettings> &s) {
                                           m_settings = s.value;
                                           refresh();
                                       }));
    // The current value is read as well as watched, because the refresh() that called setUp() goes
    // on to use m_settings and m_saved at once.
    m_settings = container.read(services.settings.appSettingsProvider).value;
    m_savedWatch = container.listen(services.repositories.savedReceiversProvider,
                                    std::function<void(const AsyncValue<QList<SavedReceiver>> &)>(
                                        [this](const AsyncValue<QList<SavedReceiver>> &list) {
                                            // A list that is loading or failed carries no value
                                            // and counts as empty, so nothing is offered until one
                                            // arrives.
                                            m_saved = list.value.value_or(QList<SavedReceiver>{});
                                            refresh();
                                        }));
    m_saved = container.read(services.repositories.savedReceiversProvider).value.value_or(QList<SavedReceiver>{});
    // Deliberately the opposite of the current language: the refresh() in progress then sees a
    // difference and sets the card title and the button text for the first time.
    m_english = !scope().l10n.isEnglish();
}

// Replaces the whole receiver of the draft with the saved party in one change, reported under the
// path receiver.name, then marks the entry as used without waiting for the result.
void ReceiverSection::pickSaved(const SavedReceiver &saved)
{
    change([&saved](InvoiceDraft &d) { d.receiver = saved.party; }, QStringLiteral("receiver.name"));
    AppServices &services = scope().services;
    // Only the order of the suggestions depends on it: its outcome is not shown.
    detach(services.container().read(services.repositories.receiverRepositoryProvider)->markUsed(saved.id), receiverSectionLog());
}

// Checks only the receiver, not the rest of the draft. Issues of error severity stop the save,
// while lesser ones let it go on. A refused save emits saveFinished() here; otherwise store()
// emits it when the write has ended.
void ReceiverSection::save()
{
    if (!hasScope())
        return;
    AppServices &services = scope().services;
    Container &container = services.container();
    // Taken by value, so edits made while the repository is working do not alter what gets stored.
    const PartyDraft receiver = draft().receiver;
    const Clock &clock = *container.read(services.root.clockProvider);
    const QList<ValidationIssue> issues = InvoiceValidator::validateReceiver(
        receiver, ValidationContext::at(*container.read(services.root.codeTablesProvider), clock), draft().issuer.id);
    QStringList errors;
    for (const ValidationIssue &issue : issues) {
        if (issue.severity == IssueSeverity::error)
            errors << issue.path;
    }
    if (!errors.isEmpty()) {
        const auto controller = scope().controller();
        // Every failing path is touched, not just the first, so that the fields the user never
        // visited count as visited too.
        for (const QString &path : errors)
            controller->touch(path);
        showMessage(this, fixFirst);
        Q_EMIT saveFinished();
        return;
    }
    detach(store(this, container.read(services.repositories.receiverRepositoryProvider), receiver, clock.now()), receiverSectionLog());
}

// Static, with its arguments by value, because the coroutine can resume after the section is gone:
// the frame owns the repository pointer, the receiver and the time, and the QPointer turns null
// when the widget is destroyed. The write is still completed in that case; only the message and
// the signal are dropped.
QCoro::Task<> ReceiverSection::store(QPointer<ReceiverSection> self, std::shared_ptr<ReceiverRepository> repository,
                                     PartyDraft receiver, DateTime now)
{
    try {
        auto find = repository->findMatch(receiver);
        const std::optional<SavedReceiver> match = co_await find;
        // A match keeps its id and mobile number, so the save replaces that entry instead of
        // adding a second one; without a match a new id is made and the number stays empty.
        SavedReceiver saved{match ? match->id : DraftFactory::newId(), receiver,
                            match ? match->mobileNumber : QString(), now};
        auto write = repository->save(saved);
        co_await write;
        if (self) {
            showMessage(self, match ? savedUpdate : savedNew);
            Q_EMIT self->saveFinished();
        }
    } catch (...) {
        // The exception ends here for a missing section as well, since there is no widget left to
        // show it on.
        if (self) {
            showFailureSnackBar(self, std::current_exception());
            Q_EMIT self->saveFinished();
        }
    }
}

// Brings the widgets in line with the current state; runs again on every settings or saved
// receiver update, so it must be cheap when nothing changed. The m_ flags remember what the block
// was last given and have to start out equal to the block's own defaults, or a first difference
// would be missed.
void ReceiverSection::refresh()
{
    if (!m_fields)
        setUp();
    const AppLocalizations &l10n = scope().l10n;
    if (m_english != l10n.isEnglish()) {
        m_english = l10n.isEnglish();
        card()->setTitle(receiverTitle.text(l10n));
        m_save->setText(saveReceiver.text(l10n));
    }
    const EditorState &s = state();
    const PartyDraft &receiver = s.draft.receiver;
    const bool exportType = isExportType(s.draft.documentType);

    m_save->setVisible(!s.readOnly);
    // A receiver whose name is only spaces cannot be saved.
    m_save->setEnabled(!receiver.name.trimmed().isEmpty());
    m_save->setIcon(themedIcon(IconSubject::bookmarkAdd, J8Tokens::of(this).accentInk));

    const bool individual = receiver.type == PartyType::person;
    m_note->setVisible(individual);
    if (individual) {
        m_note->setText(noteStart.text(l10n) + Formats::ltr(Formats::amount(threshold())) + noteEnd.text(l10n));
        styleLabel(m_note, themeFor(this).font(TextRole::bodySmall), J8Tokens::of(this).inkMuted);
    }

    // Each setter of the block refreshes it whole: only what changed is passed on.
    QList<SavedReceiver> offered;
    for (const SavedReceiver &r : m_saved) {
        // Export documents take foreign receivers only: of a saved business, person and foreigner,
        // just the foreigner is offered.
        if (!exportType || r.party.type == PartyType::foreigner)
            offered << r;
    }
    // m_offered starts empty, so an empty first list would look unchanged; m_offeredOnce makes
    // sure the block still receives it once.
    if (!m_offeredOnce || offered != m_offered) {
        m_offeredOnce = true;
        m_offered = offered;
        m_fields->setSavedReceivers(offered, true);
    }
    if (exportType != m_foreignOnly) {
        m_foreignOnly = exportType;
        m_fields->setForeignOnly(exportType);
    }
    const bool addressOptional = receiverAddressOptional(s, threshold());
    if (addressOptional != m_addressOptional) {
        m_addressOptional = addressOptional;
        m_fields->setAddressOptional(addressOptional);
    }
    if (optionalShown() != m_optionalShown) {
        m_optionalShown = optionalShown();
        m_fields->setOptionalShown(m_optionalShown);
    }
    // Passed on at every refresh and last, after the flags that decide how the block treats the
    // party.
    m_fields->setParty(receiver);
}

} // namespace ravlo
