/*
 * Works out from a run's stored fields whether it signs, which failure it carries and how it
 * ended.
 */
#include "presentation/features/invoices/send_run.h"

#include "presentation/app/container/failure_pointer.h"

#include <algorithm>

namespace ravlo {

bool SendRun::signs() const
{
    return std::any_of(drafts.begin(), drafts.end(),
                       [](const InvoiceDraft &d) { return d.documentVersion != QStringLiteral("0.9"); });
}

std::shared_ptr<const Failure> SendRun::failure() const
{
    // The run's own error goes first; one that yields no Failure falls through to the report's.
    if (error) {
        if (auto f = sharedFailure(error))
            return f;
    }
    return report ? report->failure : nullptr;
}

std::optional<SendOutcome> SendRun::outcome() const
{
    if (!finishedAt)
        return std::nullopt;
    if (error || !report)
        return SendOutcome::failed;
    // A report without a failure still counts as failed when it holds no submissions.
    if (!report->failure)
        return report->submissions.isEmpty() ? SendOutcome::failed : SendOutcome::sent;
    if (report->failure->kind() == Failure::Kind::cloudSigning) {
        // The cast relies on the kind check above it.
        const auto problem = static_cast<const CloudSigningFailure &>(*report->failure).problem();
        if (problem == CloudSigningProblem::signerOffline || problem == CloudSigningProblem::signerStopped)
            return SendOutcome::signerAway;
    }
    // One submission of unknown status is enough: with one accepted and one unknown, the outcome
    // is unknown, not failed.
    const bool unknown = std::any_of(report->submissions.begin(), report->submissions.end(), [](const LocalSubmission &s) {
        return s.overallStatus == SubmissionStatus::unknown;
    });
    return unknown ? SendOutcome::unknown : SendOutcome::failed;
}

Decimal SendRun::totalOf(const QList<DraftRecord> &records)
{
    Decimal sum(0);
    for (const DraftRecord &r : records) {
        if (r.totalAmount) {
            // "10.50", a missing total and an unreadable one add up to 10.50.
            if (auto v = Decimal::parse(*r.totalAmount))
                sum = sum + *v;
        }
    }
    return sum;
}

} // namespace ravlo
