#include "data/repositories/draft_repository_impl.h"

#include "core/json/eta_date_time.h"
#include "core/json/strict_json.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"
#include "data/local/database/kept_list.h"
#include "data/local/database/savepoints.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <unordered_map>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &draftRepositoryLog()
{
    return Logger::get(u"DraftRepository");
}

const QString kDraftColumns = u"id, payload, status, updated_at, total_amount, submission_id, document_uuid"_s;
// Without ORDER BY: sorting in SQL would carry every payload through SQLite's sorter (and its
// temporary files); the watch sorts the decoded records by the same text instead.
const QString kSelectDraftsByEnv = u"SELECT "_s + kDraftColumns + u", rowid FROM drafts WHERE env = ?"_s;
const QString kSelectDraftById = u"SELECT "_s + kDraftColumns + u" FROM drafts WHERE id = ?"_s;
const QString kSelectStatus = u"SELECT status FROM drafts WHERE id = ?"_s;
// The watch's listing when it knows which rows changed: every column but the payload (NULL in
// its place keeps the column numbers), which is read for the changed rows alone.
const QString kListByEnv =
    u"SELECT id, NULL, status, updated_at, total_amount, submission_id, document_uuid, rowid FROM drafts WHERE env = ?"_s;
const QString kSelectDraftByRowId = u"SELECT "_s + kDraftColumns + u", rowid FROM drafts WHERE rowid = ?"_s;

// The list's columns, in the order of the index that holds them all (idx_drafts_env_summary):
// newest first, equal times by id, as the list of whole drafts has them.
const QString kSummariesByEnv =
    u"SELECT id, internal_id, document_type, document_version, receiver_name, total_amount, status, date_time_issued, "
    "created_at, updated_at, submission_id, document_uuid FROM drafts WHERE env = ? ORDER BY updated_at DESC, id"_s;

// A new row starts as a draft without submission; an existing row keeps its status, its
// submission's ids, its last error and its creation time.
const QString kUpsertDraft =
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

// countDrafts reads the drafts in chunks, each while the threads decode and count the chunks
// before it, so that only a few chunks' payloads are held at once; a pool task takes a slice.
constexpr qsizetype kCountChunk = 256;
constexpr qsizetype kCountSlice = 16;
constexpr std::size_t kCountInline = 2;
const QString kSelectByIds = u"SELECT "_s + kDraftColumns + u" FROM drafts WHERE id IN (SELECT value FROM json_each(?))"_s;

QString draftIdArray(const QStringList &ids)
{
    OrderedJson array = OrderedJson::array();
    for (const QString &id : ids)
        array.push_back(id.toStdString());
    return QString::fromStdString(array.dump());
}

// A draft of countDrafts: its row as read, the payload still encoded, then what was made of it.
struct CountedDraft
{
    QString id;
    QByteArray payload;
    std::optional<DraftRecord> record; // without its draft until decoded; none when unreadable
    std::optional<DraftTally> tally;
    QString error;
};

CountedDraft countedDraftOf(const SqlRow &row)
{
    CountedDraft counted;
    counted.id = row.text(0);
    const std::optional<QByteArrayView> payload = row.bytes(1);
    if (!payload) {
        counted.error = u"The draft has no payload"_s;
        return counted;
    }
    try {
        counted.payload = payload->toByteArray();
        counted.record = recordOf(InvoiceDraft{}, row);
    } catch (const std::exception &e) {
        counted.error = QString::fromUtf8(e.what());
    }
    return counted;
}

// One chunk of countDrafts, shared with the pool tasks that count its slices.
struct CountBatch
{
    DraftCounter counter;
    std::vector<CountedDraft> drafts;
    QList<QFuture<void>> slices;

    // Decoded as find decodes, so that a count is what the draft opened would give.
    void count(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i) {
            CountedDraft &d = drafts[i];
            if (!d.record)
                continue;
            try {
                d.record->draft = draftFromPayload(QString::fromUtf8(d.payload));
                d.tally = counter(*d.record);
            } catch (const std::exception &e) {
                d.error = QString::fromUtf8(e.what());
                d.record.reset();
            }
            d.payload = QByteArray();
            if (d.record)
                d.record->draft = InvoiceDraft();
        }
    }
};

