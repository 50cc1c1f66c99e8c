/*
 * Runs the save, copy and submit sequences of the invoice editor as coroutines. Each takes its
 * EditorFlow by value, so the shared controller stays alive across the waits, while the view and
 * the router are only watched through QPointer and tested again afterwards. Submitting passes
 * through the checks, the stored status, a question to the user and the sending, and each of these
 * steps can end it early.
 */
#include "presentation/features/invoice_editor/view/editor_submit_flow.h"

#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/view/editor_notices.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kSubmitTitle{u"Submit to ETA?", u"الإرسال إلى مصلحة الضرائب؟"};
constexpr Tx kSubmitConfirm{u"Submit to ETA", u"إرسال إلى المصلحة"};
constexpr Tx kAccepted{u"Accepted by ETA — validating now", u"قبلته مصلحة الضرائب — جارٍ التحقق الآن"};
constexpr Tx kNotAccepted{u"ETA did not accept the document", u"لم تقبل مصلحة الضرائب المستند"};
constexpr Tx kSubmitAgain{u"Submit again", u"إرسال مجددًا"};
constexpr Tx kCheckStatus{u"Check its status", u"التحقق من حالته"};

// The sentence that names a draft whose last sending got no answer.
QString unknownOutcomeNote(const AppLocalizations &l10n, const QString &name)
{
    return l10n.isEnglish() ? u"The last sending of "_s + name
                                  + u" got no answer, so ETA may have it already. Check its status before sending it "
                                    u"again."_s
                            : u"لم يصل رد على آخر إرسال للمستند "_s + Formats::isolate(name)
                                  + u"، فربما وصل إلى المصلحة بالفعل. تحقّق من حالته قبل إرساله مجددًا."_s;
}

} // namespace

QCoro::Task<> saveEditorDraft(EditorFlow flow, std::function<void()> saved)
{
    auto saving = flow.editor->save();
    co_await saving;
    if (!flow.view)
        co_return;
    const EditorState *state = flow.editor->current();
    // Without a state there is neither a success nor a failure to report, and the flow ends
    // silently. The callback is called untested, so it must not be empty.
    if (state && state->saveState != SaveState::failed)
        saved();
    else if (const Failure *failure = state ? saveFailure(*state) : nullptr)
        showFailureSnackBar(flow.view, failurePointer(*failure));
}

QCoro::Task<> copyEditorDraft(EditorFlow flow)
{
    auto flushing = flow.editor->flush();
    co_await flushing;
    // The state is read only after the wait; if it has gone by then, there is no draft id to copy.
    if (!flow.view || !flow.editor->current() || !flow.router)
        co_return;
    flow.router->go(AppRoutes::copyDraft(flow.editor->current()->draft.id));
}

QCoro::Task<> submitEditorDraft(EditorFlow flow, QString environment)
{
    const AppLocalizations &l10n = activeL10n();
    // The checks come before any question, so a draft with problems never reaches the dialog.
    if (!flow.editor->validateAll()) {
        const EditorState *state = flow.editor->current();
        showMessage(flow.view, l10n.problemsCount(state ? state->errors().size() : 0));
        flow.showProblems();
        co_return;
    }
    // A draft whose last sending has an unknown outcome may be at ETA already: say so before it
    // goes again, and offer to look for it first.
    auto looking = flow.editor->storedStatus();
    const std::optional<DraftStatus> stored = co_await looking;
    const EditorState *state = flow.editor->current();
    if (!flow.view || !state)
        co_return;
    // An empty optional compares unequal to unknown, so a draft without a stored status gets the
    // plain question.
    const bool outcomeUnknown = stored == DraftStatus::unknown;
    // The texts for the question are copied out of the state here. The state pointer is not used
    // again after the dialog, because the controller may have replaced the state by then.
    const QString internalId = state->draft.internalId.trimmed();
    const QString type = label(state->draft.documentType, l10n).toLower();
    const QString total = Formats::money(state->calc.totalAmount);
    const QString message = l10n.isEnglish()
                                ? u"This "_s + type + u" for "_s + total + u" will be submitted to "_s + environment + u"."_s
                                : u"سيتم إرسال "_s + type + u" بقيمة "_s + total + u". البيئة: "_s + environment + u"."_s;
    bool confirmed = false;
    if (outcomeUnknown) {
        // A draft that passed its checks has an internal id.
        auto asking = choiceDialog(flow.view, unknownOutcomeNote(l10n, internalId) + u"\n\n"_s + message,
                                   kSubmitAgain.text(l10n), kCheckStatus.text(l10n), kSubmitTitle.text(l10n));
        const DialogChoice choice = co_await asking;
        // If the view or the router has gone, this choice leaves confirmed false and the flow ends
        // below without sending.
        if (choice == DialogChoice::other && flow.view && flow.router) {
            flow.router->go(Location{AppRoutes::documents, {}}.with(u"internalId"_s, internalId).toString());
            co_return;
        }
        confirmed = choice == DialogChoice::confirm;
    } else {
        auto asking = confirmDialog(flow.view, message, kSubmitConfirm.text(l10n), kSubmitTitle.text(l10n));
        confirmed = co_await asking;
    }
    if (!confirmed || !flow.view)
        co_return;
    auto sending = flow.editor->submit();
    const std::optional<SubmitDraftOutcome> outcome = co_await sending;
    if (!flow.view)
        co_return;
    // The language may have changed during the waits, so the result is worded with the strings
    // active now.
    const AppLocalizations &now = activeL10n();
    // Without an outcome the reason is looked up in the state after the sending: a submit error
    // comes first, then problems in the draft. With neither, nothing is shown.
    if (!outcome) {
        const EditorState *after = flow.editor->current();
        if (after && after->submitError)
            showFailureSnackBar(flow.view, failurePointer(*after->submitError));
        else if (after && after->hasErrors())
            flow.showProblems();
        co_return;
    }
    // One accepted document is enough for the accepted message. The submission is opened in either
    // case.
    showMessage(flow.view, (outcome->result.accepted.isEmpty() ? kNotAccepted : kAccepted).text(now));
    if (flow.router)
        flow.router->go(AppRoutes::submission(outcome->submission.id));
}

} // namespace ravlo
