#pragma once

#include "support/fake_authority.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace ravlo::test {

// The maker's cloud service on 127.0.0.1, over the fake authority's endpoint (its request log and
// scripted replies serve here too: enqueue "GET"/"POST" "/cloud/changes" for faults). It keeps a
// revision per (collection, scope, key) and a change feed paged by position; a draft pushed on a
// stale base revision, or one that another device is sending, gets "conflict" with the cloud's
// record. Requests need the bearer credential and a device id.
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

    explicit FakeCloud(QString credential = QStringLiteral("cloud-credential-0123456789"));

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

    int pushes() const { return m_pushes; }
    int pulls() const { return m_pulls; }
    // The changes of every push received, in order.
    QList<nlohmann::ordered_json> pushedChanges() const { return m_pushed; }

private:
    FakeReply pull(const RecordedRequest &request);
    FakeReply push(const RecordedRequest &request);
    std::optional<FakeReply> refused(const RecordedRequest &request) const;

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
};

} // namespace ravlo::test
