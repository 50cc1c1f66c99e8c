#include "data/repositories/draft_repository_impl.h"

#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &logger()
{
    return Logger::get(u"DraftRepository");
}

const QString kColumns = u"id, payload, status, updated_at, total_amount, submission_id, document_uuid"_s;
// Without ORDER BY: sorting in SQL would carry every payload through SQLite's sorter (and its
// temporary files); the watch sorts the decoded records by the same text instead.
const QString kSelectByEnv = u"SELECT "_s + kColumns + u" FROM drafts WHERE env = ?"_s;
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

InvoiceDraft draftFromPayload(const QString &text)
{
    const QByteArray payload = text.toUtf8();
    const OrderedJson json = OrderedJson::parse(payload.constData(), payload.constData() + payload.size());
    return InvoiceDraft::fromJson(strict::requireObject(json, "payload"));
}

DraftRecord recordOf(const InvoiceDraft &draft, const SqlRow &row)
{
    DraftRecord record;
    record.draft = draft;
    record.status = parseDraftStatus(row.text("status"));
    record.updatedAt = row.dateTime("updated_at");
    record.totalAmount = row.optText("total_amount");
    record.submissionId = row.optText("submission_id");
    record.uuid = row.optText("document_uuid");
    return record;
}

// The drafts that one watch decoded on its last run, by id, each with the payload it came from.
// Decoding is most of the cost of a refresh, and an autosave changes one payload.
struct DecodedDraft
{
    QByteArray payload;
    InvoiceDraft draft;
};
using DecodedDrafts = QHash<QString, DecodedDraft>;

// The record of a row, decoding its payload only when it differs from the one decoded last time
// (taken out of `previous`, which is dropped after the run). A row that cannot be read is left out
// with a warning and is not remembered.
std::optional<DraftRecord> readable(const SqlRow &row, DecodedDrafts &previous, DecodedDrafts &current)
{
    try {
        const QString id = row.text("id");
        QByteArray payload = row.blob("payload");
        const auto known = previous.find(id);
        DecodedDraft decoded;
        if (known != previous.end() && known->payload == payload) {
            decoded = std::move(*known);
        } else {
            decoded.draft = draftFromPayload(QString::fromUtf8(payload));
            decoded.payload = std::move(payload);
        }
        DraftRecord record = recordOf(decoded.draft, row);
        current.insert(id, std::move(decoded));
        return record;
    } catch (const std::exception &e) {
        logger().warning(u"Unreadable draft "_s + row.text("id") + u": "_s + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

} // namespace

DraftRepositoryImpl::DraftRepositoryImpl(AppDatabase &db, const Clock &clock) : m_db(db), m_clock(clock)
{
}

DraftRecord DraftRepositoryImpl::fromRow(const SqlRow &row)
{
    return recordOf(draftFromPayload(row.text("payload")), row);
}

WatchStream<QList<DraftRecord>> DraftRepositoryImpl::watchDrafts(QString environmentKey)
{
    // Touched only by this watch's runs, which the database worker makes one after the other.
    auto decoded = std::make_shared<DecodedDrafts>();
    auto body = [args = SqlArgs{std::move(environmentKey)}, decoded](SqlSession &session) {
        DecodedDrafts current;
        QList<DraftRecord> unordered;
        // The stored updated_at text of each record, which orders the list as SQL would.
        std::vector<std::pair<QByteArray, qsizetype>> order;
        session.forEachRow(kSelectByEnv, args, [&](const SqlRow &row) {
            if (std::optional<DraftRecord> record = readable(row, *decoded, current)) {
                order.emplace_back(row.blob("updated_at"), unordered.size());
                unordered.append(std::move(*record));
            }
        });
        // Drafts that left the list are forgotten.
        *decoded = std::move(current);
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<DraftRecord> records;
        records.reserve(unordered.size());
        for (const auto &[updatedAt, index] : order)
            records.append(std::move(unordered[index]));
        return records;
    };
    return m_db.watchWith(kSelectByEnv, std::move(body));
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
