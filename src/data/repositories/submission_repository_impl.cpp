/*
 * Sends documents through the API client and reads, writes and watches the local submission
 * records in the database. fromRow turns a row into a record for the lookups and the watches, and
 * kUpsertSubmission is the one statement that writes records, used by saveLocal and
 * settleInterrupted. The network calls and the local records are separate: submit stores nothing,
 * so the caller has to save the result. The watches keep their state in a shared object owned by
 * the function handed to the database, not by the repository.
 */
#include "data/repositories/submission_repository_impl.h"

#include "core/errors/failure.h"
#include "data/local/database/app_database.h"
#include "data/local/database/kept_list.h"
#include "data/local/database/sql_session.h"
#include "data/local/local_codecs.h"
#include "data/remote/eta_api_client.h"
#include "data/repositories/submission_highlights_source.h"

#include <map>
#include <unordered_map>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString kSubmissionColumns =
    u"id, submission_id, env, submitted_at, overall_status, documents_json, last_checked_at, tracking_error"_s;
// Equal times in the order written, as the watch keeps them.
const QString kSelectSubmissionsByEnv =
    u"SELECT "_s + kSubmissionColumns + u", rowid FROM submissions WHERE env = ? ORDER BY submitted_at DESC, rowid"_s;
// Must select the same columns as the list statement, because watchLocal decodes the rows of both
// with one function.
const QString kSelectSubmissionByRowId = u"SELECT "_s + kSubmissionColumns + u", rowid FROM submissions WHERE rowid = ?"_s;
const QString kSelectSubmissionById = u"SELECT "_s + kSubmissionColumns + u" FROM submissions WHERE id = ?"_s;
// The time window is applied after reading: stored times are compared as instants, not as text. The
// text only rules out the rows of days well before the window (a stored time starts with its date,
// and its offset, if any, moves it by less than a day), so that old rows are never decoded.
const QString kSelectCandidates = u"SELECT "_s + kSubmissionColumns
    + u" FROM submissions WHERE env = ? AND submission_id IS NOT NULL AND from_cloud = 0 AND submitted_at >= ?"_s;

// from_cloud is left out: a new row takes its default, an existing row keeps its value.
const QString kUpsertSubmission =
    u"INSERT INTO submissions (id, submission_id, env, submitted_at, overall_status, documents_json, "
    "last_checked_at, tracking_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET submission_id = excluded.submission_id, env = excluded.env, "
    "submitted_at = excluded.submitted_at, overall_status = excluded.overall_status, "
    "documents_json = excluded.documents_json, last_checked_at = excluded.last_checked_at, "
    "tracking_error = excluded.tracking_error"_s;

using ListKey = SubmissionListKey;

std::optional<DateTime> toUtc(const std::optional<DateTime> &value)
{
    if (!value)
        return std::nullopt;
    return value->toUtc();
}

} // namespace

SubmissionRepositoryImpl::SubmissionRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client,
                                                   const Clock &clock)
    : m_db(db), m_client(std::move(client)), m_clock(clock)
{
}

EtaApiClient &SubmissionRepositoryImpl::requireClient() const
{
    if (!m_client)
        throw NotConfiguredFailure::instance();
    return *m_client;
}

// Reads columns by name, so it also serves statements that select rowid in addition.
LocalSubmission SubmissionRepositoryImpl::fromRow(const SqlRow &row)
{
    LocalSubmission s;
    s.id = row.text("id");
    s.submissionId = row.optText("submission_id");
    s.environmentKey = row.text("env");
    s.submittedAt = row.dateTime("submitted_at");
    s.overallStatus = LocalCodecs::submissionStatusFromName(row.optText("overall_status"));
    s.documents = LocalCodecs::documentsFromJson(row.text("documents_json"));
    s.lastCheckedAt = row.optDateTime("last_checked_at");
    s.trackingError = row.optText("tracking_error");
    return s;
}

QCoro::Task<SubmissionResult> SubmissionRepositoryImpl::submit(QByteArray body)
{
    // Thrown inside the coroutine, the failure for a missing client reaches the caller when the
    // task is awaited.
    EtaApiClient &client = requireClient();
    co_return co_await client.submitDocuments(std::move(body));
}

QCoro::Task<SubmissionStatusInfo> SubmissionRepositoryImpl::fetchStatus(QString submissionId)
{
    EtaApiClient &client = requireClient();
    co_return co_await client.submission(std::move(submissionId));
}

