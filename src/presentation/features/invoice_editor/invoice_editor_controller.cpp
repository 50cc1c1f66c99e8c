/*
 * Runs one invoice editor: loads or creates the draft, applies edits, validates them and saves
 * automatically. Each change copies the current state, passes through recompute() when the draft
 * or hints changed, and is published whole. edit() starts a timer that leads to save(), and a
 * failed save starts it again with a growing delay. Since the editor may be closed during any
 * wait, the coroutines check that the controller is alive before using it again, and unsaved text
 * goes to persist(), which works without it. Write numbers shared by all editors keep a late retry
 * from overwriting newer text.
 */
#include "presentation/features/invoice_editor/invoice_editor_controller.h"

#include "core/json/raw_json_parser.h"
#include "core/logging/logger.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"

#include <QCoro/QCoroTimer>
#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &invoiceEditorControllerLog()
{
    return Logger::get(u"Editor");
}

// What a load that found its editor closed throws; nobody sees it, as nothing is published.
UnexpectedFailure closed()
{
    return UnexpectedFailure(u"The editor was closed"_s);
}

bool isNote(DocumentTypeCode type)
{
    return type == DocumentTypeCode::creditNote || type == DocumentTypeCode::debitNote
           || type == DocumentTypeCode::exportCreditNote || type == DocumentTypeCode::exportDebitNote;
}

// Schema hints are chosen by type and version alone, so hints loaded for one draft text still fit
// a later one while this holds.
bool sameTypeAndVersion(const InvoiceDraft &a, const InvoiceDraft &b)
{
    return a.documentType == b.documentType && a.documentVersion == b.documentVersion;
}

// The number of the latest write handed over, per draft id.
QHash<QString, std::uint64_t> &latestWrites()
{
    static QHash<QString, std::uint64_t> latest;
    return latest;
}

} // namespace

// One counter serves all drafts, so a later hand-over has the higher number whichever editor made
// it. If a draft gets 7 and then 8, write 7 is superseded (8 > 7) and write 8 is not. Numbers
// start at 1, as a draft without an entry reads as 0.
std::uint64_t InvoiceEditorController::handOverWrite(const QString &draftId)
{
    static std::uint64_t last = 0;
    latestWrites().insert(draftId, ++last);
    return last;
}

bool InvoiceEditorController::superseded(const QString &draftId, std::uint64_t writeNumber)
{
    return latestWrites().value(draftId) > writeNumber;
}

InvoiceEditorController::InvoiceEditorController(AppServices &services, EditorArgs args)
    : m_services(services), m_args(std::move(args))
{
    m_saveTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the write would come before the 800 ms are up.
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_saveTimer, &QTimer::timeout, this,
                     [this] { detach(save(), invoiceEditorControllerLog(), u"Autosave"_s); });
}

InvoiceEditorController::~InvoiceEditorController()
{
    // Harmless if dispose() has already run, since it acts only once.
    dispose();
}

// Null while loading, after a failed load and before the first value, so callers start with this
// check. The pointer leads into the held state: copy what is needed before publishing or waiting,
// and ask again afterwards.
const EditorState *InvoiceEditorController::current() const
{
    const auto &s = state();
    return s.value && !s.isLoading() && !s.hasError() ? &*s.value : nullptr;
}

