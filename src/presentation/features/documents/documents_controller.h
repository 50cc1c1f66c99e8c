#pragma once

#include "core/errors/failure.h"
#include "domain/entities/document_query.h"
#include "domain/entities/document_summary.h"
#include "presentation/app/container/kinds.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace ravlo {

class AppServices;

// The documents list: the query and search as applied, the rows loaded so far with the token of
// the next page, the progress and failure of a further page, and whether the rows are cached ones.
struct DocumentsState
{
    DocumentQuery query;
    QString search;
    QList<DocumentSummary> items;
    std::optional<QString> continuationToken;
    bool loadingMore = false;
    std::shared_ptr<const Failure> loadMoreError;
    bool offline = false;

    bool hasMore() const;
    friend bool operator==(const DocumentsState &, const DocumentsState &) = default;
};

// What the list remembers across rebuilds of its controller, as long as the container lives.
struct DocumentsMemory
{
    std::optional<DocumentQuery> lastQuery;
    QString search;
};

// Loads the authority's documents for the list: the first page of a query, a debounced search,
// further pages without duplicates. A load overtaken by a later one publishes nothing, so one
// query's rows never show under another's filters.
class DocumentsController final : public StateHolder<DocumentsState>
{
public:
    static constexpr int debounceMs = 500;

    DocumentsController(AppServices &services, std::shared_ptr<DocumentsMemory> memory);

    QCoro::Task<> apply(DocumentQuery query, std::optional<QString> search = std::nullopt);
    void setSearch(const QString &text);
    QCoro::Task<> refresh();
    QCoro::Task<> loadMore();

    // The query actually sent: the search text as a UUID, a counterparty or an internal ID.
    static DocumentQuery withSearch(DocumentQuery query, const QString &text);
    DocumentQuery defaultQuery() const;
    bool searchPending() const { return m_debounce.isActive(); }

protected:
    QCoro::Task<DocumentsState> load() override;

private:
    QCoro::Task<DocumentsState> loadFirst(DocumentQuery query, QString search);

    AppServices &m_services;
    std::shared_ptr<DocumentsMemory> m_memory;
    QTimer m_debounce;
    quint64 m_generation = 0;
};

// The documents section's entries.
struct DocumentEntries
{
    explicit DocumentEntries(AppServices &services);

    // Kept while the container lives; built again (keeping the query and search) when the API
    // client changes, and by invalidation.
    StateEntry<DocumentsController> documentsProvider;

private:
    std::shared_ptr<DocumentsMemory> m_memory = std::make_shared<DocumentsMemory>();
};

} // namespace ravlo
