/*
 * Keeps the newest submissions of one environment and all its refused ones up to date between runs
 * of a watch. refresh either rebuilds both sets with readAll or applies the changed rows one by
 * one through follow, then copies them into the result. Both sets are ordered by the key that
 * keyOf takes from the raw row, which must sort exactly as the SQL does. m_refusedKeys leads from
 * a rowid to the key under which m_refused holds that row, so the two maps must change together.
 */
#include "data/repositories/submission_highlights_source.h"

#include "data/local/database/sql_session.h"
#include "data/repositories/submission_repository_impl.h"

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

const QString kHighlightColumns =
    u"id, submission_id, env, submitted_at, overall_status, documents_json, last_checked_at, tracking_error, rowid"_s;
// The order is picked over rowids and keys alone, so that only the rows shown are read whole.
const QString kNewestHighlights = u"SELECT "_s + kHighlightColumns
    + u" FROM submissions WHERE rowid IN (SELECT rowid FROM submissions WHERE env = ? "
      "ORDER BY submitted_at DESC, rowid LIMIT ?) ORDER BY submitted_at DESC, rowid"_s;
// Only the rows whose text names the state are decoded; decoding tells whether a document has it.
const QString kMaybeRefused =
    u"SELECT "_s + kHighlightColumns + u" FROM submissions WHERE env = ? AND documents_json LIKE '%notAccepted%'"_s;
const QString kByRowId = u"SELECT "_s + kHighlightColumns + u" FROM submissions WHERE rowid = ?"_s;

// Repeats the text filter of kMaybeRefused for a single row. The word may also stand elsewhere in
// the JSON, so a hit still needs isRefused on the decoded submission.
bool namesRefusal(const SqlRow &row)
{
    const std::optional<QByteArrayView> text = row.bytes(row.indexOf(u"documents_json"));
    return text && text->contains("notAccepted");
}

} // namespace

// m_env is converted from the member, not from the parameter, which has been moved from by then;
// this relies on m_environmentKey being declared first.
SubmissionHighlightsSource::SubmissionHighlightsSource(QString environmentKey, int newest)
    : m_environmentKey(std::move(environmentKey)), m_env(m_environmentKey.toUtf8()), m_newest(newest)
{
}

const QString &SubmissionHighlightsSource::followed()
{
    static const QString sql = u"SELECT rowid FROM submissions"_s;
    return sql;
}

SubmissionHighlightsSource::Key SubmissionHighlightsSource::keyOf(const SqlRow &row)
{
    // Copies the bytes, because the key outlives the row. The stored text is taken undecoded, so
    // the comparison sees what SQLite sorts.
    return {row.bytes(row.indexOf(u"submitted_at")).value_or(QByteArrayView()).toByteArray(), row.integer(u"rowid")};
}

SubmissionHighlights SubmissionHighlightsSource::refresh(SqlSession &session)
{
    // Cleared for the length of the run and set again only at the end. If reading throws halfway,
    // the next run finds it false and rebuilds everything instead of building on half-updated
    // sets.
    const bool trusted = std::exchange(m_complete, false);
    // data_version moves when another connection commits, whose changes no list of changed rows holds.
    const std::optional<std::int64_t> version = session.selectInteger(u"PRAGMA data_version"_s);
    // A null pointer, as on the first run, leads to the full read.
    const QSet<std::int64_t> *changed =
        trusted && version == m_dataVersion ? session.changedRows(u"submissions"_s) : nullptr;
    m_dataVersion = version;
    if (!changed) {
        readAll(session);
    } else {
        bool newestKnown = true;
        // Once follow returns false it stays false for the remaining rows, which still update the
        // refused ones; the newest rows are then read once, after the loop.
        for (const std::int64_t rowId : *changed)
            newestKnown = follow(session, rowId, newestKnown);
        if (!newestKnown)
            readNewest(session);
    }
    SubmissionHighlights highlights;
    highlights.newest.reserve(qsizetype(m_newestRows.size()));
    for (const Row &row : m_newestRows)
        highlights.newest.append(row.submission);
    highlights.refused.reserve(qsizetype(m_refused.size()));
    for (const auto &entry : m_refused)
        highlights.refused.append(entry.second);
    m_complete = true;
    return highlights;
}

