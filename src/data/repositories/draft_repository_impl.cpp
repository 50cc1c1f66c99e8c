#include "data/repositories/draft_repository_impl.h"

#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &logger()
{
    return Logger::get(u"DraftRepository");
}

const QString kColumns = u"id, payload, status, updated_at, total_amount, submission_id, document_uuid"_s;
const QString kSelectByEnv = u"SELECT "_s + kColumns + u" FROM drafts WHERE env = ? ORDER BY updated_at DESC"_s;
const QString kSelectById = u"SELECT "_s + kColumns + u" FROM drafts WHERE id = ?"_s;

// A new row starts as a draft without submission; an existing row keeps its status, its
// submission's ids, its last error and its creation time.
const QString kUpsert =
    u"INSERT INTO drafts (id, env, document_type, internal_id, receiver_name, total_amount, status, payload, "
    "submission_id, document_uuid, last_error, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET env = excluded.env, document_type = excluded.document_type, "
    "internal_id = excluded.internal_id, receiver_name = excluded.receiver_name, "
    "total_amount = excluded.total_amount, payload = excluded.payload, updated_at = excluded.updated_at"_s;

std::optional<DraftRecord> readableFromRow(const SqlRow &row)
{
    try {
        return DraftRepositoryImpl::fromRow(row);
    } catch (const std::exception &e) {
        logger().warning(u"Unreadable draft "_s + row.text("id") + u": "_s + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QList<DraftRecord> readable(const QList<std::optional<DraftRecord>> &rows)
{
    QList<DraftRecord> records;
    records.reserve(rows.size());
    for (const std::optional<DraftRecord> &row : rows) {
        if (row)
            records.append(*row);
    }
    return records;
}

} // namespace

DraftRepositoryImpl::DraftRepositoryImpl(AppDatabase &db, const Clock &clock) : m_db(db), m_clock(clock)
{
}

DraftRecord DraftRepositoryImpl::fromRow(const SqlRow &row)
{
    DraftRecord record;
    const QByteArray payload = row.text("payload").toUtf8();
    const OrderedJson json = OrderedJson::parse(payload.constData(), payload.constData() + payload.size());
    record.draft = InvoiceDraft::fromJson(strict::requireObject(json, "payload"));
    record.status = parseDraftStatus(row.text("status"));
    record.updatedAt = row.dateTime("updated_at");
    record.totalAmount = row.optText("total_amount");
    record.submissionId = row.optText("submission_id");
    record.uuid = row.optText("document_uuid");
    return record;
}

WatchStream<QList<DraftRecord>> DraftRepositoryImpl::watchDrafts(QString environmentKey)
{
    SqlArgs args{std::move(environmentKey)};
    return m_db.watch(kSelectByEnv, std::move(args), &readableFromRow).map(&readable);
}

QCoro::Task<> DraftRepositoryImpl::save(QString environmentKey, InvoiceDraft draft, std::optional<QString> totalAmount)
{
    const SqlValue now = m_clock.nowUtc();
    SqlArgs args{draft.id,
                 std::move(environmentKey),
                 code(draft.documentType).toLower(),
                 draft.internalId.trimmed(),
                 draft.receiver.name.trimmed(),
                 std::move(totalAmount),
                 valueName(DraftStatus::draft),
                 QString::fromStdString(draft.toJson().dump()),
                 now,
                 now};
    co_await m_db.execute(kUpsert, std::move(args));
}

QCoro::Task<> DraftRepositoryImpl::updateStatus(QString draftId, DraftStatus status, DraftStatusUpdate update)
{
    // The column names are fixed here; every value is bound.
    QString sql = u"UPDATE drafts SET status = ?, last_error = ?, updated_at = ?"_s;
    SqlArgs args{valueName(status), update.lastError, m_clock.nowUtc()};
    if (update.submissionId) {
        sql += u", submission_id = ?"_s;
        args.append(*update.submissionId);
    }
    if (update.documentUuid) {
        sql += u", document_uuid = ?"_s;
        args.append(*update.documentUuid);
    }
    sql += u" WHERE id = ?"_s;
    args.append(std::move(draftId));
    co_await m_db.execute(std::move(sql), std::move(args));
}

QCoro::Task<std::optional<DraftRecord>> DraftRepositoryImpl::find(QString draftId)
{
    SqlArgs args{std::move(draftId)};
    co_return co_await m_db.selectOne(kSelectById, std::move(args), &fromRow);
}

QCoro::Task<> DraftRepositoryImpl::remove(QString draftId)
{
    SqlArgs args{std::move(draftId)};
    co_await m_db.execute(u"DELETE FROM drafts WHERE id = ?"_s, std::move(args));
}

QCoro::Task<QSet<QString>> DraftRepositoryImpl::usedInternalIds(QString environmentKey)
{
    SqlArgs args{std::move(environmentKey)};
    const auto internalId = [](const SqlRow &row) { return row.text(0); };
    const QList<QString> ids =
        co_await m_db.select(u"SELECT internal_id FROM drafts WHERE env = ?"_s, std::move(args), internalId);
    co_return QSet<QString>(ids.begin(), ids.end());
}

} // namespace ravlo