QCoro::Task<> SubmissionRepositoryImpl::saveLocal(LocalSubmission submission)
{
    // Stored in UTC so that the times of all rows read and order alike.
    SqlArgs args{submission.id,
                 submission.submissionId,
                 submission.environmentKey,
                 submission.submittedAt.toUtc(),
                 valueName(submission.overallStatus),
                 LocalCodecs::documentsToJson(submission.documents),
                 toUtc(submission.lastCheckedAt),
                 submission.trackingError};
    co_await m_db.execute(kUpsertSubmission, std::move(args));
}

QCoro::Task<std::optional<LocalSubmission>> SubmissionRepositoryImpl::findLocal(QString localId)
{
    SqlArgs args{std::move(localId)};
    co_return co_await m_db.selectOne(kSelectSubmissionById, std::move(args), &fromRow);
}

QCoro::Task<QList<LocalSubmission>> SubmissionRepositoryImpl::pendingLocal(QString environmentKey)
{
    // Two limits are derived from one reading of the clock. If now is the 10th at 12:00, the exact
    // limit is the 8th at 12:00 and the text limit is the date of the 7th, one day earlier to
    // allow for offsets in stored times.
    const DateTime windowStart = m_clock.nowUtc().addSecs(-trackingWindowSecs);
    const std::int64_t lowerBound = windowStart.microsSinceEpoch();
    const DateTime::Fields dayBefore = windowStart.addSecs(-86'400).fields();
    // The zero padding matters because SQLite compares this as text: without it, month 5 would
    // sort after month 10. A stored time on the limit's own day is longer than the bare date and
    // so passes the >= test.
    const QString earliestDate = u"%1-%2-%3"_s.arg(dayBefore.year, 4, 10, QChar(u'0'))
                                     .arg(dayBefore.month, 2, 10, QChar(u'0'))
                                     .arg(dayBefore.day, 2, 10, QChar(u'0'));
    SqlArgs args{std::move(environmentKey), earliestDate};
    const QList<LocalSubmission> candidates = co_await m_db.select(kSelectCandidates, std::move(args), &fromRow);
    QList<LocalSubmission> pending;
    for (const LocalSubmission &s : candidates) {
        // Strictly later, so a submission sent exactly 48 hours ago is out.
        if (s.submittedAt.microsSinceEpoch() > lowerBound && s.isTracking())
            pending.append(s);
    }
    co_return pending;
}

// Finds drafts still marked as submitting, with no record that mentions them and no send in
// progress according to inFlight. It writes records of unknown status for them, marks the drafts
// as unknown too, and returns the new records. A draft that already has a record, or is in flight,
// keeps its status.
QCoro::Task<QList<LocalSubmission>> SubmissionRepositoryImpl::settleInterrupted(QString environmentKey,
                                                                               QStringList inFlight,
                                                                               QString message)
{
    // Already in UTC, so the records can be written without the conversion that saveLocal makes.
    // All records and drafts settled in one call share this time.
    const DateTime now = m_clock.nowUtc();
    // Everything is captured by copy and nothing through this, so the work does not depend on the
    // repository or on the arguments staying alive.
    auto settling = m_db.transaction([environmentKey, inFlight, message, now](SqlSession &s) {
        struct Stuck
        {
            QString id;
            QString internalId;
            QString savedAt;
        };
        // The sorting puts drafts with the same change time next to each other, which the grouping
        // below needs because it compares only with the previous group. The cast gives the time as
        // stored text, so equality is exact.
        const QList<Stuck> stuck = s.select(
            u"SELECT id, internal_id, CAST(updated_at AS TEXT) FROM drafts WHERE env = ? AND status = 'submitting' "
            "ORDER BY updated_at, rowid"_s,
            {environmentKey}, [](const SqlRow &r) { return Stuck{r.text(0), r.text(1), r.text(2)}; });
        QList<LocalSubmission> recorded;
        if (stuck.isEmpty())
            return recorded;
        QSet<QString> covered;
        const QList<QString> documents = s.select(u"SELECT documents_json FROM submissions WHERE env = ?"_s,
                                                  {environmentKey}, [](const SqlRow &r) { return r.text(0); });
        for (const QString &text : documents) {
            // Caught per record, so one that cannot be decoded does not abort the whole
            // transaction.
            try {
                for (const LocalSubmissionDocument &d : LocalCodecs::documentsFromJson(text)) {
                    if (d.draftId)
                        covered.insert(*d.draftId);
                }
            } catch (const std::exception &) {
                // An unreadable record covers nothing.
            }
        }
        QString group;
        for (const Stuck &draft : stuck) {
            if (covered.contains(draft.id) || inFlight.contains(draft.id))
                continue;
            // Change times T1, T1, T2 give two records, with two documents and one. The isEmpty
            // test makes the first uncovered draft open a record whatever its time is, so last()
            // below has an element to refer to.
            if (recorded.isEmpty() || draft.savedAt != group) {
                group = draft.savedAt;
                LocalSubmission submission;
                submission.id = newLocalId();
                submission.environmentKey = environmentKey;
                submission.submittedAt = now;
                submission.overallStatus = SubmissionStatus::unknown;
                submission.trackingError = message;
                recorded.append(submission);
            }
            // The draft's id is stored with the document; that is how a later call recognises the
            // draft as covered.
            recorded.last().documents.append(LocalSubmissionDocument{draft.internalId.trimmed(),
                                                                     LocalDocumentState::unknown, std::nullopt,
                                                                     std::nullopt, draft.id, std::nullopt});
            // Overwrites updated_at, the value the groups are formed by; this works because
            // savedAt was read for all drafts beforehand.
            s.execute(u"UPDATE drafts SET status = 'unknown', last_error = ?, updated_at = ? WHERE id = ?"_s,
                      {message, now, draft.id});
        }
        // Written only after the loop, when each record has all its documents. Being in the same
        // transaction as the draft updates, records and new draft states are stored together or
        // not at all.
        for (const LocalSubmission &submission : recorded) {
            s.execute(kUpsertSubmission, {submission.id, submission.submissionId, submission.environmentKey,
                                submission.submittedAt, valueName(submission.overallStatus),
                                LocalCodecs::documentsToJson(submission.documents), std::optional<DateTime>(),
                                submission.trackingError});
        }
        return recorded;
    });
    co_return co_await settling;
}

WatchStream<QList<LocalSubmission>> SubmissionRepositoryImpl::watchLocal(QString environmentKey)
{
    // A tracked submission's new state changes one row: only the changed rows are decoded.
    using Kept = KeptList<ListKey, LocalSubmission>;
    auto kept = std::make_shared<Kept>(
        u"submissions"_s, kSelectSubmissionsByEnv, SqlArgs{environmentKey}, kSelectSubmissionByRowId,
        [env = environmentKey.toUtf8()](const SqlRow &row) -> std::optional<Kept::Entry> {
            // The lookup by rowid is not limited to an environment, so a changed row of another
            // one has to be turned away here.
            if (row.bytes(row.indexOf(u"env")) != QByteArrayView(env))
                return std::nullopt;
            const std::int64_t rowId = row.integer(u"rowid");
            // The key must order rows as the list statement does, by submitted_at text descending
            // and then rowid; otherwise a changed row would land in a different place than a full
            // read gives it.
            return Kept::Entry{rowId,
                               {row.bytes(row.indexOf(u"submitted_at")).value_or(QByteArrayView()).toByteArray(), rowId},
                               SubmissionRepositoryImpl::fromRow(row)};
        });
    // The captured pointer keeps the list alive between runs. Each call of watchLocal makes its
    // own, so watches share no state.
    auto body = [kept](SqlSession &session) { return kept->refresh(session); };
    return m_db.watchWith(kSelectSubmissionsByEnv, std::move(body));
}

WatchStream<SubmissionHighlights> SubmissionRepositoryImpl::watchHighlights(QString environmentKey, int newest)
{
    auto source = std::make_shared<SubmissionHighlightsSource>(std::move(environmentKey), newest);
    auto body = [source](SqlSession &session) { return source->refresh(session); };
    // The statement passed here only names the table to follow; the rows come from the queries
    // that refresh runs itself.
    return m_db.watchWith(SubmissionHighlightsSource::followed(), std::move(body));
}

WatchStream<std::optional<LocalSubmission>> SubmissionRepositoryImpl::watchOne(QString localId)
{
    SqlArgs args{std::move(localId)};
    return m_db.watchOne(kSelectSubmissionById, std::move(args), &fromRow);
}

} // namespace ravlo
