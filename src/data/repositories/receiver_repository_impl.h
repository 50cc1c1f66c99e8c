#pragma once

#include "core/utils/clock.h"
#include "domain/repositories/receiver_repository.h"

namespace ravlo {

class AppDatabase;
class SqlRow;

// The saved receivers in the table saved_receivers, shared by every environment. Times are
// written in local time.
class ReceiverRepositoryImpl final : public ReceiverRepository
{
public:
    explicit ReceiverRepositoryImpl(AppDatabase &db, const Clock &clock = Clock::system());

    // A receiver that cannot be read (perhaps synced from another device) is left out of the list
    // with a warning, so that one bad row does not take the whole address book down; it stays
    // stored.
    WatchStream<QList<SavedReceiver>> watchAll() override;
    // Fails when the row with that id cannot be read.
    QCoro::Task<std::optional<SavedReceiver>> find(QString id) override;
    // Candidates that cannot be read are passed over with a warning.
    QCoro::Task<std::optional<SavedReceiver>> findMatch(PartyDraft party) override;
    QCoro::Task<> save(SavedReceiver receiver) override;
    QCoro::Task<> markUsed(QString id) override;
    QCoro::Task<> remove(QString id) override;

    // The party comes from party_json alone. Throws when it is no JSON object or no party.
    static SavedReceiver fromRow(const SqlRow &row);

private:
    AppDatabase &m_db;
    const Clock &m_clock;
};

} // namespace ravlo
