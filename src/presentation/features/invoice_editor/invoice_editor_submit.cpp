// The line and tax operations and the submission of InvoiceEditorController.
#include "presentation/features/invoice_editor/invoice_editor_controller.h"

#include "core/logging/logger.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"

#include <QCoro/QCoroFuture>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &invoiceEditorSubmitLog()
{
    return Logger::get(u"Editor");
}

// Compares params on top of the issue's own ==, so two issues that differ only in their parameters
// count as two.
bool sameIssue(const ValidationIssue &a, const ValidationIssue &b)
{
    return a == b && a.params == b.params;
}

} // namespace

// The blank line is built before edit() runs, so its id exists whatever edit() then does with the
// update. A caller may therefore hold an id that no line of the draft carries.
QString InvoiceEditorController::addLine()
{
    const LineDraft line = m_services.container().read(m_services.signing.draftFactoryProvider)->blankLine(m_settings);
    edit([line](InvoiceDraft d) {
        d.lines.append(line);
        return d;
    });
    return line.id;
}

// An id that matches no line leaves the draft equal, so edit() records just the touch path. The
// lambda borrows lineId and update by reference, so edit() has to be done with it before it
// returns.
void InvoiceEditorController::editLine(const QString &lineId, const LineUpdate &update, std::optional<QString> touchPath)
{
    edit(
        [&lineId, &update](InvoiceDraft d) {
            for (qsizetype i = 0; i < d.lines.size(); ++i) {
                if (d.lines.at(i).id == lineId)
                    d.lines[i] = update(d.lines.at(i));
            }
            return d;
        },
        std::move(touchPath));
}

void InvoiceEditorController::removeLine(const QString &lineId)
{
    edit([&lineId](InvoiceDraft d) {
        d.lines.removeIf([&lineId](const LineDraft &line) { return line.id == lineId; });
        return d;
    });
}

// The copy takes over the source line's values and taxes and differs in its id. It goes right
// behind the source: copying A in [A, B] gives [A, copy, B]. When no line has lineId nothing is
// inserted, yet the fresh id is still returned.
QString InvoiceEditorController::duplicateLine(const QString &lineId)
{
    const QString copyId = DraftFactory::newId();
    edit([&lineId, &copyId](InvoiceDraft d) {
        for (qsizetype i = 0; i < d.lines.size(); ++i) {
            if (d.lines.at(i).id == lineId) {
                LineDraft copy = d.lines.at(i);
                copy.id = copyId;
                d.lines.insert(i + 1, std::move(copy));
                break;
            }
        }
        return d;
    });
    return copyId;
}

// The first tax of a line gets the default type from the settings. Once the line has a tax of that
// type, the next one starts as T4 with subtype W004 and no rate set here.
void InvoiceEditorController::addTax(const QString &lineId)
{
    const AppSettings &settings = m_settings;
    editLine(lineId, [&settings](LineDraft line) {
        const bool hasDefault = std::any_of(line.taxes.begin(), line.taxes.end(), [&settings](const TaxDraft &tax) {
            return tax.taxType == settings.defaultTaxType;
        });
        TaxDraft tax;
        tax.taxType = hasDefault ? u"T4"_s : settings.defaultTaxType;
        // Tests the chosen type rather than hasDefault: if the default type is itself T4, a second
        // tax still gets the default subtype and rate.
        if (tax.taxType == settings.defaultTaxType) {
            tax.subType = settings.defaultTaxSubtype;
            tax.rate = settings.effectiveTaxRate();
        } else {
            tax.subType = u"W004"_s;
        }
        line.taxes.append(std::move(tax));
        return line;
    });
}

// An index outside the line's taxes changes nothing, but the touch path is still passed on to
// edit().
void InvoiceEditorController::editTax(const QString &lineId, qsizetype index, const TaxUpdate &update,
                                      std::optional<QString> touchPath)
{
    editLine(
        lineId,
        [index, &update](LineDraft line) {
            if (index >= 0 && index < line.taxes.size())
                line.taxes[index] = update(line.taxes.at(index));
            return line;
        },
        std::move(touchPath));
}

// The taxes behind the removed one move down by one, so an index held from before the call may
// then name another tax.
void InvoiceEditorController::removeTax(const QString &lineId, qsizetype index)
{
    editLine(lineId, [index](LineDraft line) {
        if (index >= 0 && index < line.taxes.size())
            line.taxes.removeAt(index);
        return line;
    });
}

