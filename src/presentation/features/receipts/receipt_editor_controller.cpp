/*
 * Holds the state of one receipt being edited and carries it through saving and issuing. Changes
 * to the draft go through apply(), which copies the current state, changes the copy, recomputes
 * totals and issues, and publishes it; if the draft was saved before, the copy also becomes the
 * pending save and restarts the timer. issue() blocks further edits with a flag in the state,
 * stores the receipt, removes the saved draft and starts a queue pass. Coroutines may outlive the
 * controller, so they hold what they need and test alive() before touching members again.
 * dispose() hands over the last unwritten change.
 */
#include "presentation/features/receipts/receipt_editor_controller.h"

#include "core/errors/field_paths.h"
#include "core/logging/logger.h"
#include "domain/services/draft_factory.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &receiptEditorControllerLog()
{
    return Logger::get(u"ReceiptEditor");
}

QString quantityPath(const QString &lineId)
{
    return FieldPaths::line(lineId, u"quantity");
}

std::shared_ptr<const Failure> failureOf(const std::exception &e)
{
    // Reads the exception being handled, so this may only be called inside a catch block. An
    // exception that carries no Failure is wrapped with its text, so the result is not null.
    std::shared_ptr<const Failure> failure = sharedFailure(std::current_exception());
    return failure ? failure : std::make_shared<UnexpectedFailure>(QString::fromUtf8(e.what()));
}

// What is issued: contractor and beneficiary only with a method that carries them, so values
// the cashier switched away from stay in the draft but never reach the receipt.
ReceiptDraft issuable(ReceiptDraft draft)
{
    if (!withContractor(draft.paymentMethod)) {
        draft.contractor.reset();
        draft.beneficiary.reset();
    }
    return draft;
}

} // namespace

ReceiptEditorController::ReceiptEditorController(AppServices &services, ReceiptEditorArgs args)
    : m_services(services), m_args(std::move(args))
{
    // Starting a running single-shot timer begins its wait again, so a burst of edits ends in one
    // write, autosaveDelay after the last of them.
    m_saveTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(autosaveDelay);
    QObject::connect(&m_saveTimer, &QTimer::timeout, this, [this] { detach(autosave(), receiptEditorControllerLog(), u"Autosave"_s); });
}

ReceiptEditorController::~ReceiptEditorController()
{
    // Covers an owner that did not call dispose() itself; a second call does nothing.
    dispose();
}

const ReceiptEditorState *ReceiptEditorController::current() const
{
    // Null while loading, after an error or before the first value, and callers treat that as "do
    // nothing". The pointer leads into the held state, so it must not be used after a publish or
    // an await; ask again instead.
    const auto &s = state();
    return s.value && !s.isLoading() && !s.hasError() ? &*s.value : nullptr;
}

ReceiptEditorState ReceiptEditorController::recompute(ReceiptEditorState state) const
{
    // Has to run after each change to the draft or the device profile, because totals and issues
    // are stored, not worked out on reading. Without a profile nothing is validated, so an empty
    // issue list does not mean the draft can be issued.
    state.calc = m_issuer->calculate(state.draft);
    state.issues = state.pos ? m_issuer->validate(state.draft, *state.pos, state.returnableSale)
                             : QList<ValidationIssue>();
    return state;
}

ReceiptDraft ReceiptEditorController::blank(const std::optional<PosProfile> &profile,
                                            std::optional<ReceiptType> type) const
{
    // Without a profile, delivery mode and payment method stay at the draft's own defaults.
    ReceiptDraft d;
    d.id = DraftFactory::newId();
    d.type = type.value_or(ReceiptType::sale);
    d.currency = u"EGP"_s;
    if (profile) {
        d.deliveryMode = profile->defaultDeliveryMode;
        d.paymentMethod = profile->defaultPaymentMethod;
    }
    return d;
}

void ReceiptEditorController::edit(const DraftUpdate &change, std::optional<QString> touch)
{
    apply(change, touch ? QStringList{*touch} : QStringList{});
}