std::shared_ptr<CountBatch> startCounting(QList<CountedDraft> rows, const DraftCounter &counter)
{
    auto batch = std::make_shared<CountBatch>();
    batch->counter = counter;
    batch->drafts.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // An autosave's one draft is counted at once: waking a pool thread would cost more than the count.
    if (batch->drafts.size() <= kCountInline) {
        batch->count(0, batch->drafts.size());
        return batch;
    }
    for (std::size_t from = 0; from < batch->drafts.size(); from += kCountSlice) {
        const std::size_t to = std::min(batch->drafts.size(), from + std::size_t(kCountSlice));
        batch->slices.append(QtConcurrent::run([batch, from, to] { batch->count(from, to); }));
    }
    return batch;
}

// The stored cells of a listed row after its id, in the order of kDraftColumns: payload, status,
// updated_at, total_amount, submission_id, document_uuid; the rowid follows them.
constexpr int kFirstCell = 1;
constexpr int kCellCount = 6;
constexpr int kUpdatedAtCell = 2;
constexpr int kRowIdColumn = kFirstCell + kCellCount;
using StoredCells = std::array<std::optional<QByteArray>, kCellCount>;

// A draft that one watch read on an earlier run: the row's stored cells and the record made of
// them. Decoding and copying are most of the cost of a refresh, and an autosave changes one row.
struct KnownDraft
{
    StoredCells cells;
    DraftRecord record;
    std::uint64_t seen = 0; // the last run that listed it
    std::int64_t rowId = 0;
    QByteArray id; // the row's, as stored
};

struct ByteArrayHash
{
    std::size_t operator()(const QByteArray &bytes) const noexcept { return qHash(bytes); }
};

// Touched only by one watch's runs, which the database worker makes one after the other. Nodes
// keep their place while others are added, so a run can hold pointers to them.
struct KnownDrafts
{
    std::unordered_map<QByteArray, KnownDraft, ByteArrayHash> byId;
    std::uint64_t run = 0;
    // Whether the last run finished: only then do the known drafts match the rows as they were.
    bool complete = false;
    // PRAGMA data_version at the last run: it moves when another connection commits, whose
    // changes no list of changed rows holds.
    std::optional<std::int64_t> dataVersion;
};

// From `first` on: the listing's NULL stands where the payload is, which it does not compare.
bool sameCells(const StoredCells &cells, const SqlRow &row, int first = 0)
{
    for (int i = first; i < kCellCount; ++i) {
        const std::optional<QByteArrayView> stored = row.bytes(kFirstCell + i);
        if (stored.has_value() != cells[i].has_value() || (stored && *stored != QByteArrayView(*cells[i])))
            return false;
    }
    return true;
}

StoredCells cellsOf(const SqlRow &row)
{
    StoredCells cells;
    for (int i = 0; i < kCellCount; ++i) {
        if (const std::optional<QByteArrayView> stored = row.bytes(kFirstCell + i))
            cells[i] = stored->toByteArray();
    }
    return cells;
}

// The known draft of a row, read anew only when one of its stored cells differs from the last
// run. A row that cannot be read is left out with a warning and forgotten.
const KnownDraft *readableDraft(const SqlRow &row, KnownDrafts &known)
{
    const std::optional<QByteArrayView> id = row.bytes(0);
    if (id) {
        const auto found = known.byId.find(QByteArray::fromRawData(id->data(), id->size()));
        if (found != known.byId.end() && sameCells(found->second.cells, row)) {
            found->second.seen = known.run;
            found->second.rowId = row.integer(kRowIdColumn);
            return &found->second;
        }
    }
    try {
        KnownDraft fresh{cellsOf(row), recordOf(draftFromPayload(row.text("payload")), row), known.run,
                         row.integer(kRowIdColumn), {}};
        QByteArray key = row.text("id").toUtf8();
        KnownDraft &entry = known.byId[key];
        entry = std::move(fresh);
        entry.id = std::move(key);
        return &entry;
    } catch (const std::exception &e) {
        draftRepositoryLog().warning(u"Unreadable draft "_s + row.text("id") + u": "_s + QString::fromUtf8(e.what()));
        if (id)
            known.byId.erase(id->toByteArray());
        return nullptr;
    }
}