// Works on a copy and publishes it directly instead of going through edit(), so no save is
// scheduled. The answer is false as well while no state is loaded.
bool InvoiceEditorController::validateAll()
{
    const EditorState *now = current();
    if (!now)
        return false;
    EditorState shown = *now;
    shown.showAll = true;
    shown = recompute(std::move(shown));
    const bool ok = !shown.hasErrors();
    publish(std::move(shown));
    return ok;
}

QCoro::Task<std::optional<SubmitDraftOutcome>> InvoiceEditorController::submit()
{
    const EditorState *now = current();
    if (!now || now->submitting || now->readOnly)
        co_return std::nullopt;
    if (!validateAll())
        co_return std::nullopt;
    // The use case stores the draft itself.
    m_saveTimer.stop();
    QPointer<StateHolderSignals> self(this);
    // Read again because validateAll() has just published a new state; the pointer taken at the
    // start must not be relied on after that.
    EditorState sending = *current();
    sending.submitting = true;
    sending.submitError.reset();
    const InvoiceDraft draft = sending.draft;
    // The context refers to the code tables: they stay held while the use case runs.
    const auto tables = m_services.container().read(m_services.root.codeTablesProvider);
    const ValidationContext context = this->context(sending.hints);
    // Taken before the state is moved into publish(), like the total below. Both are needed only
    // if the editor is closed and sending fails.
    const bool unsaved = sending.saveState == SaveState::dirty || sending.saveState == SaveState::failed;
    const QString total = sending.calc.totalAmount.toString();
    // The use case's write of the draft: an older one tried again must not land after it.
    const std::uint64_t number = handOverWrite(draft.id);
    publish(std::move(sending));

    Container &c = m_services.container();
    // Local copies, because after the co_await the controller may be gone and its members must not
    // be read until alive() has confirmed it.
    const auto drafts = m_drafts;
    const QString env = m_env;
    std::optional<SubmitDraftOutcome> outcome;
    std::exception_ptr failed;
    try {
        auto useCase = c.read(m_services.signing.submitDraftProvider);
        // Read ahead of the call, so that failing to get the tracker ends the submission before
        // anything is sent.
        auto tracker = c.read(m_services.signing.submissionTrackerProvider);
        auto calling = useCase->call(draft, context, env);
        // The outcome is set before tracking starts. Should starting the tracking throw, an open
        // editor still takes the success branch below.
        outcome = co_await calling;
        // Tracking goes on whether or not the editor is still open.
        watchTracking(tracker->track(outcome->submission), invoiceEditorSubmitLog());
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the alive() check
        // before any state is touched.
        failed = std::current_exception();
    }

    if (!alive(self)) {
        // Closed while sending: a change that never reached storage is written now.
        if (failed && unsaved && drafts)
            detach(persist(drafts, env, draft, total, number), invoiceEditorSubmitLog());
        co_return outcome;
    }
    // Starts from the state as it is now, since sending was moved away and the holder may have
    // published during the wait.
    EditorState after = *current();
    after.submitting = false;
    if (outcome) {
        after.outcome = outcome;
        // The editor locks only when at least one document was accepted; an outcome with none
        // accepted leaves the draft editable.
        after.readOnly = !outcome->result.accepted.isEmpty();
        after.saveState = SaveState::saved;
        publish(std::move(after));
        co_return outcome;
    }
    // Rethrown to sort the failure by type. Handlers are tried in order, so the specific ones have
    // to stand before std::exception and the catch-all.
    try {
        std::rethrow_exception(failed);
    } catch (const DraftInvalidFailure &failure) {
        for (const ValidationIssue &issue : failure.issues()) {
            // Issues already listed are not added twice: with A listed and A and B reported, the
            // list becomes A, B.
            const bool known = std::any_of(after.issues.begin(), after.issues.end(),
                                           [&issue](const ValidationIssue &i) { return sameIssue(i, issue); });
            if (!known)
                after.issues.append(issue);
        }
        after.showAll = true;
    } catch (const Failure &) {
        after.submitError = sharedFailure(failed);
    } catch (const std::exception &e) {
        invoiceEditorSubmitLog().severe(u"Submitting failed: "_s + QString::fromUtf8(e.what()), e);
        after.submitError = std::make_shared<UnexpectedFailure>(QString::fromUtf8(e.what()));
    } catch (...) {
        invoiceEditorSubmitLog().severe(u"Submitting failed: unknown error"_s);
        after.submitError = std::make_shared<UnexpectedFailure>(u"Unknown error"_s);
    }
    // Read before publish() takes the state away.
    const bool restartAutosave = after.saveState == SaveState::dirty;
    publish(std::move(after));
    // The autosave that sending dropped: the draft may not have reached storage.
    if (restartAutosave)
        scheduleSave();
    co_return std::nullopt;
}

} // namespace ravlo
