/*
 * Maps saved receivers between rows of saved_receivers and SavedReceiver objects, and runs the
 * statements that list, look up, store and delete them. Every read ends in fromRow: the list and
 * the matching wrap it in readableFromRow and then drop the empty results, while the lookup by id
 * lets its error through. The party is stored twice, whole as party_json, from which it is read
 * back, and in part as type, tax_id and name, which serve for matching and sorting, so save must
 * fill both from the same values.
 */
#include "data/repositories/receiver_repository_impl.h"

#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &receiverLog()
{
    return Logger::get(u"ReceiverRepository");
}

// Must stay above the statements built from it, because globals of one source file are initialised
// from top to bottom. fromRow reads these columns by name.
const QString kReceiverColumns = u"id, party_json, mobile_number, last_used_at"_s;

const QString kSelectAllReceivers = u"SELECT "_s + kReceiverColumns + u" FROM saved_receivers ORDER BY name COLLATE NOCASE"_s;

// created_at stays at the first save.
const QString kUpsertReceiver =
    u"INSERT INTO saved_receivers (id, type, tax_id, name, party_json, mobile_number, created_at, updated_at, "
    "last_used_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET type = excluded.type, tax_id = excluded.tax_id, name = excluded.name, "
    "party_json = excluded.party_json, mobile_number = excluded.mobile_number, "
    "last_used_at = excluded.last_used_at, updated_at = excluded.updated_at"_s;

// The receiver of a row, or none after a warning when the row cannot be read.
std::optional<SavedReceiver> readableFromRow(const SqlRow &row)
{
    try {
        return ReceiverRepositoryImpl::fromRow(row);
    } catch (const std::exception &e) {
        receiverLog().warning(u"Unreadable saved receiver "_s + row.text("id") + u": "_s + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QList<SavedReceiver> readableReceivers(const QList<std::optional<SavedReceiver>> &rows)
{
    QList<SavedReceiver> receivers;
    receivers.reserve(rows.size());
    for (const std::optional<SavedReceiver> &row : rows) {
        if (row)
            receivers.append(*row);
    }
    return receivers;
}

} // namespace

ReceiverRepositoryImpl::ReceiverRepositoryImpl(AppDatabase &db, const Clock &clock) : m_db(db), m_clock(clock)
{
}

SavedReceiver ReceiverRepositoryImpl::fromRow(const SqlRow &row)
{
    SavedReceiver r;
    r.id = row.text("id");
    const OrderedJson party = OrderedJson::parse(row.text("party_json").toStdString());
    r.party = PartyDraft::fromJson(strict::requireObject(party, "party_json"));
    r.mobileNumber = row.text("mobile_number");
    r.lastUsedAt = row.optDateTime("last_used_at");
    return r;
}

WatchStream<QList<SavedReceiver>> ReceiverRepositoryImpl::watchAll()
{
    // The mapper sees one row at a time and can only answer with an empty optional, so leaving out
    // unreadable rows takes the second step over the whole list.
    return m_db.watch(kSelectAllReceivers, {}, &readableFromRow).map(&readableReceivers);
}

QCoro::Task<std::optional<SavedReceiver>> ReceiverRepositoryImpl::find(QString id)
{
    SqlArgs args{std::move(id)};
    // fromRow is passed bare, so that an unreadable row is not mistaken for a missing one, which
    // gives none.
    co_return co_await m_db.selectOne(u"SELECT "_s + kReceiverColumns + u" FROM saved_receivers WHERE id = ?"_s,
                                      std::move(args), &fromRow);
}

QCoro::Task<std::optional<SavedReceiver>> ReceiverRepositoryImpl::findMatch(PartyDraft party)
{
    // Trimmed as save trims tax_id, so an id with spaces around it still equals the stored text.
    const QString key = party.id.trimmed();
    // Without an id, only receivers saved without one can be the same customer (by name).
    QString sql = u"SELECT "_s + kReceiverColumns + u" FROM saved_receivers WHERE tax_id = ''"_s;
    SqlArgs args;
    if (!key.isEmpty()) {
        sql = u"SELECT "_s + kReceiverColumns + u" FROM saved_receivers WHERE type = ? AND tax_id = ?"_s;
        args = {valueName(party.type), key};
    }
    const QList<SavedReceiver> candidates = readableReceivers(co_await m_db.select(sql, std::move(args), &readableFromRow));
    for (const SavedReceiver &candidate : candidates) {
        // The statement only narrows the choice; sameCustomer decides. The first match in the
        // order the database returns ends the search.
        if (SavedReceiver::sameCustomer(candidate.party, party))
            co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<> ReceiverRepositoryImpl::save(SavedReceiver receiver)
{
    // One reading of the clock fills both created_at and updated_at; when the id exists already,
    // only updated_at takes it.
    const SqlValue now = m_clock.now();
    PartyDraft party = receiver.party;
    // Trimmed before the columns and party_json are filled, so that both hold the same id and
    // name.
    party.id = party.id.trimmed();
    party.name = party.name.trimmed();
    SqlArgs args{receiver.id,
                 valueName(party.type),
                 party.id,
                 party.name,
                 QString::fromStdString(party.toJson().dump()),
                 receiver.mobileNumber.trimmed(),
                 now,
                 now,
                 receiver.lastUsedAt};
    co_await m_db.execute(kUpsertReceiver, std::move(args));
}

QCoro::Task<> ReceiverRepositoryImpl::markUsed(QString id)
{
    SqlArgs args{m_clock.now(), std::move(id)};
    // Leaves updated_at alone. An id without a row changes nothing and raises no error.
    co_await m_db.execute(u"UPDATE saved_receivers SET last_used_at = ? WHERE id = ?"_s, std::move(args));
}

QCoro::Task<> ReceiverRepositoryImpl::remove(QString id)
{
    SqlArgs args{std::move(id)};
    co_await m_db.execute(u"DELETE FROM saved_receivers WHERE id = ?"_s, std::move(args));
}

} // namespace ravlo
