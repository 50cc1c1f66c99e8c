#pragma once

#include "support/fake_authority.h"
#include "support/test_secrets.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace ravlo::test {

// One answer of the scripted signer station: the fields the job then has (merged into it), or a
// reply sent instead with the job unchanged.
struct SigningStep
{
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    std::optional<FakeReply> reply{};

    static SigningStep pending();
    static SigningStep claimed(int signedCount, const QString &signer = QStringLiteral("Station A"));
    static SigningStep submitting();
    // `body`: the authority's answer as text.
    static SigningStep completed(int httpStatus, const QByteArray &body);
    static SigningStep failed(const std::optional<QString> &code, const QString &message = QStringLiteral("Failed"));
    static SigningStep unknown(const QString &message);
    static SigningStep cancelled();
    static SigningStep expired();
    static SigningStep answer(FakeReply reply);
};

// What the station does with the next job created.
struct SigningScript
{
    // One step per reading of the job, in order; the last one repeats. None: it stays pending.
    QList<SigningStep> polls{};
    // One step per withdrawal request; once none is left, a withdrawal of an unfinished job wins.
    QList<SigningStep> cancels{};
    // The creation is answered with this instead of the new job...
    std::optional<FakeReply> creation{};
    // ...and the job is made all the same (an answer lost on the way back)...
    bool createdAnyway = false;
    // ...or only after this many requests about its id found nothing (a creation slow on the
    // service's side); a withdrawal of the id in between gets its way.
    std::optional<int> madeAfter{};
};

// The maker's cloud service on 127.0.0.1, over the fake authority's endpoint (its request log and
// scripted replies serve here too: enqueue "GET"/"POST" "/cloud/changes" for faults). It keeps a
// revision per (collection, scope, key) and a change feed paged by position; a draft pushed on a
// stale base revision, or one that another device is sending, gets "conflict" with the cloud's
// record. Requests need the bearer credential and a device id.
//
// Remote signing: "/signing" lists the signer stations; "/signing/jobs" creates jobs, each read
// and withdrawn by its id and answering by the script it was created with.
class FakeCloud
{
public:
    struct Stored
    {
        std::int64_t revision = 0;
        std::int64_t changedAt = 0;
        std::optional<QString> data;
        QString device;
    };

    explicit FakeCloud(QString credential = QString::fromLatin1(secrets::cloudCredential));

    FakeAuthority &server() { return m_server; }
    QString url() const { return m_server.url(); }
    const QString &credential() const { return m_credential; }

    std::int64_t generation() const { return m_generation; }
    // A new data set: every record and the feed are forgotten.
    void switchGeneration(std::int64_t generation);
    void setPageSize(int records) { m_pageSize = records; }
    // The next push answers with only the first `count` results.
    void limitNextResults(int count) { m_resultLimit = count; }
    // The next push of this record gets `result` (a result object) instead of the cloud's own.
    void scriptResult(const QString &collection, const QString &key, nlohmann::ordered_json result);

    // A change made by another device, as if it had pushed it.
    std::int64_t put(const QString &collection, const QString &scope, const QString &key, std::optional<QString> data,
                     std::int64_t changedAt, const QString &device = QStringLiteral("other-device"));
    std::optional<Stored> record(const QString &collection, const QString &scope, const QString &key) const;
    // The record as the feed and conflicts carry it.
    nlohmann::ordered_json recordJson(const QString &collection, const QString &scope, const QString &key) const;

    struct SigningJob
    {
        QString id;
        nlohmann::ordered_json request; // the creation's body
        nlohmann::ordered_json state;   // the job as last answered
        SigningScript script;
        int reads = 0;
        int cancels = 0;
    };

    // GET "/signing" answers {"signing": {"signers": signers}}.
    void setSigners(nlohmann::ordered_json signers);
    // Scripts are taken by the jobs in the order of their creation.
    void scriptNextJob(SigningScript script);
    // While on, every request about an existing job (reads, withdrawals) loses its connection.
    void setSigningSilent(bool silent) { m_signingSilent = silent; }
    // Every job that was made, in the order of creation.
    QList<SigningJob> signingJobs() const { return m_jobs; }
    // The ids withdrawn before a job had them, in order: a later creation with one is refused
    // (409 "job_withdrawn").
    QList<QString> withdrawnIds() const { return m_withdrawnIds; }
    // Off: a service that keeps no such ids refuses their withdrawal (404 "job_not_found").
    void setKeepsWithdrawnIds(bool keeps) { m_keepsWithdrawnIds = keeps; }
    // A refusal of the service: {"error": {"code", "message", "details"}}.
    static FakeReply refusal(int status, const QString &code, const QString &message = QStringLiteral("Refused"),
                             nlohmann::ordered_json details = nlohmann::ordered_json::object());

    int pushes() const { return m_pushes; }
    int pulls() const { return m_pulls; }
    // The changes of every push received, in order.
    QList<nlohmann::ordered_json> pushedChanges() const { return m_pushed; }

private:
    FakeReply pull(const RecordedRequest &request);
    FakeReply push(const RecordedRequest &request);
    std::optional<FakeReply> refused(const RecordedRequest &request) const;
    FakeReply createJob(const RecordedRequest &request);
    FakeReply readJob(const RecordedRequest &request);
    FakeReply cancelJob(const RecordedRequest &request);
    SigningJob *jobAt(const QString &path, qsizetype prefix, qsizetype suffix);
    // A request about `id` that found no job: a slow creation may land after it.
    void foundNothing(const QString &id);

    static QString idOf(const QString &collection, const QString &scope, const QString &key);

    FakeAuthority m_server;
    QString m_credential;
    std::int64_t m_generation = 1;
    int m_pageSize = 100;
    std::optional<int> m_resultLimit;
    QHash<QString, Stored> m_records;
    QHash<QString, std::tuple<QString, QString, QString>> m_names;
    QList<QString> m_feed; // record ids in the order of their changes
    QHash<QString, QList<nlohmann::ordered_json>> m_scripted;
    QList<nlohmann::ordered_json> m_pushed;
    int m_pushes = 0;
    int m_pulls = 0;
    nlohmann::ordered_json m_signers = nlohmann::ordered_json::array();
    QList<SigningScript> m_scripts;
    QList<SigningJob> m_jobs;
    bool m_signingSilent = false;
    QList<QString> m_withdrawnIds; // withdrawn before any job had them; their creation is refused
    bool m_keepsWithdrawnIds = true;
    QList<SigningJob> m_slow; // jobs whose creation lands after later requests about them
};

} // namespace ravlo::test
