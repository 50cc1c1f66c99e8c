#pragma once

#include "core/utils/clock.h"
#include "domain/repositories/document_type_repository.h"

#include <chrono>
#include <memory>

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
    // then never asked and NotConfiguredFailure comes where it would be. The repository may be
    // destroyed while an operation is under way: the operation keeps the client alive. The
    // database and the clock outlive both.
    DocumentTypeRepositoryImpl(AppDatabase &db, std::shared_ptr<EtaApiClient> client, QString environmentKey,
                               const Clock &clock = Clock::system());

    // A stored row that is not a JSON object fails the call with the decoding error.
    QCoro::Task<QList<DocumentTypeInfo>> types() override;
    // Type names match in any letter case, version names exactly.
    QCoro::Task<std::optional<DocumentTypeSchema>> schema(QString typeName, QString versionName) override;
    QCoro::Task<std::optional<DocumentTypeSchema>> cachedSchema(QString typeName, QString versionName) override;

    // What the operations use, shared with those under way (defined in the .cpp).
    struct State;

private:
    struct CachedTypeRow;
    using StatePtr = std::shared_ptr<const State>;

    // The operations themselves: after an await they reach nothing through `this`.
    static QCoro::Task<QList<DocumentTypeInfo>> types(StatePtr state);
    static QCoro::Task<std::optional<DocumentTypeSchema>> schema(StatePtr state, QString typeName,
                                                                 QString versionName);
    static QCoro::Task<std::optional<DocumentTypeSchema>> cachedSchema(StatePtr state, QString typeName,
                                                                       QString versionName);
    static QCoro::Task<QList<DocumentTypeInfo>> refreshTypes(StatePtr state);

    StatePtr m_state;
};

} // namespace ravlo
