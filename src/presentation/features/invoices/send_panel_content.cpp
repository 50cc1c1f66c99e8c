/*
 * Turns the state of one send run into what the send panel shows: title, hint, subtitle, steps,
 * result boxes and buttons. panelContent reads the run once and changes nothing, so it can be
 * called again whenever the run moves on. The outcome picks the title, hint and buttons, while the
 * run's timestamps and its report decide how far the steps have come. The signer's name is worked
 * out separately by panelSignerName and passed in as ready text.
 */
#include "presentation/features/invoices/send_panel_content.h"

#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/features/invoices/counted_text.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// This title is for runs that sign, the next one for runs that only send.
constexpr CountedText kSigningTitle{u"Signing and sending 1 invoice", u"Signing and sending {n} invoices",
                                    u"جارٍ توقيع فاتورة واحدة وإرسالها", u"جارٍ توقيع فاتورتين وإرسالهما",
                                    u"جارٍ توقيع {n} فواتير وإرسالها", u"جارٍ توقيع {n} فاتورة وإرسالها"};
constexpr CountedText kSendingTitle{u"Sending 1 invoice", u"Sending {n} invoices", u"جارٍ إرسال فاتورة واحدة",
                                    u"جارٍ إرسال فاتورتين", u"جارٍ إرسال {n} فواتير", u"جارٍ إرسال {n} فاتورة"};
constexpr CountedText kSentTitle{u"1 invoice sent", u"{n} invoices sent", u"أُرسلت فاتورة واحدة", u"أُرسلت فاتورتان",
                                 u"أُرسلت {n} فواتير", u"أُرسلت {n} فاتورة"};
constexpr CountedText kSigned{u"Signed 1 invoice", u"Signed {n} invoices", u"وُقّعت فاتورة واحدة", u"وُقّعت فاتورتان",
                              u"وُقّعت {n} فواتير", u"وُقّعت {n} فاتورة"};
constexpr Tx kSignerAwayTitle{u"The signer is not answering", u"جهاز التوقيع لا يستجيب"};
constexpr Tx kUnknownTitle{u"The answer didn't come", u"لم يصل الرد"};
constexpr Tx kFailedTitle{u"Not sent", u"لم تُرسل"};
constexpr Tx kCloudSigner{u"The cloud signer", u"جهاز التوقيع السحابي"};

constexpr Tx kHintRunning{u"You can hide this: the result appears in Submissions and as a notification.",
                          u"يمكنك إخفاء هذه النافذة: تظهر النتيجة في عمليات الإرسال وفي الإشعارات."};
constexpr Tx kHintSent{u"Follow them in Submissions.", u"تابعها في عمليات الإرسال."};
constexpr Tx kHintAway{u"Nothing is ever sent twice: once the signer starts sending, the app waits for its answer.",
                       u"لا يُرسل شيء مرتين: عندما يبدأ جهاز التوقيع الإرسال، ينتظر التطبيق رده."};

constexpr Tx kCheckedHere{u"Checked on this device", u"فُحصت على هذا الجهاز"};
constexpr Tx kCheckedDetail{u"built exactly as ETA expects", u"مُعدّة تمامًا كما تتوقعها المصلحة"};
constexpr Tx kChecking{u"Checking ", u"فحص "};
constexpr Tx kOf{u" of ", u" من "};
constexpr Tx kCheckedSigned{u"Checked and signed on this computer", u"فُحصت ووُقّعت على هذا الجهاز"};
constexpr Tx kTokenHere{u"with the eSeal token plugged in here", u"بتوكن الختم الإلكتروني الموصول هنا"};
constexpr Tx kSigningN{u"Signing ", u"توقيع "};
constexpr Tx kOnThisComputer{u" on this computer", u" على هذا الجهاز"};
constexpr Tx kPickedUpBy{u"Picked up by ", u"استلمها "};
constexpr Tx kPickedUpDetail{u"the job reached the signer", u"وصلت المهمة إلى جهاز التوقيع"};
constexpr Tx kWaitingFor{u"Waiting for ", u"بانتظار "};
constexpr Tx kNoAnswer{u"no answer · job withdrawn", u"لا رد · سُحبت المهمة"};
constexpr Tx kJobWaits{u"the job waits for the signer to take it", u"تنتظر المهمة أن يستلمها جهاز التوقيع"};
constexpr Tx kUsbToken{u"with the eSeal on the USB token", u"بالختم الإلكتروني على التوكن USB"};
constexpr Tx kSigning{u"Signing", u"التوقيع"};
constexpr Tx kSignerStopped{u"the signer stopped before sending · job withdrawn",
                            u"توقف جهاز التوقيع قبل الإرسال · سُحبت المهمة"};
