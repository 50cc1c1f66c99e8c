#pragma once

#include "core/utils/watch_stream.h"
#include "domain/entities/invoice_draft.h"
#include "domain/entities/saved_receiver.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// The address book of receivers, shared by every authority environment.
class ReceiverRepository
{
public:
    virtual ~ReceiverRepository() = default;

    // Every saved receiver, by name in any ASCII letter case; a new list after every change.
    virtual WatchStream<QList<SavedReceiver>> watchAll() = 0;
    virtual QCoro::Task<std::optional<SavedReceiver>> find(QString id) = 0;
    // The saved receiver that is the same customer as the party (SavedReceiver::sameCustomer).
    virtual QCoro::Task<std::optional<SavedReceiver>> findMatch(PartyDraft party) = 0;
    // Inserts the receiver or updates the one with its id.
    virtual QCoro::Task<> save(SavedReceiver receiver) = 0;
    // Sets the receiver's last use to now; an unknown id changes nothing.
    virtual QCoro::Task<> markUsed(QString id) = 0;
    virtual QCoro::Task<> remove(QString id) = 0;
};

} // namespace ravlo
