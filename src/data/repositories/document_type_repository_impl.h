#pragma once

#include "core/utils/clock.h"
#include "domain/repositories/document_type_repository.h"

#include <chrono>

namespace ravlo {

class AppDatabase;
class EtaApiClient;

// The authority's document types and schemas of one environment, cached in the tables
// cached_document_types and cached_schemas for a day. Only a NetworkFailure makes it serve a
// stale copy, and only when one is stored; every other failure reaches the caller.
class DocumentTypeRepositoryImpl final : public DocumentTypeRepository
{
public:
    static constexpr std::chrono::hours cacheLifetime{24};

    // `client` is null while no connection with complete credentials exists; the authority is
    // then never asked and NotConfiguredFailure comes where it would be.
    DocumentTypeRepositoryImpl(AppDatabase &db, EtaApiClient *client, QString environmentKey,
                               const Clock &clock = Clock::system());

    // A stored row that is not a JSON object fails the call with the decoding error.
    QCoro::Task<QList<DocumentTypeInfo>> types() override;
    // Type names match in any letter case, version names exactly.
    QCoro::Task<std::optional<DocumentTypeSchema>> schema(QString typeName, QString versionName) override;
    QCoro::Task<std::optional<DocumentTypeSchema>> cachedSchema(QString typeName, QString versionName) override;

private:
    struct CachedTypeRow;

    QCoro::Task<QList<DocumentTypeInfo>> refreshTypes();
    bool isFresh(const DateTime &fetchedAt) const;

    AppDatabase &m_db;
    EtaApiClient *m_client;
    QString m_env;
    const Clock &m_clock;
};

} // namespace ravlo
