/*
 * Fetches the status counts from the document repository and holds them as watched state. refresh
 * sets m_force and calls load, which reads and clears the flag before its first wait, so the force
 * applies to that one load. Each refresh takes a new generation number, and only the newest one
 * stores its outcome.
 */
#include "presentation/features/dashboard/status_counts_controller.h"

#include "presentation/app/services/repository_entries.h"

namespace ravlo {

StatusCountsController::StatusCountsController(std::shared_ptr<DocumentRepository> repository)
    : m_repository(std::move(repository))
{
}

QCoro::Task<StatusCounts> StatusCountsController::load()
{
    const bool force = m_force;
    m_force = false;
    auto repository = m_repository; // the load keeps what it uses
    auto task = repository->statusCounts(force);
    StatusCounts counts = co_await std::move(task);
    co_return counts;
}

QCoro::Task<> StatusCountsController::refresh()
{
    QPointer<StateHolderSignals> self(this);
    const int generation = ++m_generation;
    m_force = true;
    setState(state().reloading());
    auto task = load();
    try {
        StatusCounts counts = co_await std::move(task);
        // self is tested first, because m_generation can't be read once the controller is gone
        // during the wait.
        if (self && generation == m_generation)
            setValue(std::move(counts));
    } catch (...) {
        if (self && generation == m_generation)
            setState(AsyncValue<StatusCounts>::failed(std::current_exception(), state().value));
    }
}

DashboardEntries::DashboardEntries(RepositoryEntries &repositories)
    : statusCountsProvider(QStringLiteral("statusCountsProvider"), [&repositories](auto &s) {
          return std::make_shared<StatusCountsController>(s.watch(repositories.documentRepositoryProvider));
      })
{
}

} // namespace ravlo