// Chooses the source of the draft, fills in a missing internal id and adds the cached hints, so
// opening does not wait for a schema from the network. Each wait is followed by an alive check
// before the next member is used; a closed editor leaves by an exception.
QCoro::Task<EditorState> InvoiceEditorController::load()
{
    QPointer<StateHolderSignals> self(this);
    AppServices &services = m_services;
    Container &c = services.container();
    m_drafts = c.read(services.repositories.draftRepositoryProvider);
    m_env = c.read(services.data.environmentKeyProvider);
    auto settingsLoad = awaitValue(c, services.settings.appSettingsProvider);
    AppSettings settings = co_await settingsLoad;
    if (!alive(self))
        throw closed();
    // Set before the first recompute() and suggestInternalId(), which read the receiver threshold
    // and the id prefix from it.
    m_settings = settings;
    auto profileLoad = awaitValue(c, services.settings.issuerProfileProvider);
    const IssuerProfile profile = co_await profileLoad;
    if (!alive(self))
        throw closed();
    const auto factory = c.read(services.signing.draftFactoryProvider);
    const DateTime now = c.read(services.root.clockProvider)->now();

    InvoiceDraft draft;
    bool readOnly = false;
    std::optional<QString> copiedFrom;
    // The order is the precedence: an existing draft, a copied draft, a copied document, a
    // document to refer to, and otherwise a blank draft.
    if (m_args.draftId || m_args.copyDraftId) {
        auto drafts = m_drafts;
        auto finding = drafts->find(m_args.draftId ? *m_args.draftId : *m_args.copyDraftId);
        const std::optional<DraftRecord> record = co_await finding;
        if (!alive(self))
            throw closed();
        if (!record)
            throw NotFoundFailure(u"Draft not found"_s);
        if (m_args.draftId) {
            draft = record->draft;
            // A draft submitted or being submitted opens read-only, which edit(), save() and
            // dispose() all respect.
            readOnly = record->status == DraftStatus::submitted || record->status == DraftStatus::submitting;
        } else {
            copiedFrom = record->draft.internalId;
            draft = factory->copyOf(record->draft, now);
        }
    } else if (m_args.copyDocumentUuid || m_args.referenceUuid) {
        auto documents = c.read(services.repositories.documentRepositoryProvider);
        const QString uuid = m_args.copyDocumentUuid ? *m_args.copyDocumentUuid : *m_args.referenceUuid;
        auto fetching = documents->details(uuid);
        const DocumentDetails details = co_await fetching;
        if (!alive(self))
            throw closed();
        if (!details.content)
            throw UnexpectedFailure(u"The original document is unavailable"_s);
        const DocumentContent &content = *details.content;
        if (m_args.copyDocumentUuid) {
            // The content's id wins over the summary's. With neither, an empty string is stored,
            // because an unset copiedFrom would mean that this is not a copy.
            copiedFrom = content.internalId ? content.internalId : details.summary.internalId;
            if (!copiedFrom)
                copiedFrom = QString();
            const DocumentTypeCode type = content.documentType.value_or(
                details.summary.documentType().value_or(DocumentTypeCode::invoice));
            draft = factory->copyOfDocument(content, now, type, m_settings.defaultDocumentVersion);
        } else {
            draft = factory->noteFrom(m_args.type, now, content, uuid, m_settings.defaultDocumentVersion);
        }
    } else {
        draft = factory->blank(now, profile, m_settings, m_args.type);
        if (m_args.receiverId) {
            auto receivers = c.read(services.repositories.receiverRepositoryProvider);
            auto finding = receivers->find(*m_args.receiverId);
            const std::optional<SavedReceiver> saved = co_await finding;
            if (!alive(self))
                throw closed();
            // A receiver no longer stored leaves the blank draft as it is. Marking it as used is
            // detached, so loading does not wait for it.
            if (saved) {
                draft.receiver = saved->party;
                detach(receivers->markUsed(*m_args.receiverId), invoiceEditorControllerLog(), u"Marking a receiver used failed"_s);
            }
        }
    }

    // An id of spaces counts as missing. A read-only draft keeps even an empty id, as its text
    // must not change.
    if (draft.internalId.trimmed().isEmpty() && !readOnly) {
        auto suggesting = suggestInternalId(draft.documentType);
        QString suggested = co_await suggesting;
        if (!alive(self))
            throw closed();
        draft.internalId = std::move(suggested);
    }

    auto hinting = hintsFor(draft);
    Hints hints = co_await hinting;
    if (!alive(self))
        throw closed();

    // The save state stays clean, so a new or copied draft that is closed without an edit is not
    // written by dispose().
    EditorState state;
    state.draft = draft;
    state.hints = std::move(hints.hints);
    state.schemaLabel = std::move(hints.label);
    state.readOnly = readOnly;
    state.copiedFrom = std::move(copiedFrom);
    state = recompute(std::move(state));
    detach(refreshSchema(draft), invoiceEditorControllerLog());
    co_return state;
}

