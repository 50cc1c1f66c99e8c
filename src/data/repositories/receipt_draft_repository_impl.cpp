/*
 * Stores receipt drafts as JSON payloads in receipt_drafts, with the total and the currency beside
 * them in columns of their own. All reads go through one row mapper that turns an unreadable row
 * into nothing, so the list skips it and a lookup answers as if the draft were not there. Saving
 * is a lookup followed by an upsert: the lookup supplies the creation time to carry over, the
 * upsert keeps the write within the environment.
 */
#include "data/repositories/receipt_draft_repository_impl.h"

#include "core/errors/failure.h"
#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString kReceiptDraftColumns = u"SELECT id, payload, total_amount, currency, created_at, updated_at FROM receipt_drafts "
                         "WHERE env = ?"_s;
const QString kSelectAllReceiptDrafts = kReceiptDraftColumns + u" ORDER BY updated_at DESC"_s;
const QString kSelectOne = kReceiptDraftColumns + u" AND id = ?"_s;

// The key is the id alone, so a row of another environment is never taken over: the update applies
// only within the environment, and no change at all means the id is held elsewhere.
const QString kUpsertReceiptDraft =
    u"INSERT INTO receipt_drafts (id, env, payload, total_amount, currency, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET payload = excluded.payload, total_amount = excluded.total_amount, "
    "currency = excluded.currency, created_at = excluded.created_at, updated_at = excluded.updated_at "
    "WHERE receipt_drafts.env = excluded.env"_s;

// None for a row that cannot be read, with a warning each time it is met.
std::optional<SavedReceiptDraft> readableReceiptDraft(const SqlRow &row)
{
    // Covers the parsing, the check for an object, the draft's own reading and the dates alike, so
    // one damaged row costs only itself and not the whole list.
    try {
        const QByteArray payload = row.blob(1);
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(payload.begin(), payload.end());
        return SavedReceiptDraft{ReceiptDraft::fromJson(strict::requireObject(json, "payload")), row.text(2),
                                 row.text(3), row.dateTime(4), row.dateTime(5)};
    } catch (const std::exception &e) {
        Logger::get(u"Receipts").warning(u"Unreadable receipt draft "_s + row.text(0) + u": "_s
                                         + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<ReceiptDraftRepositoryImpl> ReceiptDraftRepositoryImpl::create(std::shared_ptr<AppDatabase> db,
                                                                               EtaEnvironment environment,
                                                                               const Clock &clock)
{
    // make_shared could not reach the private constructor, so the object is made with new here.
    return std::shared_ptr<ReceiptDraftRepositoryImpl>(
        new ReceiptDraftRepositoryImpl(std::move(db), std::move(environment), clock));
}

ReceiptDraftRepositoryImpl::ReceiptDraftRepositoryImpl(std::shared_ptr<AppDatabase> db, EtaEnvironment environment,
                                                       const Clock &clock)
    : m_db(std::move(db)), m_env(environment.storageKey()), m_clock(clock)
{
}

WatchStream<QList<SavedReceiptDraft>> ReceiptDraftRepositoryImpl::watch()
{
    // The reader holds its own copy of the environment key and nothing of the repository, because
    // it is run by the stream after this method has returned.
    return m_db->watchWith(kSelectAllReceiptDrafts, [args = SqlArgs{m_env}](SqlSession &s) {
        QList<SavedReceiptDraft> drafts;
        s.forEachRow(kSelectAllReceiptDrafts, args, [&](const SqlRow &row) {
            if (std::optional<SavedReceiptDraft> draft = readableReceiptDraft(row))
                drafts.append(std::move(*draft));
        });
        return drafts;
    });
}

QCoro::Task<std::optional<SavedReceiptDraft>> ReceiptDraftRepositoryImpl::find(QString id)
{
    auto self = shared_from_this();
    SqlArgs args{m_env, std::move(id)};
    auto task = m_db->selectOne(kSelectOne, std::move(args), &readableReceiptDraft);
    // The outer optional is empty when no row matched, the inner one when the row could not be
    // read. Both end as none.
    const std::optional<std::optional<SavedReceiptDraft>> found = co_await task;
    co_return found.value_or(std::nullopt);
}

QCoro::Task<> ReceiptDraftRepositoryImpl::save(ReceiptDraft draft, QString currency, QString totalAmount)
{
    auto self = shared_from_this();
    const DateTime now = m_clock.nowUtc();
    auto lookup = find(draft.id);
    const std::optional<SavedReceiptDraft> found = co_await lookup;
    // A draft first saved at 10:00 and again at 10:05 keeps 10:00 as its creation time and gets
    // 10:05 as its update time. A new draft gets the same time for both.
    const DateTime createdAt = found ? found->createdAt : now;
    // The values follow the column order of kUpsertReceiptDraft, which binds them by position.
    SqlArgs args{draft.id,
                 m_env,
                 QString::fromStdString(draft.toJson().dump()),
                 std::move(totalAmount),
                 std::move(currency),
                 createdAt,
                 now};
    auto write = m_db->execute(kUpsertReceiptDraft, std::move(args));
    if (co_await write == 0)
        throw StorageFailure(u"The receipt draft "_s + draft.id + u" belongs to another environment"_s);
}

QCoro::Task<> ReceiptDraftRepositoryImpl::remove(QString id)
{
    auto self = shared_from_this();
    // An id that is unknown, or held by another environment, deletes nothing and is not reported.
    auto task = m_db->execute(u"DELETE FROM receipt_drafts WHERE env = ? AND id = ?"_s, {m_env, std::move(id)});
    co_await task;
}

} // namespace ravlo
