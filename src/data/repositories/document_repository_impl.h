#pragma once

#include "core/utils/clock.h"
#include "data/local/database/sql_value.h"
#include "domain/repositories/document_repository.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class AppDatabase;
class EtaApiClient;
class JsonReader;

// The authority's documents of one environment. Every summary seen is copied into
// cached_documents; details are kept beside it and served again for two minutes; status counts
// are held in memory for five. Only a NetworkFailure makes it serve the local copy, and only
// when that copy has something to offer.
class DocumentRepositoryImpl final : public DocumentRepository
{
public:
    static constexpr std::int64_t kDetailsLifetimeSecs = 2 * 60;
    static constexpr std::int64_t kCountsLifetimeSecs = 5 * 60;
    static constexpr int kOfflineLimit = 200;

    // `api` may be null while no connection with complete credentials exists. The repository
    // may be destroyed while an operation is under way: the operation keeps the client and the
    // held counts alive. The database and the clock outlive both.
    DocumentRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> api, QString environmentKey,
                           const Clock &clock = Clock::system());

    QCoro::Task<DocumentPage> search(DocumentQuery query, DocumentSearchOptions options = {}) override;
    QCoro::Task<DocumentDetails> details(QString uuid, DocumentDetailsOptions options = {}) override;
    QCoro::Task<std::optional<DocumentDetails>> cachedDetails(QString uuid) override;
    QCoro::Task<QByteArray> printout(QString uuid) override;
    QCoro::Task<> reject(QString uuid, QString reason) override;
    QCoro::Task<> cancel(QString uuid, QString reason) override;
    QCoro::Task<> declineRejection(QString uuid) override;
    QCoro::Task<> declineCancellation(QString uuid) override;
    QCoro::Task<StatusCounts> statusCounts(bool refresh) override;

    // The LIKE pattern that matches `text` anywhere, literally: '%', '_' and the escape
    // character '\' are escaped for "LIKE ? ESCAPE '\'".
    static QString containsPattern(const QString &text);

    // The statement that reads the cached matches of a query: its SQL text and bound values.
    struct CachedMatchesStatement
    {
        QString sql;
        SqlArgs args;
    };
    static CachedMatchesStatement cachedMatchesStatement(const QString &environmentKey, const DocumentQuery &query);

    // What an offline first page serves: the cached summaries of this environment that match the
    // query, at most kOfflineLimit, newest received first. Never asks the authority.
    QCoro::Task<QList<DocumentSummary>> cachedMatches(DocumentQuery query);

    // What the operations use, shared with those under way (defined in the .cpp).
    struct State;

private:
    using StatePtr = std::shared_ptr<State>;
    // The operations themselves: after an await they reach nothing through `this`.
    static QCoro::Task<DocumentPage> search(StatePtr state, DocumentQuery query, DocumentSearchOptions options);
    static QCoro::Task<DocumentDetails> details(StatePtr state, QString uuid, DocumentDetailsOptions options);
    static QCoro::Task<std::optional<DocumentDetails>> cachedDetails(StatePtr state, QString uuid);
    static QCoro::Task<StatusCounts> statusCounts(StatePtr state, bool refresh);
    static QCoro::Task<QList<DocumentSummary>> cachedMatches(StatePtr state, DocumentQuery query);
    static QCoro::Task<> cacheSummaries(StatePtr state, QList<DocumentSummary> summaries);
    static QCoro::Task<DocumentDetails> fetchDetails(StatePtr state, QString uuid);
    // The raw answer's "document" member as sent, or the whole answer when it holds the lines
    // itself; none when neither is there or the raw answer could not be had.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> rawDocument(StatePtr state, QString uuid);
    static QCoro::Task<StatusCounts> offlineCounts(StatePtr state, DateTime now, DateTime since);
    // Runs a state change at the authority, then drops the held counts.
    using StateChange = std::function<QCoro::Task<>(EtaApiClient &)>;
    static QCoro::Task<> dropCountsAfter(StatePtr state, StateChange change);

    StatePtr m_state;
};

} // namespace ravlo