void ReceiptEditorController::apply(const DraftUpdate &change, const QStringList &touches)
{
    // Edits are dropped while a receipt is being issued and after it was, so the draft on screen
    // stays the one that was handed over.
    const ReceiptEditorState *now = current();
    if (!now || now->issuing || now->issued)
        return;
    ReceiptEditorState next = *now;
    next.draft = change(now->draft);
    for (const QString &path : touches)
        next.touched.insert(path);
    next = recompute(std::move(next));
    // Read before publishing, which replaces the state that `now` points into.
    const bool saved = now->saved;
    publish(next);
    // Only a draft that was saved once is saved by itself; a new one stays unsaved until
    // saveDraft() runs.
    if (saved) {
        m_pendingSave = std::move(next);
        scheduleSave();
    }
}

void ReceiptEditorController::touch(const QString &path)
{
    // Nothing is recomputed here: a touched path affects which issues are visible, not the totals
    // or the issues themselves.
    const ReceiptEditorState *now = current();
    if (!now || now->touched.contains(path))
        return;
    ReceiptEditorState next = *now;
    next.touched.insert(path);
    publish(std::move(next));
}

void ReceiptEditorController::touchAll(const QStringList &paths)
{
    const ReceiptEditorState *now = current();
    if (!now)
        return;
    ReceiptEditorState next = *now;
    for (const QString &path : paths)
        next.touched.insert(path);
    // Inserting can only make the set grow, so an equal size means each path was there already and
    // listeners need no new state.
    if (next.touched.size() != now->touched.size())
        publish(std::move(next));
}

void ReceiptEditorController::scheduleSave()
{
    // A closed editor's last change was handed to the disposal hook.
    if (!m_disposed)
        m_saveTimer.start();
}

QCoro::Task<> ReceiptEditorController::persist(std::shared_ptr<ReceiptDraftRepository> drafts, ReceiptDraft draft,
                                               QString total)
{
    // Read before the draft is moved into the call; as an argument beside the move it could be
    // read from an emptied draft. The function uses its parameters and no members, so the write
    // does not depend on the controller's fields.
    const QString currency = draft.currencyCode();
    auto writing = drafts->save(std::move(draft), currency, std::move(total));
    co_await writing;
}

QCoro::Task<> ReceiptEditorController::saveDraft()
{
    // This write covers the waiting change, so the timer would only repeat it.
    m_saveTimer.stop();
    const ReceiptEditorState *now = current();
    if (!now || now->issuing || now->issued || now->mode == ReceiptEditorMode::correction)
        co_return;
    QPointer<StateHolderSignals> self(this);
    ReceiptEditorState kept = *now;
    // Marked as saved before the write starts, so that edits made during the write already go
    // through the autosave path in apply().
    if (!kept.saved) {
        kept.saved = true;
        publish(kept);
    }
    // Held here: the controller may be gone when the write ends.
    const std::shared_ptr<ReceiptDraftRepository> drafts = m_drafts;
    auto writing = persist(drafts, kept.draft, kept.calc.totalAmount.toString());
    co_await writing;
    if (!alive(self))
        co_return;
    // An edit made during the write has put a newer draft here, which must stay for its own timer.
    // If the write throws, this is not reached and the pending change is kept for dispose().
    if (m_pendingSave && m_pendingSave->draft == kept.draft)
        m_pendingSave.reset();
}

QCoro::Task<> ReceiptEditorController::autosave()
{
    // Taken before the first await, since afterwards the controller may be gone and the signal
    // must not be sent from it.
    QPointer<StateHolderSignals> self(this);
    try {
        auto saving = saveDraft();
        co_await saving;
    } catch (const std::exception &e) {
        receiptEditorControllerLog().warning(u"Autosave of the receipt draft failed: "_s + QString::fromUtf8(e.what()), e);
        if (alive(self))
            Q_EMIT autosaveFailed(failureOf(e));
    }
}

