/*
 * Connects the cloud account in the key store with the controller that syncs. The account entry
 * feeds two others: the state entry, which keeps the result of a read, and the sync entry, which
 * hands the account to its controller. When that controller reports pulled settings, the
 * application settings entry is invalidated.
 */
#include "presentation/app/services/cloud_entries.h"

#include "data/sync/cloud_account.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/root_entries.h"
#include "presentation/app/services/settings_entries.h"

#include <QPointer>

namespace ravlo {

namespace {

// The account kept in the key store. Each read holds the database and the key store itself, so a
// read still under way when its controller goes finds both in place.
class HeldCloudAccount final : public CloudAccount
{
public:
    HeldCloudAccount(std::shared_ptr<AppDatabase> db, std::shared_ptr<SecureStore> secrets)
        : m_db(std::move(db)), m_secrets(std::move(secrets))
    {
    }

    QCoro::Task<CloudAccountState> state() override { return read(m_db, m_secrets); }

private:
    // Static, with both pointers taken by value, so the coroutine's frame owns them; a member
    // coroutine would reach them through `this`, which may be gone when the read resumes.
    static QCoro::Task<CloudAccountState> read(std::shared_ptr<AppDatabase> db, std::shared_ptr<SecureStore> secrets)
    {
        // A local of the coroutine, so the account and the store references it was given last
        // until the awaited read has finished.
        KeyStoreCloudAccount account(*secrets, CloudSyncStore(*db));
        auto reading = account.state();
        co_return co_await reading;
    }

    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<SecureStore> m_secrets;
};

} // namespace

CloudEntries::CloudEntries(RootEntries &root, DataEntries &data, SettingsEntries &settings)
    : cloudAccountProvider(QStringLiteral("cloudAccountProvider"),
                           [&root, &data](auto &s) -> std::shared_ptr<CloudAccount> {
                               return std::make_shared<HeldCloudAccount>(s.watch(root.appDatabaseProvider),
                                                                         s.watch(data.secureStoreProvider));
                           }),
      cloudAccountStateProvider(futureEntry<CloudAccountState>(QStringLiteral("cloudAccountStateProvider"),
                                                               [this](auto &s) { return s.watch(cloudAccountProvider)->state(); })),
      cloudSyncProvider(QStringLiteral("cloudSyncProvider"), [this, &root, &settings](auto &s) {
          auto db = s.watch(root.appDatabaseProvider);
          auto account = s.watch(cloudAccountProvider);
          CloudSyncController::Options options;
          options.clock = s.watch(root.clockProvider);
          // The controller is given the database by reference, so the shared pointer goes along in
          // the options to keep it in place.
          options.holdDatabase = db;
          auto controller = std::make_shared<CloudSyncController>(*db, std::move(account), std::move(options));
          // The controller can be held elsewhere and outlive the container. The QPointer turns
          // null when the container's context object is destroyed, and the slot tests it before it
          // uses the raw container pointer.
          QPointer<QObject> alive(s.container().context());
          Container *container = &s.container();
          // With the controller as context object the connection ends with it; the slot captures
          // no shared pointer to it, which would form a cycle.
          QObject::connect(controller.get(), &CloudSyncController::settingsPulled, controller.get(),
                           [alive, container, &settings] {
                               if (alive)
                                   container->invalidate(settings.appSettingsProvider);
                           });
          return controller;
      })
{
}

} // namespace ravlo