constexpr Tx kOneSubmission{u"one submission for all of them", u"عملية إرسال واحدة لها جميعًا"};
constexpr Tx kSubmissionN{u"submission ", u"عملية الإرسال "};
constexpr Tx kSentToEta{u"Sent to ETA", u"أُرسلت إلى المصلحة"};
constexpr Tx kSendingToEta{u"Sending to ETA", u"الإرسال إلى المصلحة"};
constexpr Tx kAnswer{u"ETA's answer", u"رد المصلحة"};
constexpr Tx kAnswerLost{u"it didn't come: the invoices may have reached ETA",
                         u"لم يصل: ربما وصلت الفواتير إلى المصلحة"};
// The spaces show where the number goes: before the English text and after the Arabic one.
constexpr Tx kAcceptedN{u" accepted", u"قُبلت "};
constexpr Tx kRejectedN{u" not accepted", u"لم تُقبل "};
constexpr Tx kPerInvoice{u"accepted or not, per invoice", u"مقبولة أم لا، لكل فاتورة"};

constexpr Tx kBoxAccepted{u"Accepted by ETA: ", u"قبلتها المصلحة: "};
constexpr Tx kBoxAcceptedEnd{u". ETA validates them now; you get a notification when each one is Valid.",
                             u". تتحقق المصلحة منها الآن، ويصلك إشعار عندما تصبح كل فاتورة صالحة."};
constexpr Tx kBoxRejected{u"Not accepted: ", u"لم تُقبل: "};
constexpr Tx kBoxRejectedEnd{u". Open those drafts to see why.", u". افتح هذه المسودات لمعرفة السبب."};
constexpr Tx kBoxProblems{u"Not sent, they have problems: ", u"لم تُرسل لأن بها مشكلات: "};
constexpr Tx kBoxLeftOut{u"Not sent again, they were sent already or may have reached ETA: ",
                         u"لم تُرسل مجددًا، فقد أُرسلت من قبل أو ربما وصلت إلى المصلحة: "};
constexpr Tx kBoxCheck{u"Check them in Submissions before sending them again: ETA may have them already.",
                       u"راجعها في عمليات الإرسال قبل إرسالها مجددًا: ربما وصلت إلى المصلحة بالفعل."};

constexpr Tx kHide{u"Hide", u"إخفاء"};
constexpr Tx kHideKeepGoing{u"Hide, keep going", u"إخفاء مع متابعة الإرسال"};
constexpr Tx kViewSubmission{u"View submission", u"عرض عملية الإرسال"};
constexpr Tx kViewSubmissions{u"View submissions", u"عرض عمليات الإرسال"};
constexpr Tx kDone{u"Done", u"تم"};
constexpr Tx kClose{u"Close", u"إغلاق"};
constexpr Tx kRetry{u"Retry", u"إعادة المحاولة"};
constexpr Tx kHideTooltip{u"Hide (it keeps going)", u"إخفاء (يستمر الإرسال)"};

// The first `shown` ids, then " +" and the number of the others.
QString idList(const QStringList &ids, int shown)
{
    // With 3 shown, five ids A to E become "A, B, C +2", while three ids are listed with nothing
    // added.
    if (ids.size() <= shown)
        return ids.join(u", "_s);
    return ids.mid(0, shown).join(u", "_s) + u" +"_s + QString::number(ids.size() - shown);
}

bool hasSubmissions(const SendRun &run)
{
    // A report alone is not enough: it can exist with no submission in it, for example with only
    // problems or left-out invoices to tell.
    return run.report && !run.report->submissions.isEmpty();
}

} // namespace

int sentCount(const SendRun &run)
{
    // Invoices that were not accepted count as sent too, because ETA answered for them. With 8
    // accepted and 2 rejected the title says 10 invoices sent.
    return run.report ? run.report->accepted + run.report->rejected : 0;
}