// Applies an update to the draft, then publishes, schedules the write and, if type or version
// changed, renews the hints. It does nothing before loading is done, on a read-only draft or
// during a submission.
void InvoiceEditorController::edit(const DraftUpdate &update, std::optional<QString> touchPath)
{
    const EditorState *now = current();
    if (!now || now->readOnly || now->submitting)
        return;
    InvoiceDraft next = update(now->draft);
    // An update that changes nothing must not make the draft dirty, but leaving a field unchanged
    // still marks it as touched.
    if (next == now->draft) {
        if (touchPath)
            touch(*touchPath);
        return;
    }
    // Copied now, because publishing replaces the state that the pointer leads into.
    const InvoiceDraft before = now->draft;
    EditorState changed = *now;
    changed.draft = std::move(next);
    if (touchPath)
        changed.touched.insert(*touchPath);
    changed.saveState = SaveState::dirty;
    changed.saveError = nullptr;
    // The earlier submission error belonged to the text before this edit.
    changed.submitError.reset();
    changed = recompute(std::move(changed));
    const InvoiceDraft after = changed.draft;
    publish(std::move(changed));
    scheduleSave();
    if (sameTypeAndVersion(before, after))
        return;
    // The cached schema is applied first; the refresh then asks the repository for the schema and
    // applies the hints again.
    detach(applyHints(after), invoiceEditorControllerLog());
    detach(refreshSchema(after), invoiceEditorControllerLog());
}

// Needs no new validation: the issues exist already and touching only makes those at the path
// visible. The draft is unchanged, so nothing is saved.
void InvoiceEditorController::touch(const QString &path)
{
    const EditorState *now = current();
    if (!now || now->touched.contains(path))
        return;
    EditorState changed = *now;
    changed.touched.insert(path);
    publish(std::move(changed));
}

void InvoiceEditorController::touchAll(const QStringList &paths)
{
    const EditorState *now = current();
    if (!now)
        return;
    EditorState changed = *now;
    for (const QString &path : paths)
        changed.touched.insert(path);
    // The set can only grow here, so an equal size means nothing new. All paths go out in one
    // publication instead of one each.
    if (changed.touched.size() != now->touched.size())
        publish(std::move(changed));
}

// Totals come first because the validator checks the draft against them. The issue list is
// replaced, not merged.
EditorState InvoiceEditorController::recompute(EditorState state) const
{
    Container &c = m_services.container();
    state.calc = c.read(m_services.signing.invoiceCalculatorProvider)->calculate(state.draft);
    state.issues = InvoiceValidator::validate(state.draft, state.calc, context(state.hints));
    return state;
}

// Built afresh for each validation, so the clock and the signer's availability are those of the
// moment.
ValidationContext InvoiceEditorController::context(const SchemaHints &hints) const
{
    Container &c = m_services.container();
    ValidationContext context{.codeTables = *c.read(m_services.root.codeTablesProvider),
                              .now = c.read(m_services.root.clockProvider)->now()};
    context.receiverIdThreshold = m_settings.effectiveReceiverIdThreshold();
    context.schemaHints = hints;
    context.signerAvailable = c.read(m_services.signing.documentSignerProvider)->isAvailable();
    return context;
}

void InvoiceEditorController::scheduleSave()
{
    // A closed editor's last change was handed to the disposal hook.
    if (!m_disposed) {
        m_failedSaves = 0;
        // Starting a running timer restarts it, so a burst of edits ends in one write after the
        // last of them. The failure count is reset, so the next failure begins with the shortest
        // delay again.
        m_saveTimer.start(autosaveDelay);
    }
}