QCoro::Task<std::optional<LocalReceipt>> ReceiptEditorController::issue()
{
    const ReceiptEditorState *now = current();
    if (!now || !now->pos || now->issuing || now->issued)
        co_return std::nullopt;
    m_saveTimer.stop();
    // A refused draft changes only what is shown: showAll reveals the issues on fields the cashier
    // has not touched yet.
    if (!now->errors().isEmpty()) {
        ReceiptEditorState refused = *now;
        refused.showAll = true;
        publish(std::move(refused));
        co_return std::nullopt;
    }
    ReceiptEditorState issuing = *now;
    // Published before the first await, so a second call finds the flag and returns without
    // issuing twice.
    issuing.issuing = true;
    issuing.failure.reset();
    publish(issuing);

    QPointer<StateHolderSignals> self(this);
    // Held here: the controller may go while the issue runs.
    const std::shared_ptr<IssueReceiptUseCase> issuer = m_issuer;
    const std::shared_ptr<ReceiptDraftRepository> drafts = m_drafts;
    const std::shared_ptr<ReceiptQueue> queue = m_services.container().read(m_services.receipts.receiptQueueProvider);
    // The cleaned copy goes to the issuer, while the state keeps the full draft. After a failure
    // the cashier finds the contractor data as it was.
    const ReceiptDraft draft = issuable(issuing.draft);
    std::optional<LocalReceipt> receipt;
    try {
        if (issuing.mode == ReceiptEditorMode::correction) {
            auto correcting = issuer->correct(*issuing.baseReceipt, draft, *issuing.pos);
            receipt = co_await correcting;
        } else {
            auto issuingTask = issuer->issue(draft, *issuing.pos, issuing.returnableSale);
            receipt = co_await issuingTask;
        }
    } catch (const DraftInvalidFailure &refusal) {
        // The issuer's own issues replace those computed here. The state is fetched again because
        // it may have changed during the await, and the flag is cleared so that editing can go on.
        if (alive(self)) {
            if (const ReceiptEditorState *after = current()) {
                ReceiptEditorState back = *after;
                back.issuing = false;
                back.showAll = true;
                back.issues = refusal.issues();
                publish(std::move(back));
            }
        }
        co_return std::nullopt;
    } catch (const std::exception &e) {
        receiptEditorControllerLog().warning(u"Issuing the receipt failed: "_s + QString::fromUtf8(e.what()), e);
        if (alive(self)) {
            if (const ReceiptEditorState *after = current()) {
                ReceiptEditorState back = *after;
                back.issuing = false;
                back.failure = failureOf(e);
                publish(std::move(back));
            }
        }
        co_return std::nullopt;
    }
    // Dropped before the saved draft is removed; otherwise closing the editor could write the
    // draft of an issued receipt back.
    if (alive(self))
        m_pendingSave.reset();

    // The receipt is stored: it is issued whatever becomes of the saved draft.
    if (issuing.saved) {
        // A failed removal is only logged. Letting it escape would report a stored receipt as not
        // issued.
        try {
            auto removing = drafts->remove(issuing.draft.id);
            co_await removing;
        } catch (const std::exception &e) {
            receiptEditorControllerLog().warning(u"The issued receipt's draft could not be deleted: "_s + QString::fromUtf8(e.what()), e);
        }
    }
    // The new receipt leaves at once, even when the editor closed meanwhile.
    if (queue)
        detach(queue->run(), receiptEditorControllerLog(), u"Receipt queue pass"_s);
    if (alive(self)) {
        if (const ReceiptEditorState *after = current()) {
            ReceiptEditorState done = *after;
            done.issuing = false;
            done.issued = receipt;
            publish(std::move(done));
        }
    }
    co_return receipt;
}