// A row of kSummariesByEnv. A version missing from the payload reads as a draft's default, as
// opening the draft would read it; so does a type this version does not know.
DraftSummary draftSummaryFromRow(const SqlRow &row)
{
    static const QString defaultVersion = InvoiceDraft{}.documentVersion;
    DraftSummary summary;
    summary.id = row.text(0);
    summary.internalId = row.text(1);
    summary.documentType = tryParseDocumentTypeCode(row.text(2)).value_or(summary.documentType);
    summary.documentVersion = row.optText(3).value_or(defaultVersion);
    summary.receiverName = row.text(4);
    summary.totalAmount = row.optText(5);
    summary.status = parseDraftStatus(row.text(6));
    if (const std::optional<QString> issued = row.optText(7))
        summary.dateTimeIssued = parseIso8601DateTime(*issued);
    summary.createdAt = row.dateTime(8);
    summary.updatedAt = row.dateTime(9);
    summary.submissionId = row.optText(10);
    summary.uuid = row.optText(11);
    return summary;
}

// The list's statement with the cells a watch keeps between runs: the rowid and the env.
const QString kSummaryCells = u"id, internal_id, document_type, document_version, receiver_name, total_amount, status, "
                              "date_time_issued, created_at, updated_at, submission_id, document_uuid, rowid, env"_s;
const QString kSummariesWithRowId =
    u"SELECT "_s + kSummaryCells + u" FROM drafts WHERE env = ? ORDER BY updated_at DESC, id"_s;
const QString kSummaryByRowId = u"SELECT "_s + kSummaryCells + u" FROM drafts WHERE rowid = ?"_s;
constexpr int kSummaryUpdatedAtColumn = 9;
constexpr int kSummaryRowIdColumn = 12;
constexpr int kSummaryEnvColumn = 13;

// The list's order: newest updated_at text first, equal texts by id, as SQL compares them.
struct DraftListKey
{
    QByteArray updatedAt;
    QByteArray id;

    bool operator<(const DraftListKey &o) const
    {
        const int order = updatedAt.compare(o.updatedAt);
        return order != 0 ? order > 0 : id < o.id;
    }
};

using KeptSummaries = KeptList<DraftListKey, DraftSummary>;