// The delay doubles with each failure: with a base of d, failures 1, 2 and 3 wait d, 2d and 4d,
// capped at longestSaveRetry. The loop stops once the cap is reached, so a high count cannot
// overflow the delay.
std::chrono::milliseconds InvoiceEditorController::retryDelay(int failures)
{
    std::chrono::milliseconds delay = saveRetryDelay;
    for (int i = 1; i < failures && delay < longestSaveRetry; ++i)
        delay *= 2;
    return std::min(delay, longestSaveRetry);
}

// Writes the current draft and publishes saving, then saved or failed. Write errors are caught and
// kept in the state, so a caller learns of them from saveState and not from an exception.
QCoro::Task<> InvoiceEditorController::save()
{
    m_saveTimer.stop();
    const EditorState *now = current();
    if (!now || now->readOnly)
        co_return;
    QPointer<StateHolderSignals> self(this);
    // The write uses this copy, so edits made during the wait cannot alter what is being stored.
    const EditorState kept = *now;
    EditorState saving = kept;
    saving.saveState = SaveState::saving;
    publish(std::move(saving));
    // Kept by the frame: the controller may be gone when the write ends.
    const std::shared_ptr<DraftRepository> drafts = m_drafts;
    const QString environmentKey = m_env;
    const QString total = kept.calc.totalAmount.toString();
    // Taken before the wait, so the numbers follow the order in which texts were handed over, not
    // the order in which writes finish.
    const std::uint64_t number = handOverWrite(kept.draft.id);
    std::shared_ptr<const Failure> failure;
    try {
        auto writing = drafts->save(environmentKey, kept.draft, total);
        co_await writing;
    } catch (const std::exception &e) {
        invoiceEditorControllerLog().warning(u"Saving draft failed: "_s + QString::fromUtf8(e.what()), e);
        failure = sharedFailure(std::current_exception());
        // Keeps failure set when sharedFailure() yields nothing, since a null failure is read as
        // success below.
        if (!failure)
            failure = std::make_shared<UnexpectedFailure>(QString::fromUtf8(e.what()));
    }
    if (!alive(self)) {
        // Closed while the write waited (on a data file another program holds): nothing of the
        // editor tries again, so the change is written from here once the file is free.
        if (failure) {
            auto persisting = persist(drafts, environmentKey, kept.draft, total, number);
            co_await persisting;
        }
        co_return;
    }
    const EditorState *after = current();
    if (!after || after->saveState != SaveState::saving)
        co_return; // an edit came in meanwhile: it stays dirty and its own timer writes it
    EditorState done = *after;
    done.saveState = failure ? SaveState::failed : SaveState::saved;
    done.saveError = failure;
    publish(std::move(done));
    // The editor holds the change until it is written: try again.
    if (!failure)
        m_failedSaves = 0;
    else if (!m_disposed)
        m_saveTimer.start(retryDelay(++m_failedSaves));
}

// Reads the status from storage, not from the editor's state. None means that the editor is not
// loaded or the draft has no record. No member is used after the wait, so no alive check is
// needed.
QCoro::Task<std::optional<DraftStatus>> InvoiceEditorController::storedStatus()
{
    const EditorState *now = current();
    if (!now || !m_drafts)
        co_return std::nullopt;
    const std::shared_ptr<DraftRepository> drafts = m_drafts;
    auto finding = drafts->find(now->draft.id);
    const std::optional<DraftRecord> record = co_await finding;
    co_return record ? std::optional(record->status) : std::nullopt;
}

QCoro::Task<> InvoiceEditorController::flush()
{
    const EditorState *now = current();
    // A change whose write failed is as unsaved as a pending one.
    if (now && (now->saveState == SaveState::dirty || now->saveState == SaveState::saving
                || now->saveState == SaveState::failed)) {
        // Also runs while a write is under way, so that the present text is handed over before
        // flush() returns. A failed write does not throw here; it shows in saveState.
        auto saving = save();
        co_await saving;
    }
}

