#pragma once

#include "core/utils/watch_stream.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/receipts/receipt_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// The receipt drafts of one authority environment that the user has not issued yet. A row that
// cannot be read is left out (with a warning) as if it were absent.
class ReceiptDraftRepository
{
public:
    virtual ~ReceiptDraftRepository() = default;

    // Newest save first, now and after every change.
    virtual WatchStream<QList<SavedReceiptDraft>> watch() = 0;
    virtual QCoro::Task<std::optional<SavedReceiptDraft>> find(QString id) = 0;
    // Inserts or replaces the draft, keeping the creation time of a readable earlier save. An id
    // that another environment holds is refused with StorageFailure and both rows stay.
    virtual QCoro::Task<> save(ReceiptDraft draft, QString currency, QString totalAmount) = 0;
    virtual QCoro::Task<> remove(QString id) = 0;
};

} // namespace ravlo
