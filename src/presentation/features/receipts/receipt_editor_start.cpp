// How a receipt editor starts, mode by mode.
#include "presentation/features/receipts/receipt_editor_controller.h"

#include "domain/receipts/receipt_reader.h"
#include "domain/services/draft_factory.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/services/app_services.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// What a start that found its editor closed throws; nobody sees it, as nothing is published.
UnexpectedFailure closed()
{
    return UnexpectedFailure(u"The receipt editor was closed"_s);
}

NotFoundFailure receiptNotFound()
{
    return NotFoundFailure(u"Receipt not found"_s);
}

InvalidInputFailure notASale()
{
    return InvalidInputFailure(u"Only sales can be returned"_s);
}

// A missing id becomes an empty string instead of an error here, so the modes that need an id hand
// it to the repository lookup like any other.
QString idOf(const ReceiptEditorArgs &args)
{
    return args.id.value_or(QString());
}

} // namespace

// startState settles mode, draft, POS and sale; recompute then runs once here for every mode, so
// most branches can return a state whose calc and issues are still unset.
QCoro::Task<ReceiptEditorState> ReceiptEditorController::load()
{
    // Becomes null when the holder is destroyed; alive() also tests m_disposed, so a holder that
    // is disposed but not yet deleted counts as closed too.
    QPointer<StateHolderSignals> self(this);
    auto starting = startState(self);
    ReceiptEditorState state = co_await starting;
    if (!alive(self))
        throw closed();
    co_return recompute(std::move(state));
}

