/*
 * Searches, reads and changes documents through the authority's client and keeps the results in
 * the table cached_documents as a fallback for a failing network. A search stores summaries, and
 * fetched details are added to the same row as JSON, so the row has to exist before the details
 * are written. Status counts are held only in memory, in the state the coroutines share, and are
 * dropped after a successful rejection or cancellation. In searches, details and counts only a
 * NetworkFailure leads to the fallback; other failures reach the caller.
 */
#include "data/repositories/document_repository_impl.h"

#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "core/logging/logger.h"
#include "data/local/database/app_database.h"
#include "data/local/database/sql_session.h"
#include "data/local/local_codecs.h"
#include "data/remote/eta_api_client.h"
#include "data/remote/eta_mappers.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &documentRepositoryLog()
{
    return Logger::get(u"Documents");
}

// Fetched details survive a later search: the conflict update leaves details_json and
// details_fetched_at alone.
const QString kUpsertSummary =
    u"INSERT INTO cached_documents (env, uuid, internal_id, status, type_name, issuer_id, issuer_name, "
    "receiver_id, receiver_name, date_time_issued, date_time_received, summary_json, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(env, uuid) DO UPDATE SET internal_id = excluded.internal_id, status = excluded.status, "
    "type_name = excluded.type_name, issuer_id = excluded.issuer_id, issuer_name = excluded.issuer_name, "
    "receiver_id = excluded.receiver_id, receiver_name = excluded.receiver_name, "
    "date_time_issued = excluded.date_time_issued, date_time_received = excluded.date_time_received, "
    "summary_json = excluded.summary_json, updated_at = excluded.updated_at"_s;

// Times are stored in UTC and the bounds of a cached search are converted too, so that both sides
// of the SQL comparison have the same offset.
std::optional<DateTime> utc(const std::optional<DateTime> &value)
{
    return value ? std::optional<DateTime>(value->toUtc()) : std::nullopt;
}

// A filter of blanks counts as no filter, and " A-1 " filters for "A-1".
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Brings parsed JSON, text and bytes to one kind of reader, so that the callers need not know how
// the body arrived. None means that no reader could be made from it.
std::optional<JsonReader> readerOf(const HttpResponse::Body &body)
{
    if (const auto *json = std::get_if<nlohmann::ordered_json>(&body))
        return JsonReader::tryFrom(*json);
    if (const auto *text = std::get_if<QString>(&body))
        return JsonReader::tryFrom(*text);
    const QByteArray &bytes = std::get<QByteArray>(body);
    return JsonReader::tryFromUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Missing content and content with an empty list both count as having no lines, which is what
// makes fetchDetails ask for the raw document.
bool hasLines(const DocumentDetails &details)
{
    return details.content && !details.content->lines.isEmpty();
}

// Describes a value for the log without writing out its content: at most the length and first
// visible character of a text, or the first eight keys of an object. The length includes blanks,
// so " {}" gives "text of 3 characters starting with '{'".
QString shapeOf(const JsonReader::Json *value)
{
    if (!value || value->is_null())
        return u"none"_s;
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>());
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return u"empty text"_s;
        return u"text of "_s + QString::number(text.size()) + u" characters starting with '"_s + trimmed.at(0)
            + u"'"_s;
    }
    if (value->is_object()) {
        QStringList keys;
        for (auto it = value->begin(); it != value->end() && keys.size() < 8; ++it)
            keys.append(QString::fromStdString(it.key()));
        return u"an object with keys "_s + keys.join(u", "_s);
    }
    if (value->is_array())
        return u"a list"_s;
    if (value->is_boolean())
        return u"a boolean"_s;
    if (value->is_number())
        return u"a number"_s;
    return u"another value"_s;
}

DocumentSummary documentSummaryFromRow(const SqlRow &row)
{
    return LocalCodecs::summaryFromJson(row.text(0));
}

// statusCounts makes one request for each of these. offlineCounts does not use the list: it
// reports whichever stored status names it recognises.
const QList<DocumentStatus> kCountedStatuses{DocumentStatus::valid, DocumentStatus::invalid,
                                             DocumentStatus::submitted, DocumentStatus::cancelled,
                                             DocumentStatus::rejected};

} // namespace

struct DocumentRepositoryImpl::State
{
    AppDatabase &db;
    std::shared_ptr<EtaApiClient> api;
    QString env;
    const Clock &clock;
    // Filled by statusCounts and emptied by dropCountsAfter. Because it changes, the shared state
    // is not const; tasks under way see each other's updates to it.
    std::optional<StatusCounts> counts;