QString panelSignerName(const SendRun &run, const std::optional<CloudSigner> &primary, const AppLocalizations &l10n)
{
    // The name reported by the job itself comes first, then the primary signer's, then the one
    // stored with the run. Empty names are passed over, so the general wording is used when none
    // of them has text.
    QString name;
    if (run.progress && run.progress->signer && !run.progress->signer->isEmpty())
        name = *run.progress->signer;
    else if (primary && !primary->name.isEmpty())
        name = primary->name;
    else if (run.signer && !run.signer->isEmpty())
        name = *run.signer;
    else
        name = kCloudSigner.text(l10n);
    // Isolating comes last, so the fallback wording gets the same treatment as a real name and
    // callers can insert the result as it is.
    return Formats::isolate(name);
}

QString endingText(const SendRun &run, const AppLocalizations &l10n)
{
    // A run without an outcome would read as failed here, so a caller must check for one first, as
    // panelContent does.
    switch (run.outcome().value_or(SendOutcome::failed)) {
    case SendOutcome::sent: return kSentTitle.text(l10n, sentCount(run));
    case SendOutcome::signerAway: return kSignerAwayTitle.text(l10n);
    case SendOutcome::unknown: return kUnknownTitle.text(l10n);
    case SendOutcome::failed: break;
    }
    return kFailedTitle.text(l10n);
}