// After each co_await the holder may be gone, so alive(self) is tested before any member is used
// again. self is passed by value and lives in the coroutine frame, which makes the test itself
// valid after the holder's destruction.
QCoro::Task<ReceiptEditorState> ReceiptEditorController::startState(QPointer<StateHolderSignals> self)
{
    AppServices &services = m_services;
    Container &c = services.container();
    m_drafts = c.read(services.receipts.receiptDraftRepositoryProvider);
    auto settingsLoad = awaitValue(c, services.settings.appSettingsProvider);
    AppSettings settings = co_await settingsLoad;
    if (!alive(self))
        throw closed();
    m_settings = settings;
    m_receipts = c.read(services.receipts.receiptRepositoryProvider);
    m_issuer = c.read(services.receipts.issueReceiptProvider);
    auto pos = c.read(services.receipts.posRepositoryProvider);
    auto listing = pos->profiles();
    const QList<PosProfile> profiles = co_await listing;
    if (!alive(self))
        throw closed();
    // The first profile marked thisDevice wins. Without one no profile is assigned, and an unset
    // m_thisPos lets the editor start with no POS.
    for (const PosProfile &profile : profiles) {
        if (profile.thisDevice) {
            m_thisPos = profile;
            break;
        }
    }
    const std::optional<PosProfile> thisPos = m_thisPos;
    // A copy of the shared pointer in the coroutine frame keeps the repository alive through the
    // lookups below, even if the holder goes away while one is running.
    auto receipts = m_receipts;

    ReceiptEditorState state;
    state.pos = thisPos;
    switch (m_args.mode) {
    case ReceiptEditorMode::sale:
        state.mode = ReceiptEditorMode::sale;
        // The sale type follows from the POS's industry; without a POS blank() is told of no type.
        state.draft = blank(thisPos, thisPos ? std::optional(saleType(thisPos->industry)) : std::nullopt);
        co_return state;
    case ReceiptEditorMode::returnWithoutReference:
        state.mode = ReceiptEditorMode::returnWithoutReference;
        state.draft = blank(thisPos, ReceiptType::returnWithoutReference);
        co_return state;
    case ReceiptEditorMode::returnOf: {
        auto finding = receipts->find(idOf(m_args));
        const std::optional<LocalReceipt> sale = co_await finding;
        if (!alive(self))
            throw closed();
        if (!sale)
            throw receiptNotFound();
        auto returning = startReturn(self, *sale, std::nullopt);
        ReceiptEditorState out = co_await returning;
        co_return out;
    }
    case ReceiptEditorMode::correction: {
        auto finding = receipts->find(idOf(m_args));
        const std::optional<LocalReceipt> receipt = co_await finding;
        if (!alive(self))
            throw closed();
        if (!receipt)
            throw receiptNotFound();
        // The stored JSON is the source of the draft, so a correction begins with the contents of
        // the receipt as it was issued.
        const ParsedReceipt parsed = ReceiptReader::parse(receipt->json);
        std::optional<ReturnableSale> returnable;
        // Only a receipt that refers to another one has a sale to look up. A sale that is not
        // found is no error here: the correction still opens, with returnableSale empty.
        if (!parsed.referenceUuid.isEmpty()) {
            auto findingSale = receipts->find(parsed.referenceUuid);
            const std::optional<LocalReceipt> sale = co_await findingSale;
            if (!alive(self))
                throw closed();
            if (sale) {
                auto issuer = m_issuer;
                auto asking = issuer->returnable(*sale);
                returnable = co_await asking;
                if (!alive(self))
                    throw closed();
            }
        }
        // A correction belongs to the POS that issued the receipt, found by its serial. This
        // replaces the device's own profile put into state.pos above, and may be none.
        auto profiling = pos->profile(receipt->posSerial);
        const std::optional<PosProfile> issuedOn = co_await profiling;
        if (!alive(self))
            throw closed();
        state.mode = ReceiptEditorMode::correction;
        state.pos = issuedOn;
        state.draft = parsed.draft;
        // Only the draft gets a new id; its lines keep the ids they were parsed with, unlike in a
        // copy.
        state.draft.id = DraftFactory::newId();
        state.baseReceipt = receipt;
        state.returnableSale = returnable;
        co_return state;
    }
    case ReceiptEditorMode::copy: {
        auto finding = receipts->find(idOf(m_args));
        const std::optional<LocalReceipt> stored = co_await finding;
        if (!alive(self))
            throw closed();
        // A stored receipt with an empty text counts as having none, so both an unknown id and an
        // empty text lead to the details request below.
        std::optional<QString> json;
        if (stored && !stored->json.isEmpty())
            json = stored->json;
        if (!json) {
            // Known only to the authority; its failures reach the editor as they are.
            auto fetching = receipts->details(idOf(m_args));
            const EtaReceiptDetails details = co_await fetching;
            if (!alive(self))
                throw closed();
            json = details.rawDocument;
        }
        if (!json)
            throw receiptNotFound();
        const ParsedReceipt parsed = ReceiptReader::parse(*json);
        // A return tied to a sale needs that sale's returnable data, which a copy does not load,
        // so it is refused. A return without reference passes, since withoutReference() is true
        // for it.
        if (isReturn(parsed.draft.type) && !withoutReference(parsed.draft.type))
            throw InvalidInputFailure(u"Returns are made from their sale"_s);
        state.mode = ReceiptEditorMode::copy;
        state.draft = parsed.draft;
        state.draft.id = DraftFactory::newId();
        // New ids for every line keep the copy's lines distinct from those of its source.
        for (ReceiptLineDraft &line : state.draft.lines)
            line.id = DraftFactory::newId();
        state.sourceNumber = parsed.receiptNumber;
        co_return state;
    }
    case ReceiptEditorMode::saved: {
        auto drafts = m_drafts;
        auto finding = drafts->find(idOf(m_args));
        const std::optional<SavedReceiptDraft> saved = co_await finding;
        if (!alive(self))
            throw closed();
        if (!saved)
            throw NotFoundFailure(u"Receipt draft not found"_s);
        const ReceiptDraft &draft = saved->draft;
        // The draft's own type decides how it reopens. A return with a reference needs its sale
        // again, so it goes through startReturn with the stored draft; if the sale is no longer
        // found, the start fails.
        if (isReturn(draft.type) && !withoutReference(draft.type)) {
            auto findingSale = receipts->find(draft.referenceUuid);
            const std::optional<LocalReceipt> sale = co_await findingSale;
            if (!alive(self))
                throw closed();
            if (!sale)
                throw receiptNotFound();
            auto returning = startReturn(self, *sale, draft);
            ReceiptEditorState out = co_await returning;
            co_return out;
        }
        state.mode = draft.type == ReceiptType::returnWithoutReference ? ReceiptEditorMode::returnWithoutReference
                                                                       : ReceiptEditorMode::sale;
        state.draft = draft;
        // The sale type is derived afresh from the device's present POS, so a draft stored under
        // another industry takes the current one. Without a POS the stored type stays.
        if (state.mode == ReceiptEditorMode::sale && thisPos)
            state.draft.type = saleType(thisPos->industry);
        state.saved = true;
        // Line problems of a reopened draft show at once; header ones wait for a touch.
        state = recompute(std::move(state));
        // errors() reads issues, which the recompute just above has filled. An error at "pos" does
        // not begin with "lines." and stays untouched, while one below "lines." is marked at its
        // exact path.
        for (const ValidationIssue &issue : state.errors()) {
            if (issue.path.startsWith(u"lines."))
                state.touched.insert(issue.path);
        }
        co_return state;
    }
    }
    // Each case above returns or throws, so this is reached only by a mode value that has no case.
    throw UnexpectedFailure(u"Unknown receipt editor mode"_s);
}

// Serves both a new return and a reopened return draft; saved tells them apart. startState must
// have set m_issuer and m_thisPos before the call.
QCoro::Task<ReceiptEditorState> ReceiptEditorController::startReturn(QPointer<StateHolderSignals> self,
                                                                     LocalReceipt sale,
                                                                     std::optional<ReceiptDraft> saved)
{
    auto issuer = m_issuer;
    auto asking = issuer->returnable(sale);
    const std::optional<ReturnableSale> returnable = co_await asking;
    if (!alive(self))
        throw closed();
    if (!returnable)
        throw notASale();
    // Cleared first so that no lines of an earlier sale remain. The map is keyed by the line ids
    // parsed from the sale's JSON; a repeated id would keep its last line.
    m_saleLines.clear();
    for (const ReceiptLineDraft &line : ReceiptReader::parse(sale.json).draft.lines)
        m_saleLines.insert(line.id, line);
    ReceiptEditorState state;
    state.mode = ReceiptEditorMode::returnOf;
    state.pos = m_thisPos;
    // A stored draft is taken over with its own id, so it remains the same draft; otherwise one is
    // built from the sale and what is returnable, under a new id.
    state.draft = saved ? *saved : IssueReceiptUseCase::returnDraftOf(sale, *returnable, DraftFactory::newId());
    state.saved = saved.has_value();
    state.baseReceipt = sale;
    state.returnableSale = returnable;
    co_return state;
}

} // namespace ravlo