// Writes a draft without its editor, using only arguments held by value in the coroutine frame. It
// returns true when the text was written or a newer one took its place, and false when it gave up.
QCoro::Task<bool> InvoiceEditorController::persist(std::shared_ptr<DraftRepository> drafts, QString environmentKey,
                                                   InvoiceDraft draft, QString total, std::uint64_t writeNumber)
{
    for (int attempt = 1;; ++attempt) {
        // Tried again after a newer text was handed over, it would land over that text.
        if (superseded(draft.id, writeNumber)) {
            invoiceEditorControllerLog().info(u"Not writing an older change of draft "_s + draft.id
                                              + u": a newer one was handed over"_s);
            co_return true;
        }
        // Carried out of the handler because C++ does not allow co_await inside a catch block, and
        // the pause follows below.
        bool inUse = false;
        try {
            auto saving = drafts->save(environmentKey, draft, total);
            co_await saving;
            co_return true;
        } catch (const std::exception &e) {
            invoiceEditorControllerLog().warning(u"Saving draft failed: "_s + QString::fromUtf8(e.what()), e);
            const auto *storage = dynamic_cast<const StorageFailure *>(&e);
            inUse = storage && storage->problem() == StorageProblem::inUse;
        }
        // Only a file in use is worth another try; other errors end at once. The last permitted
        // attempt returns without a pause.
        if (!inUse || attempt == closedSaveAttempts)
            co_return false;
        auto waiting = QCoro::sleepFor(retryDelay(attempt));
        co_await waiting;
    }
}

void InvoiceEditorController::persistDetached(const EditorState &state) const
{
    // The repository is unset until load() has started, and then there is nothing to write.
    if (!m_drafts)
        return;
    detach(persist(m_drafts, m_env, state.draft, state.calc.totalAmount.toString(), handOverWrite(state.draft.id)),
           invoiceEditorControllerLog());
}

void InvoiceEditorController::dispose()
{
    // Reached from the destructor as well, so the exchange lets only the first call write.
    if (std::exchange(m_disposed, true))
        return;
    m_saveTimer.stop();
    // Whatever was typed and not yet written is kept: a pending change, or one whose write failed.
    // During a submission the use case stores the draft itself.
    const EditorState *now = current();
    // A state of saving is left out, because the running save() already holds its own copy of the
    // draft and deals with a failure itself.
    if (now && !now->readOnly && !now->submitting
        && (now->saveState == SaveState::dirty || now->saveState == SaveState::failed))
        persistDetached(*now);
}

// Switches the type and adjusts the fields that depend on it in one edit, so they are validated
// and saved together. Cleared values do not return when the type is switched back.
void InvoiceEditorController::setDocumentType(DocumentTypeCode type)
{
    edit([type](InvoiceDraft d) {
        const QStringList allowed = versions(type);
        // A version the new type also allows is kept; otherwise the first allowed one is taken,
        // which requires versions() to return at least one.
        if (!allowed.contains(d.documentVersion))
            d.documentVersion = allowed.first();
        d.documentType = type;
        if (!isNote(type))
            d.references.clear();
        if (isExportType(type))
            d.receiver.type = PartyType::foreigner;
        if (type == DocumentTypeCode::creditNote || type == DocumentTypeCode::debitNote
            || type == DocumentTypeCode::importInvoice)
            d.serviceDeliveryDate.reset();
        return d;
    });
}

QCoro::Task<> InvoiceEditorController::regenerateInternalId()
{
    const EditorState *now = current();
    if (!now)
        co_return;
    QPointer<StateHolderSignals> self(this);
    const DocumentTypeCode type = now->draft.documentType;
    auto suggesting = suggestInternalId(type);
    const QString suggested = co_await suggesting;
    if (!alive(self))
        co_return;
    // A type switched meanwhile would take an id of the other type's prefix.
    const EditorState *after = current();
    if (!after || after->draft.documentType != type)
        co_return;
    // The path is passed so that issues with the id become visible even when the suggestion equals
    // the present id. edit() also refuses the change if a submission began during the wait.
    edit(
        [suggested](InvoiceDraft d) {
            d.internalId = suggested;
            return d;
        },
        u"internalId"_s);
}