std::optional<KeptSummaries::Entry> keptSummary(const SqlRow &row, const QByteArray &environmentKey)
{
    if (row.bytes(kSummaryEnvColumn) != QByteArrayView(environmentKey))
        return std::nullopt;
    try {
        DraftSummary summary = draftSummaryFromRow(row);
        DraftListKey key{row.bytes(kSummaryUpdatedAtColumn).value_or(QByteArrayView()).toByteArray(),
                    row.bytes(0).value_or(QByteArrayView()).toByteArray()};
        return KeptSummaries::Entry{row.integer(kSummaryRowIdColumn), std::move(key), std::move(summary)};
    } catch (const std::exception &e) {
        draftRepositoryLog().warning(u"Unreadable draft "_s + row.text(0) + u": "_s + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// The arguments of kUpsertDraft for one draft.
SqlArgs upsertArgs(const QString &environmentKey, const InvoiceDraft &draft, std::optional<QString> totalAmount,
                   const DateTime &nowUtc)
{
    const SqlValue now = nowUtc;
    return SqlArgs{draft.id,
                   environmentKey,
                   code(draft.documentType).toLower(),
                   draft.internalId.trimmed(),
                   draft.receiver.name.trimmed(),
                   std::move(totalAmount),
                   valueName(DraftStatus::draft),
                   QString::fromStdString(draft.toJson().dump()),
                   now,
                   now};
}

// The statement of one status change. The column names are fixed here; every value is bound.
std::pair<QString, SqlArgs> statusChange(DraftStatusChange change, const DateTime &nowUtc)
{
    QString sql = u"UPDATE drafts SET status = ?, last_error = ?, updated_at = ?"_s;
    SqlArgs args{valueName(change.status), std::move(change.update.lastError), nowUtc};
    if (change.update.submissionId) {
        sql += u", submission_id = ?"_s;
        args.append(std::move(*change.update.submissionId));
    }
    if (change.update.documentUuid) {
        sql += u", document_uuid = ?"_s;
        args.append(std::move(*change.update.documentUuid));
    }
    sql += u" WHERE id = ?"_s;
    args.append(std::move(change.draftId));
    return {std::move(sql), std::move(args)};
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
    auto known = std::make_shared<KnownDrafts>();
    auto body = [args = SqlArgs{std::move(environmentKey)}, known](SqlSession &session) {
        ++known->run;
        const bool trusted = std::exchange(known->complete, false);
        const std::optional<std::int64_t> version = session.selectInteger(u"PRAGMA data_version"_s);
        const QSet<std::int64_t> *changed =
            trusted && version == known->dataVersion ? session.changedRows(u"drafts"_s) : nullptr;
        known->dataVersion = version;
        std::vector<const KnownDraft *> listed;
        if (!changed) {
            session.forEachRow(kSelectDraftsByEnv, args, [&](const SqlRow &row) {
                if (const KnownDraft *draft = readableDraft(row, *known))
                    listed.push_back(draft);
            });
        } else {
            // The payloads are most of the bytes: only the rows that changed, or that are not
            // known as they are, are read whole.
            std::vector<std::pair<std::size_t, std::int64_t>> unread;
            session.forEachRow(kListByEnv, args, [&](const SqlRow &row) {
                const std::int64_t rowId = row.integer(kRowIdColumn);
                const std::optional<QByteArrayView> id = row.bytes(0);
                if (id && !changed->contains(rowId)) {
                    const auto found = known->byId.find(QByteArray::fromRawData(id->data(), id->size()));
                    if (found != known->byId.end() && found->second.rowId == rowId
                        && sameCells(found->second.cells, row, 1)) {
                        found->second.seen = known->run;
                        listed.push_back(&found->second);
                        return;
                    }
                }
                unread.emplace_back(listed.size(), rowId);
                listed.push_back(nullptr);
            });
            for (const auto &entry : unread) {
                const auto at = entry.first;
                session.forEachRow(kSelectDraftByRowId, {entry.second},
                                   [&](const SqlRow &row) { listed[at] = readableDraft(row, *known); });
            }
            std::erase(listed, nullptr);
        }
        // Drafts that left the list are forgotten.
        std::erase_if(known->byId, [run = known->run](const auto &entry) { return entry.second.seen != run; });
        // Newest first by the stored updated_at text, as SQL would order them; equal times (a
        // batch's) by id, as the list of summaries has them.
        std::sort(listed.begin(), listed.end(), [](const KnownDraft *a, const KnownDraft *b) {
            const int order = a->cells[kUpdatedAtCell]->compare(*b->cells[kUpdatedAtCell]);
            return order != 0 ? order > 0 : a->id < b->id;
        });
        QList<DraftRecord> records;
        records.reserve(qsizetype(listed.size()));
        for (const KnownDraft *draft : listed)
            records.append(draft->record);
        known->complete = true;
        return records;
    };
    return m_db.watchWith(kSelectDraftsByEnv, std::move(body));
}

QString DraftRepositoryImpl::summariesSql()
{
    return kSummariesByEnv;
}

WatchStream<QList<DraftSummary>> DraftRepositoryImpl::watchDraftSummaries(QString environmentKey)
{
    // An autosave changes one row: only the changed rows are read again.
    auto kept = std::make_shared<KeptSummaries>(
        u"drafts"_s, kSummariesWithRowId, SqlArgs{environmentKey}, kSummaryByRowId,
        [env = environmentKey.toUtf8()](const SqlRow &row) { return keptSummary(row, env); });
    auto body = [kept](SqlSession &session) { return kept->refresh(session); };
    return m_db.watchWith(kSummariesByEnv, std::move(body));
}

QCoro::Task<> DraftRepositoryImpl::save(QString environmentKey, InvoiceDraft draft, std::optional<QString> totalAmount)
{
    SqlArgs args = upsertArgs(environmentKey, draft, std::move(totalAmount), m_clock.nowUtc());
    co_await m_db.execute(kUpsertDraft, std::move(args));
}

QCoro::Task<> DraftRepositoryImpl::updateStatus(QString draftId, DraftStatus status, DraftStatusUpdate update)
{
    auto [sql, args] = statusChange(DraftStatusChange{std::move(draftId), status, std::move(update)}, m_clock.nowUtc());
    co_await m_db.execute(std::move(sql), std::move(args));
}

QCoro::Task<std::optional<DraftRecord>> DraftRepositoryImpl::find(QString draftId)
{
    SqlArgs args{std::move(draftId)};
    co_return co_await m_db.selectOne(kSelectDraftById, std::move(args), &fromRow);
}

QCoro::Task<QHash<QString, DraftCount>> DraftRepositoryImpl::countDrafts(QStringList draftIds, DraftCounter counter)
{
    QHash<QString, DraftCount> counts;
    qsizetype next = 0;
    const auto readNext = [&] {
        SqlArgs args{draftIdArray(draftIds.mid(next, kCountChunk))};
        next += kCountChunk;
        return m_db.select(kSelectByIds, std::move(args), &countedDraftOf);
    };
    std::optional<QCoro::Task<QList<CountedDraft>>> reading;
    if (!draftIds.isEmpty())
        reading.emplace(readNext());
    std::deque<std::shared_ptr<CountBatch>> counting;
    while (reading || !counting.empty()) {
        if (reading) {
            QList<CountedDraft> rows = co_await *reading;
            reading.reset();
            if (next < draftIds.size())
                reading.emplace(readNext());
            counting.push_back(startCounting(std::move(rows), counter));
        }
        // Two chunks are counted at once, so that the threads never wait for the end of one.
        if (counting.size() < 2 && reading)
            continue;
        const std::shared_ptr<CountBatch> batch = counting.front();
        counting.pop_front();
        for (QFuture<void> &slice : batch->slices)
            co_await slice;
        for (CountedDraft &d : batch->drafts) {
            if (d.record)
                counts.insert(d.id, DraftCount{d.record->updatedAt, d.tally});
            else
                draftRepositoryLog().warning(u"Draft "_s + d.id + u" not counted: "_s + d.error);
        }
    }
    co_return counts;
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

QCoro::Task<QList<std::optional<DraftStatus>>> DraftRepositoryImpl::saveWithStatus(QString environmentKey,
                                                                                   QList<DraftToSave> drafts,
                                                                                   DraftStatus status)
{
    const DateTime now = m_clock.nowUtc();
    // Built here, so that the worker holds the transaction only for the statements.
    struct Write
    {
        QString id;
        SqlArgs upsert;
        std::pair<QString, SqlArgs> status;
    };
    QList<Write> writes;
    writes.reserve(drafts.size());
    for (DraftToSave &d : drafts) {
        writes.append(Write{d.draft.id, upsertArgs(environmentKey, d.draft, std::move(d.totalAmount), now),
                            statusChange(DraftStatusChange{d.draft.id, status}, now)});
    }
    auto writing = m_db.transaction([writes = std::move(writes)](SqlSession &s) {
        QList<std::optional<DraftStatus>> before;
        before.reserve(writes.size());
        for (const Write &w : writes) {
            before.append(s.selectOne(kSelectStatus, {w.id}, [](const SqlRow &row) {
                return parseDraftStatus(row.text(0));
            }));
            s.execute(kUpsertDraft, w.upsert);
            s.execute(w.status.first, w.status.second);
        }
        return before;
    });
    co_return co_await writing;
}

QCoro::Task<DraftSaves> DraftRepositoryImpl::saveEach(QString environmentKey, QList<DraftToSave> drafts)
{
    // The payloads are made on the worker, so that a large import does not hold the caller's thread.
    auto writing = m_db.run([environmentKey = std::move(environmentKey), drafts = std::move(drafts),
                             clock = &m_clock](SqlSession &session) {
        return session.unmapped([&](SqlSession &s) {
            // One transaction, one commit: a commit per draft made every draft a journal of its own.
            DraftSaves saves;
            try {
                s.transaction([&](SqlSession &t) {
                    Savepoints rows(t);
                    for (const DraftToSave &d : drafts) {
                        try {
                            rows.run([&](SqlSession &r) {
                                r.execute(kUpsertDraft, upsertArgs(environmentKey, d.draft, d.totalAmount, clock->nowUtc()));
                            });
                        } catch (...) {
                            saves.failure = std::current_exception();
                            break;
                        }
                        ++saves.saved;
                    }
                    if (rows.lost())
                        std::rethrow_exception(rows.lost());
                });
            } catch (...) {
                saves = DraftSaves{0, std::current_exception()};
            }
            return saves;
        });
    });
    co_return co_await writing;
}

QCoro::Task<> DraftRepositoryImpl::updateStatuses(QList<DraftStatusChange> changes)
{
    const DateTime now = m_clock.nowUtc();
    QList<std::pair<QString, SqlArgs>> statements;
    statements.reserve(changes.size());
    for (DraftStatusChange &c : changes)
        statements.append(statusChange(std::move(c), now));
    auto writing = m_db.transaction([statements = std::move(statements)](SqlSession &s) {
        for (const auto &[sql, args] : statements)
            s.execute(sql, args);
    });
    co_await writing;
}

} // namespace ravlo
