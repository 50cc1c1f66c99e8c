#pragma once

#include "core/utils/clock.h"
#include "data/local/database/sql_value.h"
#include "domain/repositories/document_repository.h"

#include <QString>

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

    // `api` may be null while no connection with complete credentials exists.
    DocumentRepositoryImpl(AppDatabase &db, EtaApiClient *api, QString environmentKey,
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

private:
    EtaApiClient &requireApi() const;
    QCoro::Task<> cacheSummaries(QList<DocumentSummary> summaries);
    QCoro::Task<DocumentDetails> fetchDetails(QString uuid);
    QCoro::Task<std::optional<JsonReader>> rawDocument(QString uuid);
    QCoro::Task<StatusCounts> offlineCounts(DateTime now, DateTime since);

    AppDatabase &m_db;
    EtaApiClient *m_api;
    QString m_env;
    const Clock &m_clock;
    std::optional<StatusCounts> m_counts;
};

} // namespace ravlo