// Notes take a fixed prefix in place of the one from the settings, and export notes share that of
// their domestic kind. The ids already used in this environment go to the factory along with the
// time and the prefix.
QCoro::Task<QString> InvoiceEditorController::suggestInternalId(DocumentTypeCode type)
{
    QString prefix = m_settings.internalIdPrefix;
    if (type == DocumentTypeCode::creditNote || type == DocumentTypeCode::exportCreditNote)
        prefix = u"CN-"_s;
    else if (type == DocumentTypeCode::debitNote || type == DocumentTypeCode::exportDebitNote)
        prefix = u"DN-"_s;
    // Read before the wait: the container may be gone after it.
    const DateTime now = m_services.container().read(m_services.root.clockProvider)->now();
    auto drafts = m_drafts;
    auto reading = drafts->usedInternalIds(m_env);
    const QSet<QString> used = co_await reading;
    co_return DraftFactory::suggestInternalId(now, prefix, used);
}

// Uses only the cached schema. A missing, unreadable or non-object schema gives the default hints
// without a label, so a bad cache entry never stops the editor from loading.
QCoro::Task<InvoiceEditorController::Hints> InvoiceEditorController::hintsFor(InvoiceDraft draft)
{
    auto repository = m_services.container().read(m_services.repositories.documentTypeRepositoryProvider);
    const QString type = code(draft.documentType);
    std::optional<Hints> found;
    try {
        auto reading = repository->cachedSchema(type, draft.documentVersion);
        const std::optional<DocumentTypeSchema> stored = co_await reading;
        if (stored) {
            const JsonValue schema = RawJsonParser::parse(stored->schemaJson);
            if (const auto *object = std::get_if<JsonObject>(&schema.storage()))
                found = Hints{SchemaHints::fromSchema(*object), type + u' ' + draft.documentVersion};
        }
    } catch (const std::exception &e) {
        invoiceEditorControllerLog().fine(u"Unreadable cached schema: "_s + QString::fromUtf8(e.what()));
    }
    if (!found)
        found = Hints{SchemaHints::defaults(), std::nullopt};
    co_return Hints(*found);
}

QCoro::Task<> InvoiceEditorController::applyHints(InvoiceDraft draft)
{
    QPointer<StateHolderSignals> self(this);
    auto hinting = hintsFor(draft);
    Hints hints = co_await hinting;
    if (!alive(self))
        co_return;
    // Hints of a type or version that the draft no longer has would apply the wrong limits.
    const EditorState *now = current();
    if (!now || !sameTypeAndVersion(now->draft, draft))
        co_return;
    // The same hints would validate to the same issues, and drop those a submission added.
    if (hints.hints == now->hints && hints.label == now->schemaLabel)
        co_return;
    EditorState changed = *now;
    changed.hints = std::move(hints.hints);
    changed.schemaLabel = std::move(hints.label);
    // Hints feed the validation, so the issues must be worked out again. The draft is the same, so
    // no save is scheduled.
    publish(recompute(std::move(changed)));
}

// Asks the repository for the schema and then lets applyHints() read it from the cache; the
// returned value is not used here. Without an API client, or when the request fails, the present
// hints stay.
QCoro::Task<> InvoiceEditorController::refreshSchema(InvoiceDraft draft)
{
    QPointer<StateHolderSignals> self(this);
    Container &c = m_services.container();
    if (!c.read(m_services.data.etaApiClientProvider))
        co_return;
    auto repository = c.read(m_services.repositories.documentTypeRepositoryProvider);
    bool fetched = false;
    try {
        auto fetching = repository->schema(code(draft.documentType), draft.documentVersion);
        co_await fetching;
        fetched = true;
    } catch (const std::exception &e) {
        invoiceEditorControllerLog().info(u"Schema refresh skipped: "_s + QString::fromUtf8(e.what()), e);
    }
    if (!fetched || !alive(self))
        co_return;
    const EditorState *now = current();
    // If type or version changed during the wait, the edit that changed them has started its own
    // refresh.
    if (!now || !sameTypeAndVersion(now->draft, draft))
        co_return;
    auto applying = applyHints(draft);
    co_await applying;
}

} // namespace ravlo
