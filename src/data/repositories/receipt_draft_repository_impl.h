#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/clock.h"
#include "domain/repositories/receipt_draft_repository.h"

#include <memory>

namespace ravlo {

class AppDatabase;

// The receipt drafts of one environment in receipt_drafts. No cache. Operations under way keep
// the repository alive, so it is always owned by a shared_ptr.
class ReceiptDraftRepositoryImpl final : public ReceiptDraftRepository,
                                         public std::enable_shared_from_this<ReceiptDraftRepositoryImpl>
{
public:
    static std::shared_ptr<ReceiptDraftRepositoryImpl> create(std::shared_ptr<AppDatabase> db,
                                                              EtaEnvironment environment,
                                                              const Clock &clock = Clock::system());

    WatchStream<QList<SavedReceiptDraft>> watch() override;
    QCoro::Task<std::optional<SavedReceiptDraft>> find(QString id) override;
    QCoro::Task<> save(ReceiptDraft draft, QString currency, QString totalAmount) override;
    QCoro::Task<> remove(QString id) override;

private:
    ReceiptDraftRepositoryImpl(std::shared_ptr<AppDatabase> db, EtaEnvironment environment, const Clock &clock);

    std::shared_ptr<AppDatabase> m_db;
    const QString m_env;
    const Clock &m_clock;
};

} // namespace ravlo