    EtaApiClient &requireApi() const
    {
        if (!api)
            throw NotConfiguredFailure::instance();
        return *api;
    }
};

DocumentRepositoryImpl::DocumentRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> api,
                                               QString environmentKey, const Clock &clock)
    : m_state(std::make_shared<State>(State{db, std::move(api), std::move(environmentKey), clock, std::nullopt}))
{
}

QString DocumentRepositoryImpl::containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar c : text) {
        // The backslash is escaped as well, because it is the escape character named in the LIKE
        // clause. The text 50%_a becomes %50\%\_a%, which finds those characters literally
        // anywhere in the value.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

QCoro::Task<> DocumentRepositoryImpl::cacheSummaries(StatePtr state, QList<DocumentSummary> summaries)
{
    // All rows of one answer get the same updated_at.
    const SqlValue now = state->clock.nowUtc();
    QList<SqlArgs> rows;
    for (const DocumentSummary &s : summaries) {
        // Rows are identified by env and uuid, so documents without a uuid would overwrite one
        // another in a single row.
        if (s.uuid.isEmpty())
            continue;
        // The values are bound by position: their order must match the column list of
        // kUpsertSummary, thirteen in all.
        rows.append(SqlArgs{state->env, s.uuid, s.internalId, valueName(s.status), s.typeName, s.issuerId,
                            s.issuerName, s.receiverId, s.receiverName, utc(s.dateTimeIssued),
                            utc(s.dateTimeReceived), LocalCodecs::summaryToJson(s), now});
    }
    if (rows.isEmpty())
        co_return;
    // One transaction stores the whole page or nothing of it, and the callable owns the rows it
    // writes.
    auto body = [rows = std::move(rows)](SqlSession &session) {
        for (const SqlArgs &args : rows)
            session.execute(kUpsertSummary, args);
    };
    co_await state->db.transaction(std::move(body));
}

DocumentRepositoryImpl::CachedMatchesStatement
DocumentRepositoryImpl::cachedMatchesStatement(const QString &environmentKey, const DocumentQuery &query)
{
    // Column names are fixed here; every value, the user's texts included, is bound.
    const QString dateColumn =
        query.dateField == DateFilterField::issue ? u"date_time_issued"_s : u"date_time_received"_s;
    // Both bounds are inclusive, and the column chosen above is used for both.
    QString sql = u"SELECT summary_json FROM cached_documents WHERE env = ? AND "_s + dateColumn + u" >= ? AND "_s
        + dateColumn + u" <= ?"_s;
    // Placeholders are filled by position, so every condition added below must append its values
    // in the same order as its question marks.
    SqlArgs args{environmentKey, query.dateFrom.toUtc(), query.dateTo.toUtc()};
    if (query.status) {
        sql += u" AND status = ?"_s;
        args.append(valueName(*query.status));
    }
    if (query.documentType) {
        sql += u" AND type_name = ?"_s;
        args.append(code(*query.documentType).toLower());
    }
    if (const auto internalId = trimmedOrNone(query.internalId)) {
        // The internal id matches anywhere in the stored value, unlike the uuid and the
        // counterparty, which have to be equal.
        sql += u" AND internal_id LIKE ? ESCAPE '\\'"_s;
        args.append(containsPattern(*internalId));
    }
    if (const auto uuid = trimmedOrNone(query.uuid)) {
        sql += u" AND uuid = ?"_s;
        args.append(*uuid);
    }
    if (const auto counterparty = trimmedOrNone(query.counterpartyId)) {
        // The counterparty may be the receiver or the issuer, depending on who sent the document,
        // so the same value is bound twice.
        sql += u" AND (receiver_id = ? OR issuer_id = ?)"_s;
        args.append(*counterparty);
        args.append(*counterparty);
    }
    // Sorting by the time of receipt comes before the limit, so the oldest matches are the ones
    // cut off, even when the filter is on the issue date.
    sql += u" ORDER BY date_time_received DESC LIMIT "_s + QString::number(kOfflineLimit);
    return {std::move(sql), std::move(args)};
}

QCoro::Task<QList<DocumentSummary>> DocumentRepositoryImpl::cachedMatches(DocumentQuery query)
{
    return cachedMatches(m_state, std::move(query));
}

QCoro::Task<QList<DocumentSummary>> DocumentRepositoryImpl::cachedMatches(StatePtr state, DocumentQuery query)
{
    CachedMatchesStatement statement = cachedMatchesStatement(state->env, query);
    co_return co_await state->db.select(std::move(statement.sql), std::move(statement.args), &documentSummaryFromRow);
}

QCoro::Task<DocumentPage> DocumentRepositoryImpl::search(DocumentQuery query, DocumentSearchOptions options)
{
    return search(m_state, std::move(query), std::move(options));
}

QCoro::Task<DocumentPage> DocumentRepositoryImpl::search(StatePtr state, DocumentQuery query,
                                                         DocumentSearchOptions options)
{
    // Without a client the search fails here, before the cache is considered.
    EtaApiClient &api = state->requireApi();
    std::exception_ptr offline;
    try {
        DocumentPage page = co_await api.searchDocuments(query, options.continuationToken);
        // The summaries are stored before the page is returned, so a failure of the database fails
        // the search too.
        co_await cacheSummaries(state, page.documents);
        co_return page;
    } catch (const NetworkFailure &) {
        // A token asks for a later page. The cached matches are one list without pages and could
        // repeat what the caller already has, so the failure is passed on.
        if (options.continuationToken)
            throw;
        // The cache query must be awaited, which a catch handler does not allow. The failure is
        // kept and thrown again if nothing is cached.
        offline = std::current_exception();
    }
    QList<DocumentSummary> cached = co_await cachedMatches(state, query);
    if (cached.isEmpty())
        std::rethrow_exception(offline);
    documentRepositoryLog().info(u"Offline: showing "_s + QString::number(cached.size()) + u" cached documents"_s);
    DocumentPage page;
    page.documents = std::move(cached);
    // Tells the caller that the list comes from the cache and may be older or shorter than the
    // authority's.
    page.offline = true;
    co_return page;
}

QCoro::Task<std::optional<DocumentDetails>> DocumentRepositoryImpl::cachedDetails(QString uuid)
{
    return cachedDetails(m_state, std::move(uuid));
}

QCoro::Task<std::optional<DocumentDetails>> DocumentRepositoryImpl::cachedDetails(StatePtr state, QString uuid)
{
    SqlArgs args{state->env, std::move(uuid)};
    // The column numbers follow the SELECT below: 0 is the summary, 1 the details, 2 their time
    // and 3 the uuid.
    const auto readRow = [](const SqlRow &row) -> std::optional<DocumentDetails> {
        const std::optional<QString> stored = row.optText(1);
        if (stored) {
            // Text that is not JSON at all is a broken row: its decoding error reaches the caller.
            const QByteArray bytes = stored->toUtf8();
            const auto json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
            const std::optional<JsonReader> reader = JsonReader::tryFrom(json);
            if (!reader)
                return std::nullopt;
            DocumentDetails details = EtaMappers::documentDetails(reader, row.text(3));
            // Set only when full details are stored. The method details relies on this to tell
            // them from a bare summary.
            details.cachedAt = row.optDateTime(2);
            return details;
        }
        // A search stored this row but its details were never fetched. The summary alone is
        // returned without `cachedAt`, so it never counts as fresh but can still be shown offline.
        DocumentDetails details;
        details.summary = LocalCodecs::summaryFromJson(row.text(0));
        return details;
    };
    // The outer optional says whether a row exists, the inner one whether its details could be
    // read. Both cases end as none for the caller.
    const std::optional<std::optional<DocumentDetails>> found = co_await state->db.selectOne(
        u"SELECT summary_json, details_json, details_fetched_at, uuid FROM cached_documents "
        "WHERE env = ? AND uuid = ?"_s,
        std::move(args), readRow);
    if (!found)
        co_return std::nullopt;
    co_return std::optional<DocumentDetails>(*found);
}

QCoro::Task<DocumentDetails> DocumentRepositoryImpl::details(QString uuid, DocumentDetailsOptions options)
{
    return details(m_state, std::move(uuid), options);
}

QCoro::Task<DocumentDetails> DocumentRepositoryImpl::details(StatePtr state, QString uuid,
                                                             DocumentDetailsOptions options)
{
    if (!options.refresh) {
        const std::optional<DocumentDetails> cached = co_await cachedDetails(state, uuid);
        // A summary without details has no `cachedAt` and is passed over. The comparison is
        // strict: details exactly as old as the lifetime are fetched again.
        if (cached && cached->cachedAt
            && state->clock.nowUtc().isBefore(cached->cachedAt->addSecs(kDetailsLifetimeSecs)))
            co_return DocumentDetails(*cached);
    }
    state->requireApi();
    std::exception_ptr offline;
    try {
        DocumentDetails fresh = co_await fetchDetails(state, uuid);
        co_return fresh;
    } catch (const NetworkFailure &) {
        offline = std::current_exception();
    }
    // After a network failure age no longer matters: expired details or a bare summary are
    // returned, and the failure is thrown only if there is neither. The cache is read here also
    // when `refresh` skipped it above.
    std::optional<DocumentDetails> cached = co_await cachedDetails(state, uuid);
    if (!cached)
        std::rethrow_exception(offline);
    co_return DocumentDetails(*cached);
}

QCoro::Task<DocumentDetails> DocumentRepositoryImpl::fetchDetails(StatePtr state, QString uuid)
{
    const HttpResponse::Body body = co_await state->requireApi().documentDetailsJson(uuid);
    const std::optional<JsonReader> answer = readerOf(body);
    if (!answer)
        throw UnexpectedFailure(u"Empty document"_s);
    // A copy of the answer, which may be completed with the raw document below and is then saved
    // in that form.
    JsonReader::Json stored = answer->raw();
    DocumentDetails details = EtaMappers::documentDetails(answer, uuid);
    if (!hasLines(details)) {
        // The second request is made only when the details answer has no invoice lines.
        const std::optional<JsonReader::Json> raw = co_await rawDocument(state, uuid);
        // A raw document that is no object (nor text holding one) is not merged: it would only
        // replace what the details answer had with nothing readable.
        const std::optional<JsonReader> rawReader = raw ? JsonReader::tryFrom(*raw) : std::nullopt;
        if (rawReader) {
            // The raw document replaces the "document" key and the whole is mapped again. As the
            // merged JSON is what gets stored, cachedDetails later finds the same lines without
            // another request.
            stored["document"] = rawReader->raw();
            details = EtaMappers::documentDetails(JsonReader(stored), uuid);
        }
        // Warns only if a raw document did arrive and there are still no lines; rawDocument gives
        // none when its request fails, and logs that itself.
        if (raw && !hasLines(details)) {
            const JsonReader merged(stored);
            documentRepositoryLog().warning(u"Document "_s + uuid + u": no invoice lines from ETA (document: "_s
                             + shapeOf(rawReader ? merged.value(u"document") : &*raw) + u")."_s);
        }
    }
    // The UPDATE below changes only an existing row, and a document opened without an earlier
    // search has none. Storing its summary first creates the row, or brings an existing one up to
    // date.
    QList<DocumentSummary> seen{details.summary};
    co_await cacheSummaries(state, std::move(seen));
    // The order follows the question marks of the UPDATE: the two new values first, then the two
    // that select the row.
    SqlArgs args{QString::fromStdString(stored.dump()), state->clock.nowUtc(), state->env, uuid};
    co_await state->db.execute(
        u"UPDATE cached_documents SET details_json = ?, details_fetched_at = ? WHERE env = ? AND uuid = ?"_s,
        std::move(args));
    co_return details;
}

QCoro::Task<std::optional<JsonReader::Json>> DocumentRepositoryImpl::rawDocument(StatePtr state, QString uuid)
{
    std::optional<JsonReader> answer;
    // The raw document is only a supplement. A Failure of this request is logged and gives none,
    // so the details already received are still returned.
    try {
        const HttpResponse::Body body = co_await state->requireApi().documentRawJson(uuid);
        answer = readerOf(body);
    } catch (const Failure &failure) {
        documentRepositoryLog().info(u"Get Document (raw) for "_s + uuid + u": "_s + failure.toString());
        co_return std::nullopt;
    }
    if (!answer)
        co_return std::nullopt;
    // The document may be wrapped in the answer under either of these names.
    if (const JsonReader::Json *document = answer->value(u"document", {u"rawDocument"}))
        co_return JsonReader::Json(*document);
    // An answer that has the invoice lines at its top level is taken to be the document itself.
    if (answer->has(u"invoiceLines"))
        co_return JsonReader::Json(answer->raw());
    co_return std::nullopt;
}

QCoro::Task<StatusCounts> DocumentRepositoryImpl::statusCounts(bool refresh)
{
    return statusCounts(m_state, refresh);
}

QCoro::Task<StatusCounts> DocumentRepositoryImpl::statusCounts(StatePtr state, bool refresh)
{
    // The held counts are used strictly within their lifetime. `refresh` skips them but does not
    // discard them.
    if (!refresh && state->counts
        && state->clock.nowUtc().isBefore(state->counts->fetchedAt.addSecs(kCountsLifetimeSecs)))
        co_return StatusCounts(*state->counts);
    // Taken before the requests, so the lifetime of the counts runs from the start of the fetch.
    const DateTime now = state->clock.nowUtc();
    // 2592000 seconds are 30 days of 86400 seconds: on 31 March the offline count starts on 1
    // March at the same time of day. Only the offline count uses this bound.
    const DateTime since = now.addSecs(-2592000);
    try {
        StatusCounts counts;
        counts.fetchedAt = now;
        for (const DocumentStatus status : kCountedStatuses) {
            const RecentDocumentsPage page = co_await state->requireApi().recentDocuments(status);
            // The total covers all pages; if the answer lacks it, only the documents on the
            // returned page are counted.
            counts.counts[status] = page.totalCount.value_or(page.documents.size());
        }
        // Reached only when every status was answered. A failure on the fourth request throws away
        // the first three numbers and leaves the held counts untouched.
        state->counts = counts;
        co_return counts;
    } catch (const NetworkFailure &) {
        // Counted from the cache below; offline counts are never held.
    }
    co_return co_await offlineCounts(state, now, since);
}

QCoro::Task<StatusCounts> DocumentRepositoryImpl::offlineCounts(StatePtr state, DateTime now, DateTime since)
{
    SqlArgs args{state->env, since};
    const auto readRow = [](const SqlRow &row) { return std::pair<QString, std::int64_t>(row.text(0), row.integer(1)); };
    // Counts by time of receipt, `since` included. Documents the app never stored are absent, so
    // the numbers can be lower than the authority's.
    const QList<std::pair<QString, std::int64_t>> rows = co_await state->db.select(
        u"SELECT status, COUNT(*) FROM cached_documents WHERE env = ? AND date_time_received >= ? "
        "GROUP BY status"_s,
        std::move(args), readRow);
    StatusCounts counts;
    counts.fetchedAt = now;
    counts.offline = true;
    for (const auto &[name, count] : rows) {
        // A stored name that matches no known status is left out. A status without rows gets no
        // entry rather than a zero.
        if (const std::optional<DocumentStatus> status = enumByName<DocumentStatus>(name))
            counts.counts[*status] = count;
    }
    co_return counts;
}

// The pass-through operations touch nothing of the repository after their one await.
QCoro::Task<QByteArray> DocumentRepositoryImpl::printout(QString uuid)
{
    QCoro::Task<QByteArray> request = m_state->requireApi().documentPdf(std::move(uuid));
    co_return co_await std::move(request);
}

QCoro::Task<> DocumentRepositoryImpl::dropCountsAfter(StatePtr state, StateChange change)
{
    // The callable is a parameter and lives in this frame, so it and the texts it captured last
    // until the request has ended.
    QCoro::Task<> request = change(state->requireApi());
    co_await std::move(request);
    // Runs only after success: if the request throws, the held counts stay. The next statusCounts
    // call then asks the authority again.
    state->counts.reset();
}

QCoro::Task<> DocumentRepositoryImpl::reject(QString uuid, QString reason)
{
    // The lambda copies both texts, because the request may run on after this method has returned
    // its task.
    return dropCountsAfter(m_state, [uuid, reason](EtaApiClient &api) { return api.rejectDocument(uuid, reason); });
}

QCoro::Task<> DocumentRepositoryImpl::cancel(QString uuid, QString reason)
{
    return dropCountsAfter(m_state, [uuid, reason](EtaApiClient &api) { return api.cancelDocument(uuid, reason); });
}

QCoro::Task<> DocumentRepositoryImpl::declineRejection(QString uuid)
{
    // Declining goes straight to the client and not through dropCountsAfter, so the held counts
    // remain until they expire or are refreshed.
    QCoro::Task<> request = m_state->requireApi().declineRejection(std::move(uuid));
    co_await std::move(request);
}

QCoro::Task<> DocumentRepositoryImpl::declineCancellation(QString uuid)
{
    QCoro::Task<> request = m_state->requireApi().declineCancellation(std::move(uuid));
    co_await std::move(request);
}

} // namespace ravlo
