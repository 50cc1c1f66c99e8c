#pragma once

#include "core/utils/watch_stream.h"
#include "domain/entities/submission.h"
#include "domain/entities/submission_highlights.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ravlo {

// Sends prepared submissions to the authority, reads their status back and keeps the local record
// of every submission. Implemented for the authority and, in front of it, by remote signing.
class SubmissionRepository
{
public:
    virtual ~SubmissionRepository() = default;

    // body: the submission's JSON as sent, UTF-8 bytes; passed on unchanged so that signed
    // documents are not re-encoded.
    virtual QCoro::Task<SubmissionResult> submit(QByteArray body) = 0;
    virtual QCoro::Task<SubmissionStatusInfo> fetchStatus(QString submissionId) = 0;

    virtual QCoro::Task<> saveLocal(LocalSubmission submission) = 0;
    virtual QCoro::Task<std::optional<LocalSubmission>> findLocal(QString localId) = 0;
    // The environment's local submissions that are still being followed.
    virtual QCoro::Task<QList<LocalSubmission>> pendingLocal(QString environmentKey) = 0;
    // The environment's local submissions, newest first.
    virtual WatchStream<QList<LocalSubmission>> watchLocal(QString environmentKey) = 0;
    // The environment's newest `newest` local submissions and its refused ones. This default reads
    // the whole list; a store that can should read only those.
    virtual WatchStream<SubmissionHighlights> watchHighlights(QString environmentKey, int newest)
    {
        return watchLocal(std::move(environmentKey)).map([newest](const QList<LocalSubmission> &all) {
            return SubmissionHighlights::of(all, newest);
        });
    }
    // None while no local submission has this id.
    virtual WatchStream<std::optional<LocalSubmission>> watchOne(QString localId) = 0;

    // After a crash or a lost outcome: the environment's drafts still `submitting` that no local
    // submission covers, other than `inFlight`, become unknown with `message` as their last error,
    // each group saved together getting one local submission of unknown outcome. Those recorded.
    virtual QCoro::Task<QList<LocalSubmission>> settleInterrupted(QString environmentKey, QStringList inFlight,
                                                                  QString message);
};

} // namespace ravlo
