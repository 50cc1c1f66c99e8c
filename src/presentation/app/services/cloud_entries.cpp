#include "presentation/app/services/cloud_entries.h"

#include "data/sync/cloud_account.h"
#include "presentation/app/services/root_entries.h"

namespace ravlo {

namespace {

// The account of an installation without cloud sync.
class NoCloudAccount final : public CloudAccount
{
public:
    QCoro::Task<CloudAccountState> state() override { co_return CloudAccountState{}; }
};

} // namespace

CloudEntries::CloudEntries(RootEntries &root)
    : cloudSyncProvider(QStringLiteral("cloudSyncProvider"), [&root](auto &s) {
          auto db = s.watch(root.appDatabaseProvider);
          CloudSyncController::Options options;
          options.clock = s.watch(root.clockProvider);
          // The controller keeps the database it syncs alive.
          return std::shared_ptr<CloudSyncController>(
              new CloudSyncController(*db, std::make_shared<NoCloudAccount>(), std::move(options)),
              [db](CloudSyncController *p) { delete p; });
      })
{
}

} // namespace ravlo