// Steps are filled by position: label, mark, detail, time and fraction done. A cloud run gets five
// steps: check, pick-up, signing, sending and answer. Other runs get three, because signing on
// this computer is part of the first step. Steps are added in all states, with later ones marked
// as still to do, so the list keeps its length during a run.
PanelContent panelContent(const SendRun &run, const AppLocalizations &l10n, const QString &signer,
                          const std::optional<QString> &environment, bool compact)
{
    PanelContent p;
    const std::optional<SendOutcome> outcome = run.outcome();
    const int count = int(run.drafts.size());
    const bool running = !run.finished();

    // Title and hint.
    if (!outcome)
        p.title = (run.signs() ? kSigningTitle : kSendingTitle).text(l10n, count);
    else
        p.title = endingText(run, l10n);
    // A failed run gets no hint; its result boxes carry the explanation.
    if (!outcome)
        p.hint = kHintRunning.text(l10n);
    else if (*outcome == SendOutcome::sent)
        p.hint = kHintSent.text(l10n);
    else if (*outcome == SendOutcome::signerAway)
        p.hint = kHintAway.text(l10n);

    // Subtitle.
    QStringList parts;
    // The parts are joined with a middle dot, so an absent environment leaves no stray separator.
    if (environment)
        parts << *environment;
    parts << Formats::money(run.total);
    // The compact panel leaves the ids out. Otherwise the first three are named and the rest are
    // counted.
    if (!compact) {
        QStringList ids;
        for (const InvoiceDraft &d : run.drafts)
            ids << d.internalId.trimmed();
        parts << idList(ids, 3);
    }
    p.subtitle = parts.join(u" \u00B7 "_s);

    // Steps.
    const std::shared_ptr<const Failure> failure = run.failure();
    const bool checked = run.checkedAt.has_value();
    // An unknown outcome is never shown as answered, even if some submissions are in the report.
    const bool answered = hasSubmissions(run) && outcome != SendOutcome::unknown;
    // Tells a signer that stopped before sending from one that gave no answer. The kind must be
    // tested before the cast, which is valid only for a cloud signing failure.
    const bool stopped = outcome == SendOutcome::signerAway && failure &&
                         failure->kind() == Failure::Kind::cloudSigning &&
                         static_cast<const CloudSigningFailure &>(*failure).problem() == CloudSigningProblem::signerStopped;
    // Submissions prove that the job was picked up, even if no pick-up time was recorded; the step
    // then has no time.
    const bool pickedUp = run.pickedUpAt || hasSubmissions(run);
    // Gives no fraction for a total of zero, which avoids a division by zero. 3 of 12 gives 0.25.
    const auto fraction = [](int done, int of) -> std::optional<double> {
        return of > 0 ? std::optional(double(done) / double(of)) : std::nullopt;
    };
    const QString progressText = QString::number(run.checked) + kOf.text(l10n) + QString::number(count);

    // Cloud runs and unsigned runs only check the invoices on this device. The other branch checks
    // and signs them here, so its one step covers both.
    if (run.cloud || !run.signs()) {
        // Without a check time the step is still under way, or has failed if the run is already
        // over. For 3 of 12 it reads "Checking 3 of 12" with a quarter of the bar filled.
        if (checked)
            p.steps.append({kCheckedHere.text(l10n), StepMark::done, kCheckedDetail.text(l10n), run.checkedAt, {}});
        else
            p.steps.append({kChecking.text(l10n) + progressText, running ? StepMark::now : StepMark::failed, {}, {},
                            fraction(run.checked, count)});
    } else {
        if (checked)
            p.steps.append({kCheckedSigned.text(l10n), StepMark::done, kTokenHere.text(l10n), run.checkedAt, {}});
        else
            p.steps.append({kSigningN.text(l10n) + progressText + kOnThisComputer.text(l10n),
                            running ? StepMark::now : StepMark::failed, kTokenHere.text(l10n), {},
                            fraction(run.checked, count)});
    }

    if (run.cloud) {
        // The order matters: proof of pick-up wins over the outcome, so a signer that went away
        // later still shows this step as done. A signer that stopped is kept out of the "no
        // answer" case, as the signing step below reports it. The waiting text appears only after
        // the check here is done.
        if (pickedUp)
            p.steps.append({kPickedUpBy.text(l10n) + signer, StepMark::done, kPickedUpDetail.text(l10n), run.pickedUpAt, {}});
        else if (outcome == SendOutcome::signerAway && !stopped)
            p.steps.append({kWaitingFor.text(l10n) + signer, StepMark::failed, kNoAnswer.text(l10n), run.finishedAt, {}});
        else if (checked && running)
            p.steps.append({kWaitingFor.text(l10n) + signer, StepMark::now, kJobWaits.text(l10n), {}, {}});
        else
            p.steps.append({kPickedUpBy.text(l10n) + signer, StepMark::todo, {}, {}, {}});

        // Before the first progress arrives, the step counts from 0 to the number of drafts in the
        // run. After that both numbers come from the signer.
        const int signedCount = run.progress ? run.progress->signedCount : 0;
        const int of = run.progress ? run.progress->documentCount : count;
        // Signing must be over once sending has begun or a submission exists, so this is tested
        // before the failure and the running count. With 4 of 10 signed, the running case shows
        // "Signing 4 of 10" and a fraction of 0.4.
        if (run.sendingAt || hasSubmissions(run))
            p.steps.append({kSigned.text(l10n, of), StepMark::done, kUsbToken.text(l10n), run.sendingAt, {}});
        else if (stopped)
            p.steps.append({kSigning.text(l10n), StepMark::failed, kSignerStopped.text(l10n), run.finishedAt, {}});
        else if (pickedUp && running)
            p.steps.append({kSigningN.text(l10n) + QString::number(signedCount) + kOf.text(l10n) + QString::number(of),
                            StepMark::now, kUsbToken.text(l10n), {}, fraction(signedCount, of)});
        else
            p.steps.append({kSigning.text(l10n), StepMark::todo, {}, {}, {}});
    }

    // Fewer than two includes zero, the case where the number of submissions may not be set. With
    // more, the text reads like "submission 2 of 3".
    const QString batchDetail = run.submissions < 2 ? kOneSubmission.text(l10n)
                                                    : QString(kSubmissionN.text(l10n) + QString::number(run.submission) +
                                                              kOf.text(l10n) + QString::number(run.submissions));
    // A run that ended after sending began has this step done even without a submission. With an
    // unknown outcome, the doubt is then shown on the answer step and not here.
    if (hasSubmissions(run) || (run.sendingAt && !running)) {
        QString detail;
        if (run.report) {
            // Goes backwards to name the latest submission that has an id. Submissions without one
            // are skipped, and if none has an id the detail stays empty.
            for (auto it = run.report->submissions.crbegin(); it != run.report->submissions.crend(); ++it) {
                if (it->submissionId) {
                    detail = kSubmissionN.text(l10n) + Formats::ltr(*it->submissionId);
                    break;
                }
            }
        }
        p.steps.append({kSentToEta.text(l10n), StepMark::done, detail, run.sendingAt, {}});
    } else if (run.sendingAt) {
        p.steps.append({kSendingToEta.text(l10n), StepMark::now, batchDetail, {}, {}});
    } else {
        p.steps.append({kSendingToEta.text(l10n), StepMark::todo, batchDetail, {}, {}});
    }

    // Tested before the answered case, so a lost answer is marked as failed whatever the report
    // holds.
    if (outcome == SendOutcome::unknown) {
        p.steps.append({kAnswer.text(l10n), StepMark::failed, kAnswerLost.text(l10n), run.finishedAt, {}});
    } else if (answered) {
        // Counts of zero are left out: 8 accepted and 2 rejected give "8 accepted · 2 not
        // accepted" in English, and 8 and 0 give only the first part.
        QStringList detail;
        const QString accepted = QString::number(run.report->accepted);
        const QString rejected = QString::number(run.report->rejected);
        if (run.report->accepted > 0)
            detail << (l10n.isEnglish() ? QString(accepted + kAcceptedN.text(l10n)) : QString(kAcceptedN.text(l10n) + accepted));
        if (run.report->rejected > 0)
            detail << (l10n.isEnglish() ? QString(rejected + kRejectedN.text(l10n)) : QString(kRejectedN.text(l10n) + rejected));
        p.steps.append({kAnswer.text(l10n), StepMark::done, detail.join(u" \u00B7 "_s), run.finishedAt, {}});
    } else {
        // Also used when a run ended without reaching an answer, so the step stays open and isn't
        // marked as failed.
        p.steps.append({kAnswer.text(l10n), StepMark::todo, kPerInvoice.text(l10n), {}, {}});
    }

    // Result boxes.
    if (outcome) {
        // The boxes don't exclude each other. A run that failed partway can show the accepted
        // invoices of its report together with the failure.
        if (run.report && run.report->accepted > 0)
            p.boxes.append({kBoxAccepted.text(l10n) + QString::number(run.report->accepted) + kBoxAcceptedEnd.text(l10n),
                            BoxTone::success});
        if (run.report && run.report->rejected > 0)
            p.boxes.append({kBoxRejected.text(l10n) + QString::number(run.report->rejected) + kBoxRejectedEnd.text(l10n),
                            BoxTone::warning});
        // Names at most five ids and counts the rest: seven ids end in " +2.". The ids are
        // formatted one by one before joining, so the commas stay outside that formatting.
        const auto idsBox = [&](const Tx &lead, const QStringList &internalIds) {
            QStringList ids;
            for (const QString &id : internalIds)
                ids << Formats::ltr(id);
            p.boxes.append({lead.text(l10n) + idList(ids, 5) + u"."_s, BoxTone::warning});
        };
        if (run.report && !run.report->issuesByInternalId.isEmpty()) {
            QStringList ids;
            for (const auto &entry : run.report->issuesByInternalId)
                ids << entry.first;
            idsBox(kBoxProblems, ids);
        }
        if (run.report && !run.report->leftOut.isEmpty())
            idsBox(kBoxLeftOut, run.report->leftOut);
        // A known failure takes precedence over a general error, so at most one of the two is
        // shown. The error gets the stronger tone.
        if (failure)
            p.boxes.append({describeFailure(l10n, *failure), BoxTone::warning});
        else if (run.error)
            p.boxes.append({describeFailure(l10n, run.error), BoxTone::error});
        // The advice to check Submissions is left out for a cloud signing failure, where the box
        // just added describes what happened.
        if (*outcome == SendOutcome::unknown && !(failure && failure->kind() == Failure::Kind::cloudSigning))
            p.boxes.append({kBoxCheck.text(l10n), BoxTone::warning});
    }

    // Buttons.
    p.closeTooltip = (running ? kHideTooltip : kClose).text(l10n);
    // A run under way has no primary button. Hiding is the one action offered, with a longer label
    // in the compact panel.
    if (!outcome) {
        p.secondary = PanelButton{(compact ? kHideKeepGoing : kHide).text(l10n), PanelAction::hide};
    } else if (*outcome == SendOutcome::sent) {
        // The singular label needs exactly one submission; several, or no report, give the plural.
        const bool one = run.report && run.report->submissions.size() == 1;
        p.secondary = PanelButton{(one ? kViewSubmission : kViewSubmissions).text(l10n), PanelAction::viewSubmissions};
        p.primary = PanelButton{kDone.text(l10n), PanelAction::done};
    } else if (*outcome == SendOutcome::unknown) {
        // No retry is offered here, because the invoices may already be with ETA and sending again
        // could duplicate them. Looking at the submissions is the main action instead.
        p.secondary = PanelButton{kClose.text(l10n), PanelAction::close};
        p.primary = PanelButton{kViewSubmissions.text(l10n), PanelAction::viewSubmissions};
    } else {
        // Covers both the signer being away and a failed run, the two outcomes that can be retried
        // from the panel.
        p.secondary = PanelButton{kClose.text(l10n), PanelAction::close};
        p.primary = PanelButton{kRetry.text(l10n), PanelAction::retry};
    }
    return p;
}

} // namespace ravlo
