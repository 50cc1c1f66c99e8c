#pragma once

#include "domain/repositories/document_repository.h"
#include "presentation/app/container/kinds.h"

#include <memory>

namespace ravlo {

struct RepositoryEntries;

// The counts of the user's sent documents per status. A refresh asks the authority even when the
// repository still holds counts younger than its reuse time; its failure stays in the state, next
// to the counts of before.
class StatusCountsController final : public StateHolder<StatusCounts>
{
public:
    explicit StatusCountsController(std::shared_ptr<DocumentRepository> repository);

    // Never fails.
    QCoro::Task<> refresh();

protected:
    QCoro::Task<StatusCounts> load() override;

private:
    std::shared_ptr<DocumentRepository> m_repository;
    bool m_force = false; // only until the next load
    int m_generation = 0; // a refresh overtaken by a later one drops its result
};

// The dashboard's own entries. The counts outlive the screen, so that a return to it shows them at
// once; another document repository (connection, environment, client) makes a new controller.
struct DashboardEntries
{
    explicit DashboardEntries(RepositoryEntries &repositories);

    StateEntry<StatusCountsController> statusCountsProvider;
};

} // namespace ravlo
