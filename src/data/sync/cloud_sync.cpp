/*
 * Replicates local records with the cloud, one pass at a time per database. A pass sends the
 * outbox in batches, settles each row by the status answered for it, then pulls pages from the
 * stored cursor and writes them. Records from the cloud go through takeOn(), in one transaction
 * with capture off, whether they come from a pull, a stale push or a lost claim. start() comes
 * first: it sets the generation that push and pull answers are checked against, and an answer of
 * another one unwinds the pass, which starts over once.
 */
#include "data/sync/cloud_sync.h"

#include "core/errors/failure.h"
#include "core/json/outside_json.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

Logger &cloudSyncLog() { return Logger::get(u"CloudSync"); }

// An answer of another generation: the cloud's data set was replaced.
struct NewGeneration
{
    // Carried from checkGeneration() to pass(), which hands it to start() as the generation to
    // begin again with.
    std::int64_t generation;
};

// Gives nothing for a deletion, for text that does not parse and for JSON that is not an object,
// so callers treat these three alike.
std::optional<Json> decodeCloudObject(const std::optional<QString> &data)
{
    if (!data)
        return std::nullopt;
    const QByteArray bytes = data->toUtf8();
    auto json = parseOutsideJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

// A missing object, a missing key and a value that is not text all give the empty string, which
// matches no busy status.
std::string cloudTextOf(const std::optional<Json> &object, const char *key)
{
    if (!object)
        return {};
    const auto it = object->find(key);
    return it != object->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Statuses under which a draft must not be treated as freely editable; resolveDraft() tests both
// sides of a conflict with it.
bool isBusyStatus(const std::string &status)
{
    return status == "submitting" || status == "submitted" || status == "unknown";
}

QString recordName(const CloudRecord &record) { return record.collection + u'/' + record.key; }

// The outbox rows met while records are applied, read at once when there are no more of them
// than records: a pull mostly meets an empty outbox, the push before it having sent what it held.
// Otherwise each record's row is looked up on its own.
class PendingChanges
{
public:
    PendingChanges(SqlSession &s, qsizetype records)
    {
        // One row more than there are records is asked for, to tell whether the outbox is the
        // longer of the two: for 500 records up to 501 rows are read, and a 501st means the list
        // is not used.
        const QList<SyncOutboxRow> rows = CloudSyncStore::Sql::someOutbox(s, int(std::min<qsizetype>(records, 100'000)) + 1);
        m_listed = rows.size() <= records;
        if (!m_listed)
            return;
        for (const SyncOutboxRow &row : rows)
            m_changedAt.insert({row.collection, row.scope, row.recordKey}, row.changedAt);
    }

    bool listed() const { return m_listed; }

    // Nothing is also the answer when the rows were not listed, so check listed() before relying
    // on it.
    std::optional<SyncOutboxRow> of(const CloudRecord &record) const
    {
        if (m_changedAt.isEmpty())
            return std::nullopt;
        const auto it = m_changedAt.constFind({record.collection, record.scope, record.key});
        if (it == m_changedAt.cend())
            return std::nullopt;
        return SyncOutboxRow{record.collection, record.scope, record.key, *it};
    }

    // What dropping the record's changes up to that time does to the outbox.
    void dropUpTo(const CloudRecord &record, std::int64_t changedAt)
    {
        // Keeps the list in step with the rows deleted from the table, in case the same key comes
        // again among the records. A row changed after that time stays.
        const auto it = m_changedAt.find({record.collection, record.scope, record.key});
        if (it != m_changedAt.end() && *it <= changedAt)
            m_changedAt.erase(it);
    }

private:
    struct Key
    {
        QString collection;
        QString scope;
        QString key;
        friend bool operator==(const Key &, const Key &) = default;
        // Has to hash the same three fields that the comparison uses, or equal keys would not be
        // found.
        friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.collection, k.scope, k.key); }
    };

    bool m_listed = false;
    QHash<Key, std::int64_t> m_changedAt;
};

// The running pass of each database, shared by every caller of sync() meanwhile.
QHash<const AppDatabase *, QFuture<CloudSyncReport>> &flights()
{
    static QHash<const AppDatabase *, QFuture<CloudSyncReport>> running;
    return running;
}

} // namespace

// Counts add up, while a collection touched in both reports appears once in the set.
CloudSyncReport &CloudSyncReport::operator+=(const CloudSyncReport &other)
{
    pushed += other.pushed;
    pulled += other.pulled;
    collections.unite(other.collections);
    return *this;
}

struct CloudSync::Prepared
{
    // Each row stays beside the change built from it, because settling needs the row exactly as it
    // was read: an edit made during the push gives it another time.
    QList<std::pair<SyncOutboxRow, CloudChange>> batch;
};

// The adapters are built from m_deviceId, not from the moved-from parameter, which works because
// the header declares m_deviceId before m_adapters. The database and clock are kept as plain
// pointers and must outlive this object.
CloudSync::CloudSync(AppDatabase &database, std::shared_ptr<CloudApi> api, QString deviceId, CloudSyncStore store,
                     const Clock &clock)
    : m_db(&database), m_api(std::move(api)), m_deviceId(std::move(deviceId)), m_store(store), m_clock(&clock),
      m_adapters(makeSyncAdapters(m_deviceId, clock))
{
}

CloudSync::~CloudSync() = default;

// Null for a name that is no known collection. The enum value is the index, so makeSyncAdapters()
// must return one adapter per collection in enum order.
SyncAdapter *CloudSync::adapter(QStringView collection) const
{
    const auto known = cloudCollectionByName(collection);
    return known ? m_adapters[std::size_t(*known)].get() : nullptr;
}

// Called before anything of an answer is stored, so that a pass cut short here leaves the outbox
// and cursor as they were. Before start() there is no generation to compare and any answer passes.
void CloudSync::checkGeneration(std::int64_t answered) const
{
    if (m_generation && *m_generation != answered)
        throw NewGeneration{answered};
}

// With an unchanged mark only capture is switched on, and the outbox, revisions and cursor stay.
// Otherwise the bookkeeping is rebuilt from the local records in one transaction.
QCoro::Task<> CloudSync::start(std::int64_t generation, QString session)
{
    m_session = session;
    m_generation = generation;
    auto starting = m_db->transaction([this, generation, session](SqlSession &s) {
        const auto mark = CloudSyncStore::Sql::mark(s);
        const bool same = mark && mark->session == session && mark->generation == generation;
        // No mark at all counts as a change too, so a first run queues all shared local records.
        if (!same) {
            // Deletions waiting to be pushed have no local row to be queued from again: kept, so
            // that the deleted records do not come back from the cloud.
            const QList<SyncOutboxRow> waiting = CloudSyncStore::Sql::wholeOutbox(s);
            // The waiting rows have to be read before this, since it clears the bookkeeping they
            // are kept in.
            CloudSyncStore::Sql::reset(s);
            const auto keyOf = [](const QString &collection, const QString &scope, const QString &key) -> QString {
                // The separator keeps the parts apart: without it, scope "a" with key "bc" and
                // scope "ab" with key "c" would give the same text.
                return collection + u'\x1f' + scope + u'\x1f' + key;
            };
            QSet<QString> present;
            for (const auto &adapter : m_adapters) {
                const QString collection = valueName(adapter->collection());
                for (const SyncAdapter::Entry &entry : adapter->all(s)) {
                    // Entries outside the shared scopes count as present as well, though they are
                    // not queued, so that an old row for one is not mistaken for a deletion.
                    present.insert(keyOf(collection, entry.scope, entry.key));
                    if (isSharedScope(adapter->collection(), entry.scope))
                        CloudSyncStore::Sql::queue(s, {collection, entry.scope, entry.key, entry.changedAt});
                }
            }
            for (const SyncOutboxRow &row : waiting) {
                if (!present.contains(keyOf(row.collection, row.scope, row.recordKey)))
                    CloudSyncStore::Sql::queue(s, row);
            }
            // Cursor 0 makes the next pull read the data set from its beginning.
            CloudSyncStore::Sql::setMark(s, {session, generation, 0});
        }
        CloudSyncStore::Sql::setCapture(s, true);
        return !same;
    });
    const bool startedOver = co_await starting;
    if (startedOver)
        cloudSyncLog().info(u"Cloud sync starts over (generation "_s + QString::number(generation) + u')');
}

// The first caller runs the pass and publishes its outcome through a promise; callers arriving
// meanwhile await that future and get the same report or the same exception.
QCoro::Task<CloudSyncReport> CloudSync::sync()
{
    auto &running = flights();
    if (const auto it = running.constFind(m_db); it != running.constEnd()) {
        // Copied out of the map, because the entry is removed while this caller is still waiting.
        QFuture<CloudSyncReport> shared = *it;
        co_return co_await shared;
    }
    auto promise = std::make_shared<QPromise<CloudSyncReport>>();
    promise->start();
    // Nothing is awaited between the look-up above and this insert, so no other coroutine of the
    // same thread can start a second pass in between.
    running.insert(m_db, promise->future());
    const AppDatabase *db = m_db;
    std::exception_ptr error;
    std::optional<CloudSyncReport> report;
    try {
        auto work = pass();
        report = co_await work;
    } catch (...) {
        error = std::current_exception();
    }
    // Removed before the promise finishes: a waiter that resumes and calls sync() again then
    // starts a new pass instead of joining the ended one.
    running.remove(db);
    if (error) {
        promise->setException(error);
        promise->finish();
        std::rethrow_exception(error);
    }
    promise->addResult(*report);
    promise->finish();
    co_return CloudSyncReport(*report);
}

// Allows one change of generation per pass. The second try pushes everything start() queued again
// and pulls from cursor 0; a further change is reported as a failure, so that the pass cannot
// restart endlessly.
QCoro::Task<CloudSyncReport> CloudSync::pass()
{
    std::optional<std::int64_t> switched;
    try {
        auto work = pushAndPull();
        co_return co_await work;
    } catch (const NewGeneration &answer) {
        // Only noted here, since a coroutine may not await inside a catch handler; the restart
        // follows after it.
        switched = answer.generation;
    }
    auto restart = start(*switched, m_session);
    co_await restart;
    try {
        auto work = pushAndPull();
        co_return co_await work;
    } catch (const NewGeneration &answer) {
        throw UnexpectedFailure(u"The cloud replaced its data set twice in one pass (generation "_s
                                + QString::number(answer.generation) + u')');
    }
}

// Pushing first lets local edits reach the cloud before its records are written over them, and
// leaves the pull a mostly empty outbox to compare with.
QCoro::Task<CloudSyncReport> CloudSync::pushAndPull()
{
    auto pushing = push();
    CloudSyncReport report = co_await pushing;
    auto pulling = pull();
    report += co_await pulling;
    co_return report;
}

// Reads the outbox anew each round, so rows left in place, such as drafts to be retried with
// another base revision, are sent again in a later round. The round limit keeps rows that never
// settle from holding the pass forever.
QCoro::Task<CloudSyncReport> CloudSync::push()
{
    CloudSyncReport report;
    for (int round = 0; round < kMaxBatches; ++round) {
        auto preparing = m_db->run([this](SqlSession &s) {
            std::optional<Prepared> out(std::in_place);
            const auto rows = CloudSyncStore::Sql::outbox(s, kBatchRows);
            // Nothing returned means the outbox is empty and ends the loop; a returned but empty
            // batch means that the rows read were all dropped, and the next round reads on.
            if (rows.isEmpty())
                return std::optional<Prepared>();
            qsizetype units = 0;
            for (const SyncOutboxRow &row : rows) {
                SyncAdapter *target = adapter(row.collection);
                if (!target || !isSharedScope(target->collection(), row.scope)) {
                    // The cloud does not take such a row, and left in place it would be read again
                    // every round.
                    CloudSyncStore::Sql::dropChangesUpTo(s, row.collection, row.scope, row.recordKey, row.changedAt);
                    continue;
                }
                CloudChange change{row.collection, row.scope, row.recordKey, row.changedAt,
                                   target->read(s, row.scope, row.recordKey), std::nullopt};
                // The revision this edit was based on; 0 stands for a record with no stored cloud
                // revision.
                if (target->sendsBaseRevision())
                    change.baseRevision =
                        CloudSyncStore::Sql::revision(s, row.collection, row.scope, row.recordKey).value_or(0);
                units += change.data ? change.data->size() : 0;
                out->batch.append({row, std::move(change)});
                // Tested after the change is added, so a single oversized record still goes out.
                // With two records of 1,000,000 units, the first stays below 1,572,864, the second
                // brings the sum to 2,000,000, and both are sent before the batch closes.
                if (units >= kBatchUnits)
                    break;
            }
            return out;
        });
        const auto prepared = co_await preparing;
        if (!prepared)
            break;
        if (prepared->batch.isEmpty())
            continue;
        QList<CloudChange> changes;
        for (const auto &entry : prepared->batch)
            changes.append(entry.second);
        auto sending = m_api->push(changes);
        const CloudPushResult answer = co_await sending;
        checkGeneration(answer.generation);
        // Results belong to changes by position. When the answer is shorter, the remaining rows
        // are not touched and stay in the outbox.
        for (qsizetype i = 0; i < prepared->batch.size() && i < answer.results.size(); ++i) {
            const auto &[row, change] = prepared->batch[i];
            const CloudChangeResult &result = answer.results[i];
            auto status = result.status;
            // A stale change is settled by taking the cloud's record; without a readable one there
            // is nothing to take, and the change is dropped as invalid below.
            if (status == CloudChangeStatus::stale && (!result.record || result.record->unreadable))
                status = CloudChangeStatus::invalid;
            switch (status) {
            case CloudChangeStatus::applied: {
                auto settling = m_store.settle(row, result.revision.value_or(0));
                co_await settling;
                ++report.pushed;
                break;
            }
            case CloudChangeStatus::stale: {
                // Passing the row as the one being settled lets the cloud's record replace it even
                // if the row carries the later time.
                auto taking = take({*result.record}, std::nullopt, row);
                report += co_await taking;
                break;
            }
            case CloudChangeStatus::conflict: {
                auto resolving = resolveDraft(row, change, result.record);
                report += co_await resolving;
                break;
            }
            case CloudChangeStatus::forbidden:
            case CloudChangeStatus::invalid: {
                cloudSyncLog().warning(u"The cloud refused "_s + change.collection + u'/' + change.key + u": "_s
                              + valueName(status) + u' ' + result.message.value_or(QString()));
                // A refused change would be refused again each round, so it leaves the outbox
                // while the local record stays as it is.
                auto dropping = m_store.dropChange(row);
                co_await dropping;
                break;
            }
            }
        }
    }
    co_return report;
}

// Each page is stored in one transaction with its cursor, so a pull that breaks off resumes after
// the last page kept. Without a mark, meaning start() has not run for this database, nothing is
// pulled.
QCoro::Task<CloudSyncReport> CloudSync::pull()
{
    CloudSyncReport report;
    auto reading = m_store.mark();
    auto mark = co_await reading;
    if (!mark)
        co_return report;
    for (int round = 0; round < kMaxPages; ++round) {
        auto asking = m_api->pull(mark->cursor);
        const CloudPage page = co_await asking;
        checkGeneration(page.generation);
        const CloudSyncMark next{mark->session, mark->generation, page.cursor};
        auto taking = take(page.records, next, std::nullopt);
        report += co_await taking;
        mark = next;
        if (!page.more)
            break;
    }
    co_return report;
}

// Not a coroutine itself: it returns the transaction's task, so the arguments are moved into the
// closure, where they live on after this function has returned.
QCoro::Task<CloudSyncReport> CloudSync::take(QList<CloudRecord> records, std::optional<CloudSyncMark> mark,
                                             std::optional<SyncOutboxRow> settling)
{
    return m_db->transaction([this, records = std::move(records), mark = std::move(mark),
                              settling = std::move(settling)](SqlSession &s) { return takeOn(s, records, mark, settling); });
}

// Writes cloud records locally and keeps revisions, outbox and cursor in step with them; it must
// run inside a transaction. A record is skipped when its revision is already known or when a later
// local change waits for it.
CloudSyncReport CloudSync::takeOn(SqlSession &s, const QList<CloudRecord> &records,
                                  const std::optional<CloudSyncMark> &mark, const std::optional<SyncOutboxRow> &settling)
{
    CloudSyncReport report;
    // With capture on, these writes would be queued as local changes and sent back. The former
    // setting is restored at the end, not simply switched on.
    const bool capturing = CloudSyncStore::Sql::capturing(s);
    CloudSyncStore::Sql::setCapture(s, false);
    PendingChanges waiting(s, records.size());
    // While records turn out new here, each one's revision is stored ahead of its write (and
    // taken back when the record is refused): one statement instead of a look-up and a store.
    bool likelyNew = true;
    QList<SyncAdapter *> touched;
    for (const CloudRecord &record : records) {
        SyncAdapter *target = adapter(record.collection);
        if (!target || !isSharedScope(target->collection(), record.scope))
            continue;
        if (record.unreadable) {
            cloudSyncLog().warning(u"Skipped cloud record "_s + recordName(record) + u": its data is not text"_s);
            continue;
        }
        std::optional<std::int64_t> known;
        std::optional<SyncOutboxRow> pending;
        bool revisionStored = false;
        if (waiting.listed()) {
            pending = waiting.of(record);
            // Has to come before the revision is stored ahead, or a skipped record would leave a
            // revision behind that was never written. On equal times the cloud's record wins: a
            // change at 1500 gives way to a record at 1500, one at 1501 does not.
            if (pending && pending != settling && pending->changedAt > record.changedAt)
                continue;
            if (likelyNew
                && CloudSyncStore::Sql::addRevision(s, record.collection, record.scope, record.key, record.revision))
                revisionStored = true;
            else
                known = CloudSyncStore::Sql::revision(s, record.collection, record.scope, record.key);
        } else {
            std::tie(known, pending) =
                CloudSyncStore::Sql::revisionAndPendingChange(s, record.collection, record.scope, record.key);
        }
        // A record with a stored revision switches the shortcut off, and the next one without a
        // stored revision switches it on again.
        likelyNew = revisionStored || !known;
        // Also makes it harmless to meet a record twice, for instance when a page is read again.
        if (known && *known >= record.revision)
            continue;
        if (pending && pending != settling && pending->changedAt > record.changedAt)
            continue;
        try {
            target->write(s, record.scope, record.key, record.data);
        } catch (const InvalidInputFailure &refused) {
            // Otherwise the refused record would count as known, and the same revision would be
            // skipped if it were offered again.
            if (revisionStored)
                CloudSyncStore::Sql::dropRevision(s, record.collection, record.scope, record.key);
            cloudSyncLog().warning(u"Skipped cloud record "_s + recordName(record) + u": "_s + refused.message());
            continue;
        }
        if (!touched.contains(target))
            touched.append(target);
        if (!revisionStored)
            CloudSyncStore::Sql::setRevision(s, record.collection, record.scope, record.key, record.revision);
        if (pending) {
            // For a settled push, only changes up to the time that was sent go; a row stamped
            // later stays and is pushed in its turn.
            const std::int64_t upTo = settling ? settling->changedAt : record.changedAt;
            CloudSyncStore::Sql::dropChangesUpTo(s, record.collection, record.scope, record.key, upTo);
            waiting.dropUpTo(record, upTo);
        }
        report.collections.insert(target->collection());
        ++report.pulled;
    }
    // Runs once per adapter after the last record, not once per record, and still with capture
    // off.
    for (SyncAdapter *target : touched)
        target->finish(s);
    // In the same transaction as the records, so the cursor never moves past records that were not
    // stored.
    if (mark)
        CloudSyncStore::Sql::setMark(s, *mark);
    CloudSyncStore::Sql::setCapture(s, capturing);
    return report;
}

// Ends in one of three ways: the local draft is kept and pushed again on the cloud's revision, the
// cloud's draft is taken, or the cloud's is taken after local edits were saved as a new draft.
QCoro::Task<CloudSyncReport> CloudSync::resolveDraft(SyncOutboxRow row, CloudChange change,
                                                     std::optional<CloudRecord> record)
{
    if (!record) {
        // The cloud sent no record to compare with, so the row stays queued and its next push
        // carries base revision 0.
        auto retrying = m_store.setRevision(row.collection, row.scope, row.recordKey, 0);
        co_await retrying;
        co_return CloudSyncReport{};
    }
    const auto local = decodeCloudObject(change.data);
    const auto remote = decodeCloudObject(record->data);
    const bool localBusy = isBusyStatus(cloudTextOf(local, "status"));
    const bool remoteBusy = isBusyStatus(cloudTextOf(remote, "status"));
    // A busy draft without "claimedBy" counts as sent elsewhere too, as the empty text differs
    // from this device's id.
    const bool sentElsewhere = remoteBusy && cloudTextOf(remote, "claimedBy") != m_deviceId.toStdString();
    if (!sentElsewhere) {
        // Adopting the cloud's revision as base while the row stays queued lets the next push
        // replace the cloud's draft. That happens when either side is busy on this device or the
        // local edit is later: 2000 against 1500 retries, while 1500 against 1500 falls through
        // and takes the cloud's.
        if (remoteBusy || localBusy || change.changedAt > record->changedAt) {
            auto retrying = m_store.setRevision(row.collection, row.scope, row.recordKey, record->revision);
            co_await retrying;
            co_return CloudSyncReport{};
        }
    } else if (local && !localBusy && local->value("payload", Json()) != remote->value("payload", Json())) {
        // One copy per record revision sent elsewhere: an edit made while this conflict was
        // pushed meets the same revision again and updates the copy already kept.
        static const QUuid kCopies(u"3b0f6c2e-5d51-4a43-9d0e-7f1c8a2b6e10"_s);
        const QString id = QUuid::createUuidV5(kCopies, row.scope + u'/' + row.recordKey + u'/'
                                                            + QString::number(record->revision))
                               .toString(QUuid::WithoutBraces);
        const std::string now = m_clock->nowUtc().toIso8601().toStdString();
        Json copy = *local;
        // The payload is JSON held as text inside the draft's JSON, so it is decoded, given the
        // new id and written back as text. One that cannot be read becomes an object holding only
        // the id.
        auto payload = decodeCloudObject(copy.contains("payload") && copy["payload"].is_string()
                                        ? std::optional<QString>(QString::fromStdString(copy["payload"].get<std::string>()))
                                        : std::nullopt)
                           .value_or(Json::object());
        payload["id"] = id.toStdString();
        copy["id"] = id.toStdString();
        copy["status"] = "draft";
        copy["payload"] = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        // The copy starts as an unsent draft, so nothing tying the original to a submission,
        // document or claim may come along.
        copy["submissionId"] = nullptr;
        copy["documentUuid"] = nullptr;
        copy["createdAt"] = now;
        copy["updatedAt"] = now;
        copy.erase("claimedBy");
        const QString text = QString::fromStdString(copy.dump(-1, ' ', false, Json::error_handler_t::replace));
        SyncAdapter *drafts = m_adapters[std::size_t(CloudCollection::drafts)].get();
        // Saved before take() overwrites the original, so the edits exist in at least one place
        // throughout. Capture is not switched off here as it is in takeOn().
        auto keeping = m_db->run([drafts, scope = row.scope, id, text](SqlSession &s) { drafts->write(s, scope, id, text); });
        co_await keeping;
        cloudSyncLog().info(u"Kept edits of a draft another device sent as draft "_s + id);
    }
    auto taking = take({*record}, std::nullopt, row);
    co_return co_await taking;
}

// Pushes the drafts with their base revisions and returns normally once each was accepted. Drafts
// that lost to another device, or are unsettled after three attempts, are raised together at the
// end.
QCoro::Task<> CloudSync::claimDrafts(QString environmentKey, QStringList ids)
{
    if (!isSharedScope(CloudCollection::drafts, environmentKey))
        co_return;
    const QString drafts = valueName(CloudCollection::drafts);
    SyncAdapter *draftsAdapter = m_adapters[std::size_t(CloudCollection::drafts)].get();
    QStringList pending = ids;
    QStringList busy;
    for (int attempt = 0; attempt < 3 && !pending.isEmpty(); ++attempt) {
        const std::int64_t now = m_clock->now().millisSinceEpoch();
        using Claim = std::pair<std::optional<SyncOutboxRow>, CloudChange>;
        // Captures copies, because the list of pending ids is cleared and refilled while the
        // attempts go on.
        auto reading = m_db->run([=](SqlSession &s) {
            QList<Claim> out;
            for (const QString &id : pending) {
                const auto row = CloudSyncStore::Sql::pendingChange(s, drafts, environmentKey, id);
                // A draft without a waiting change is pushed all the same, stamped with the
                // current time, since the claim itself needs the cloud's answer.
                CloudChange change{drafts, environmentKey, id, row ? row->changedAt : now,
                                   draftsAdapter->read(s, environmentKey, id),
                                   CloudSyncStore::Sql::revision(s, drafts, environmentKey, id).value_or(0)};
                out.append({row, std::move(change)});
            }
            return out;
        });
        const QList<Claim> claims = co_await reading;
        QList<CloudChange> changes;
        bool neverShared = true;
        for (const Claim &claim : claims) {
            changes.append(claim.second);
            neverShared = neverShared && claim.second.baseRevision == 0;
        }
        std::optional<CloudPushResult> answer;
        try {
            auto sending = m_api->push(changes);
            answer = co_await sending;
        } catch (const Failure &) {
            // Base revision 0 throughout means that no cloud revision of these drafts is stored
            // here, so being offline does not block them. If even one has a revision, or on a
            // later attempt, the failure goes to the caller.
            if (attempt == 0 && neverShared && busy.isEmpty()) {
                cloudSyncLog().info(u"Cloud unreachable; drafts "_s + pending.join(u", "_s) + u" never shared"_s);
                co_return;
            }
            throw;
        }
        pending.clear();
        for (qsizetype i = 0; i < claims.size(); ++i) {
            const auto &[row, change] = claims[i];
            const CloudChangeResult *result = i < answer->results.size() ? &answer->results[i] : nullptr;
            const auto status = result ? std::optional(result->status) : std::nullopt;
            if (status == CloudChangeStatus::applied) {
                const std::int64_t revision = result->revision.value_or(0);
                // With a waiting change, its row is settled along with the revision; without one
                // there is only the revision to store.
                auto storing = row ? m_store.settle(*row, revision)
                                   : m_store.setRevision(drafts, environmentKey, change.key, revision);
                co_await storing;
            } else if (status == CloudChangeStatus::conflict || status == CloudChangeStatus::stale) {
                const auto &record = result->record;
                const bool ours =
                    record && cloudTextOf(decodeCloudObject(record->data), "claimedBy") == m_deviceId.toStdString();
                // A record not claimed by this device wins, a deletion included, since it carries
                // no "claimedBy". It is written locally at once, and the draft is reported instead
                // of retried.
                if (record && !ours) {
                    auto taking = take({*record}, std::nullopt, row);
                    co_await taking;
                    busy.append(change.key);
                } else {
                    // Either the cloud holds this device's own earlier claim or it sent no record;
                    // the next attempt uses that revision, or 0, as its base.
                    auto storing = m_store.setRevision(drafts, environmentKey, change.key, record ? record->revision : 0);
                    co_await storing;
                    pending.append(change.key);
                }
            } else {
                const QString reason = result ? result->message.value_or(valueName(result->status)) : u"no answer"_s;
                // Stops at the first refused or unanswered draft; claims stored earlier in this
                // loop remain.
                throw UnexpectedFailure(u"The cloud refused to reserve draft "_s + change.key + u": "_s + reason);
            }
        }
    }
    if (!busy.isEmpty() || !pending.isEmpty())
        throw DraftBusyFailure(u"Changed or being sent on another device"_s, busy + pending);
}

} // namespace ravlo
