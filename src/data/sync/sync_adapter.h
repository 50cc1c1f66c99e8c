#pragma once

#include "data/sync/cloud_protocol.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ravlo {

class Clock;
class SqlSession;
struct TableInfo;

// Joins one collection to the local table that holds it. Every operation runs on the database
// worker inside the caller's session. `write` checks the whole record before it touches the
// table: a record it cannot take (not a JSON object, a value of the wrong kind) raises
// InvalidInputFailure and leaves the table as it was.
class SyncAdapter
{
public:
    struct Entry
    {
        QString scope;
        QString key;
        std::int64_t changedAt = 0;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    virtual ~SyncAdapter() = default;

    virtual CloudCollection collection() const = 0;
    // One entry per local row, in every environment.
    virtual QList<Entry> all(SqlSession &s) const = 0;
    // The record JSON of the row, or none when there is no such row.
    virtual std::optional<QString> read(SqlSession &s, const QString &scope, const QString &key) const = 0;
    // No data deletes the row.
    virtual void write(SqlSession &s, const QString &scope, const QString &key, const std::optional<QString> &data) = 0;
    virtual void finish(SqlSession &) {}
    virtual bool sendsBaseRevision() const { return false; }
};

// The eight adapters in collection order. The drafts adapter stamps `deviceId` as "claimedBy" into
// drafts being sent from here; `clock` gives "now" for missing times.
std::vector<std::unique_ptr<SyncAdapter>> makeSyncAdapters(QString deviceId, const Clock &clock);

} // namespace ravlo