void SubmissionHighlightsSource::readAll(SqlSession &session)
{
    m_refused.clear();
    m_refusedKeys.clear();
    session.forEachRow(kMaybeRefused, {m_environmentKey}, [&](const SqlRow &row) {
        LocalSubmission submission = SubmissionRepositoryImpl::fromRow(row);
        if (!isRefused(submission))
            return;
        Key key = keyOf(row);
        // The key is copied here before the next line moves it away.
        m_refusedKeys[key.rowId] = key;
        m_refused.insert_or_assign(std::move(key), std::move(submission));
    });
    readNewest(session);
}

void SubmissionHighlightsSource::readNewest(SqlSession &session)
{
    m_newestRows.clear();
    session.forEachRow(kNewestHighlights, {m_environmentKey, m_newest}, [&](const SqlRow &row) {
        // Rows arrive in key order, so the vector is sorted, as the search in follow requires.
        m_newestRows.push_back(Row{keyOf(row), SubmissionRepositoryImpl::fromRow(row)});
    });
}

bool SubmissionHighlightsSource::follow(SqlSession &session, std::int64_t rowId, bool newestKnown)
{
    // The old entry goes first, under its old key, since submitted_at may have changed. A deleted
    // row matches nothing below and so stays out.
    if (const auto found = m_refusedKeys.find(rowId); found != m_refusedKeys.end()) {
        m_refused.erase(found->second);
        m_refusedKeys.erase(found);
    }
    // The newest rows stay the first of the list as long as no row leaves them for a place unknown.
    const bool wholeList = qsizetype(m_newestRows.size()) < m_newest; // they hold every row
    const auto shown = std::find_if(m_newestRows.begin(), m_newestRows.end(),
                                    [rowId](const Row &row) { return row.key.rowId == rowId; });
    const bool wasShown = shown != m_newestRows.end();
    // Removed before the comparison below, so that the row's own old place does not count as the
    // end of the list.
    if (newestKnown && wasShown)
        m_newestRows.erase(shown);
    // With m_newest 5 and five rows shown, a shown row that moves behind the remaining four may
    // belong after a sixth row not held here, so the list must be read again. With only three
    // shown, no such row exists and any place is known.
    bool placed = !wasShown || wholeList;
    session.forEachRow(kByRowId, {rowId}, [&](const SqlRow &row) {
        if (row.bytes(row.indexOf(u"env")) != QByteArrayView(m_env))
            return;
        Key key = keyOf(row);
        const bool refused = namesRefusal(row);
        const bool before = !m_newestRows.empty() && key < m_newestRows.back().key;
        const bool enters = newestKnown && (wholeList || before);
        // Neither set takes the row, so it is not decoded.
        if (!enters && !refused)
            return;
        LocalSubmission submission = SubmissionRepositoryImpl::fromRow(row);
        if (enters) {
            const auto at = std::upper_bound(m_newestRows.begin(), m_newestRows.end(), key,
                                             [](const Key &k, const Row &r) { return k < r.key; });
            m_newestRows.insert(at, Row{key, submission});
            // A new row entering a full list of five makes six, and the last one drops out. A
            // shown row that comes back makes four into five again.
            if (qsizetype(m_newestRows.size()) > m_newest)
                m_newestRows.pop_back();
            placed = true;
        }
        if (refused && isRefused(submission)) {
            m_refusedKeys[rowId] = key;
            m_refused.insert_or_assign(std::move(key), std::move(submission));
        }
    });
    return newestKnown && placed;
}

} // namespace ravlo
