#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/cloud_signing.h"
#include "domain/entities/draft_record.h"
#include "domain/entities/invoice_draft.h"
#include "domain/usecases/submit_draft.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// How a finished run ended, as the user is told.
enum class SendOutcome {
    sent,       // the documents reached the authority
    signerAway, // the remote signer did not take or finish the job
    unknown,    // the authority's answer did not come: the documents may have reached it
    failed,     // nothing was sent, or sending stopped
};

// The one sign-and-send run: its drafts, how far it got, the time of each step and how it ended.
// Nothing of it is stored.
struct SendRun
{
    QList<InvoiceDraft> drafts;
    Decimal total;
    bool cloud = false;
    std::optional<QString> signer;

    int checked = 0;
    std::optional<DateTime> checkedAt;
    int submission = 0;
    int submissions = 0;
    std::optional<CloudSigningProgress> progress;
    std::optional<DateTime> pickedUpAt;
    std::optional<DateTime> sendingAt;
    std::optional<BatchSubmitReport> report;
    // What stopped the run when it did not end with a report; any error, a Failure or not.
    std::exception_ptr error;
    std::optional<DateTime> finishedAt;
    bool visible = true;

    // Some draft needs a real signature (a version other than 0.9).
    bool signs() const;
    // None while running.
    std::optional<SendOutcome> outcome() const;
    bool finished() const { return finishedAt.has_value(); }

    // The run's error when it is a Failure, else the report's failure; null without either.
    std::shared_ptr<const Failure> failure() const;

    // The sum of the stored totals; a missing or unreadable one counts as zero.
    static Decimal totalOf(const QList<DraftRecord> &records);
};

} // namespace ravlo