void ReceiptEditorController::newSale()
{
    const ReceiptEditorState *now = current();
    if (!now)
        return;
    // The timer and the pending change belong to the previous draft and must not be written after
    // the new one takes its place.
    m_saveTimer.stop();
    m_pendingSave.reset();
    std::optional<PosProfile> pos = m_services.container().read(m_services.receipts.thisPosProvider);
    if (!pos)
        pos = now->pos;
    // Built from a fresh state, not a copy, so touched paths, failure and the issued receipt do
    // not carry over. Only the device profile is kept, and only if the container has none.
    ReceiptEditorState next;
    next.mode = ReceiptEditorMode::sale;
    next.pos = pos;
    next.draft = blank(pos, pos ? std::optional(saleType(pos->industry)) : std::nullopt);
    publish(recompute(std::move(next)));
}

QString ReceiptEditorController::addLine(ReceiptLineDraft line)
{
    // Replaces whatever id the line came with, so adding the same line twice gives two lines that
    // can be edited apart.
    line.id = DraftFactory::newId();
    const QString id = line.id;
    edit([line](ReceiptDraft d) {
        d.lines.append(line);
        return d;
    });
    return id;
}

ReceiptLineDraft ReceiptEditorController::blankLine() const
{
    return defaultReceiptLine(m_settings, DraftFactory::newId());
}

void ReceiptEditorController::removeLine(const QString &lineId)
{
    edit([lineId](ReceiptDraft d) {
        d.lines.removeIf([&](const ReceiptLineDraft &l) { return l.id == lineId; });
        return d;
    });
}

void ReceiptEditorController::editLine(const QString &lineId, const LineUpdate &change, std::optional<QString> touch)
{
    // Only the first line with this id is changed. An unknown id leaves the lines alone, though
    // the touched path is still recorded.
    edit(
        [lineId, change](ReceiptDraft d) {
            for (ReceiptLineDraft &l : d.lines) {
                if (l.id == lineId) {
                    l = change(l);
                    break;
                }
            }
            return d;
        },
        std::move(touch));
}

namespace {

void putLine(ReceiptDraft &d, const ReceiptLineDraft &line)
{
    // Replacing in place keeps the line's position; a line with an unknown id goes to the end.
    for (ReceiptLineDraft &l : d.lines) {
        if (l.id == line.id) {
            l = line;
            return;
        }
    }
    d.lines.append(line);
}

} // namespace

void ReceiptEditorController::saveLine(const ReceiptLineDraft &line, const QStringList &paths)
{
    // Line and paths go in together, so listeners get one new state instead of one for the line
    // and another for the touched fields.
    apply(
        [line](ReceiptDraft d) {
            putLine(d, line);
            return d;
        },
        paths);
}

std::optional<ReceiptEditorState> ReceiptEditorController::preview(const ReceiptLineDraft &line) const
{
    const ReceiptEditorState *now = current();
    if (!now)
        return std::nullopt;
    // Works on a copy that is never published: the caller sees the totals and issues the line
    // would cause, while the draft stays unchanged.
    ReceiptEditorState next = *now;
    putLine(next.draft, line);
    return recompute(std::move(next));
}

ReceiptLineDraft ReceiptEditorController::returnedAt(const ReceiptLineDraft &line,
                                                     const std::optional<Decimal> &quantity) const
{
    // Scales from the line as sold, not from the current one. Going from 4 sold to 3 and then to 2
    // computes both from the 4, so rounding does not add up. A line not in the sale, or an emptied
    // quantity, only has its quantity set.
    const auto sold = m_saleLines.constFind(line.id);
    if (sold != m_saleLines.cend() && quantity)
        return IssueReceiptUseCase::proRated(*sold, *quantity);
    ReceiptLineDraft out = line;
    out.quantity = quantity;
    return out;
}

void ReceiptEditorController::setReturnQuantity(const QString &lineId, std::optional<Decimal> quantity)
{
    editLine(
        lineId, [this, quantity](const ReceiptLineDraft &line) { return returnedAt(line, quantity); },
        quantityPath(lineId));
}

