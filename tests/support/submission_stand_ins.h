#pragma once

#include "core/errors/failure.h"
#include "domain/repositories/draft_claims.h"
#include "domain/repositories/submission_repository.h"
#include "domain/services/document_signer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

// Stand-ins for the cloud side of sending: draft claims that refuse on demand, a signer that
// leaves signing to a remote station, and the remote-signing repository in front of the
// authority's.

namespace ravlo::test {

// Records each reservation; runs `beforeAnswer` first (a sync may change draft rows there), then
// throws `error` when one is set.
class ScriptedDraftClaims final : public DraftClaims
{
public:
    struct Call
    {
        QString environmentKey;
        QStringList draftIds;
    };

    QCoro::Task<> claim(QString environmentKey, QStringList draftIds) override
    {
        calls.append({environmentKey, draftIds});
        if (beforeAnswer)
            co_await beforeAnswer(draftIds);
        if (error)
            std::rethrow_exception(error);
    }

    template<typename F>
    void failWith(F failure)
    {
        error = std::make_exception_ptr(std::move(failure));
    }

    QList<Call> calls;
    std::function<QCoro::Task<>(QStringList)> beforeAnswer;
    std::exception_ptr error;
};

// Signs nothing, as the remote signer does: its station signs when it sends.
class RemoteSignerStandIn final : public DocumentSigner
{
public:
    QString description() const override { return QStringLiteral("Cloud signer"); }
    bool isAvailable() const override { return true; }
    QCoro::Task<QList<DocumentSignature>> sign(QByteArray canonicalUtf8, QString) override
    {
        signedTexts.append(std::move(canonicalUtf8));
        co_return QList<DocumentSignature>{};
    }

    QList<QByteArray> signedTexts;
};

// Forwards everything to the authority's repository; with `outcomeUnknownAfterSending` set, a
// submission is forwarded and then reported as one whose outcome is unknown.
class RemoteSigningSubmissions final : public SubmissionRepository
{
public:
    explicit RemoteSigningSubmissions(std::shared_ptr<SubmissionRepository> authority)
        : m_authority(std::move(authority))
    {
    }

    QCoro::Task<SubmissionResult> submit(QByteArray body) override
    {
        auto sending = m_authority->submit(std::move(body));
        SubmissionResult result = co_await sending;
        if (outcomeUnknownAfterSending)
            throw CloudSigningFailure(CloudSigningProblem::outcomeUnknown,
                                      QStringLiteral("The signer station stopped answering"));
        co_return result;
    }
    QCoro::Task<SubmissionStatusInfo> fetchStatus(QString submissionId) override
    {
        return m_authority->fetchStatus(std::move(submissionId));
    }
    QCoro::Task<> saveLocal(LocalSubmission submission) override
    {
        return m_authority->saveLocal(std::move(submission));
    }
    QCoro::Task<std::optional<LocalSubmission>> findLocal(QString localId) override
    {
        return m_authority->findLocal(std::move(localId));
    }
    QCoro::Task<QList<LocalSubmission>> pendingLocal(QString environmentKey) override
    {
        return m_authority->pendingLocal(std::move(environmentKey));
    }
    WatchStream<QList<LocalSubmission>> watchLocal(QString environmentKey) override
    {
        return m_authority->watchLocal(std::move(environmentKey));
    }
    WatchStream<std::optional<LocalSubmission>> watchOne(QString localId) override
    {
        return m_authority->watchOne(std::move(localId));
    }
    QCoro::Task<QList<LocalSubmission>> settleInterrupted(QString environmentKey, QStringList inFlight,
                                                          QString message) override
    {
        return m_authority->settleInterrupted(std::move(environmentKey), std::move(inFlight), std::move(message));
    }

    bool outcomeUnknownAfterSending = false;

private:
    std::shared_ptr<SubmissionRepository> m_authority;
};

} // namespace ravlo::test
