#pragma once

#include "core/utils/enum_names.h"
#include "domain/entities/cloud_collection.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace ravlo {

class JsonReader;

// A global collection with the empty scope, or another with one of the three fixed environments.
bool isSharedScope(CloudCollection collection, QStringView scope);
bool isSharedScope(QStringView collection, QStringView scope);

enum class CloudChangeStatus { applied, stale, conflict, forbidden, invalid };

template<>
struct EnumNames<CloudChangeStatus>
{
    static constexpr std::u16string_view typeName = u"CloudChangeStatus";
    static constexpr std::array<std::u16string_view, 5> values = {u"applied", u"stale", u"conflict", u"forbidden",
                                                                  u"invalid"};
};

// One local change to push. `data` absent is a deletion.
struct CloudChange
{
    QString collection;
    QString scope;
    QString key;
    std::int64_t changedAt = 0;
    std::optional<QString> data;
    std::optional<std::int64_t> baseRevision;

    nlohmann::ordered_json toJson() const;
    friend bool operator==(const CloudChange &, const CloudChange &) = default;
};

// One record as the cloud holds it. `data` absent is a deletion; a record whose "data" was neither
// text nor null is kept with `unreadable` set, so that it is skipped rather than taken as one.
struct CloudRecord
{
    QString collection;
    QString scope;
    QString key;
    std::int64_t revision = 0;
    std::int64_t changedAt = 0;
    std::optional<QString> data;
    bool unreadable = false;

    static CloudRecord fromReader(const JsonReader &reader);
    friend bool operator==(const CloudRecord &, const CloudRecord &) = default;
};

struct CloudPage
{
    std::int64_t generation = 0;
    QList<CloudRecord> records;
    std::int64_t cursor = 0;
    bool more = false;

    // The answer's body; `since` stands in for a missing cursor. Never throws.
    static CloudPage read(const QByteArray &body, std::int64_t since);
    friend bool operator==(const CloudPage &, const CloudPage &) = default;
};

struct CloudChangeResult
{
    CloudChangeStatus status = CloudChangeStatus::invalid;
    std::optional<std::int64_t> revision;
    std::optional<CloudRecord> record;
    std::optional<QString> message;

    friend bool operator==(const CloudChangeResult &, const CloudChangeResult &) = default;
};

struct CloudPushResult
{
    std::int64_t generation = 0;
    QList<CloudChangeResult> results;

    // The answer's body. Never throws.
    static CloudPushResult read(const QByteArray &body);
    friend bool operator==(const CloudPushResult &, const CloudPushResult &) = default;
};

// The push body: {"changes": [...]} with each change in the given order.
QByteArray cloudPushBody(const QList<CloudChange> &changes);

} // namespace ravlo