void ReceiptEditorController::stepQuantity(const QString &lineId, int step)
{
    const ReceiptEditorState *now = current();
    if (!now)
        return;
    const auto found = std::find_if(now->draft.lines.cbegin(), now->draft.lines.cend(),
                                    [&](const ReceiptLineDraft &l) { return l.id == lineId; });
    if (found == now->draft.lines.cend())
        return;
    const Decimal one(1);
    const Decimal old = found->quantity.value_or(Decimal(0));
    // Stepping does not go below one: 2.5 less 2 gives 0.5 and becomes 1. A quantity already under
    // one is not lowered: 0.5 less 1 stays 0.5, and 0.5 plus 1 gives 1.5. A missing quantity
    // counts as 0, so one step up gives 1.
    Decimal next = old + Decimal(step);
    if (next < one)
        next = old < one ? old : one;
    if (next == old)
        return;
    // A return goes through the sold line, so its amounts follow the quantity; elsewhere only the
    // quantity field changes.
    if (now->mode == ReceiptEditorMode::returnOf) {
        setReturnQuantity(lineId, next);
        return;
    }
    editLine(
        lineId,
        [next](ReceiptLineDraft l) {
            l.quantity = next;
            return l;
        },
        quantityPath(lineId));
}

QString ReceiptEditorController::addProduct(const Product &product, const QString &language,
                                            const std::optional<ProductVariant> &variant)
{
    // A product already in the draft gets one more unit on its existing line, and that line's id
    // is returned instead of a new one.
    if (const std::optional<ReceiptLineDraft> line = lineOf(product, variant)) {
        stepQuantity(line->id, 1);
        return line->id;
    }
    const ReceiptLineDraft line = product.toLine(DraftFactory::newId(), language, variant);
    edit([line](ReceiptDraft d) {
        d.lines.append(line);
        return d;
    });
    return line.id;
}

std::optional<ReceiptLineDraft> ReceiptEditorController::lineOf(const Product &product,
                                                                const std::optional<ProductVariant> &variant) const
{
    const ReceiptEditorState *now = current();
    if (!now)
        return std::nullopt;
    const std::optional<QString> variantId = variant ? std::optional(variant->id) : std::nullopt;
    // Searched from the end, so the line added last wins when a product occurs more than once.
    // Without a variant, only lines without one match.
    for (auto it = now->draft.lines.crbegin(); it != now->draft.lines.crend(); ++it) {
        if (it->productId == product.id && it->variantId == variantId)
            return *it;
    }
    return std::nullopt;
}

void ReceiptEditorController::posChanged(const std::optional<PosProfile> &profile)
{
    const ReceiptEditorState *now = current();
    if (!profile || !now || now->issued)
        return;
    ReceiptEditorState next = *now;
    // Only a plain sale takes its type from the device's industry; returns and corrections keep
    // theirs.
    if (next.mode == ReceiptEditorMode::sale) {
        next.draft.type = saleType(profile->industry);
        // The default payment method is taken only with the first profile, so a later profile
        // change does not undo the cashier's choice.
        if (!next.pos)
            next.draft.paymentMethod = profile->defaultPaymentMethod;
    }
    next.pos = profile;
    publish(recompute(std::move(next)));
}

void ReceiptEditorController::dispose()
{
    // The flag is set before anything else, which also keeps scheduleSave() from starting the
    // timer again.
    if (std::exchange(m_disposed, true))
        return;
    m_saveTimer.stop();
    // Whatever was typed and not yet written is kept: a change waiting for its timer, or one whose
    // write failed. The write is queued before the controller goes; nothing waits for it.
    if (m_pendingSave && m_drafts && m_pendingSave->mode != ReceiptEditorMode::correction) {
        // A receipt being issued or already issued must not leave a draft behind, so its pending
        // change is dropped. If there is no readable state, the change is still written.
        const ReceiptEditorState *now = current();
        if (!now || (!now->issuing && !now->issued))
            detach(persist(m_drafts, m_pendingSave->draft, m_pendingSave->calc.totalAmount.toString()), receiptEditorControllerLog(),
                   u"Saving the receipt draft on closing failed"_s);
    }
    m_pendingSave.reset();
}

} // namespace ravlo
